#!/usr/bin/env bash
# The installed main program under an X server with a window manager: an image window over a
# UTM 55 raster with an annotation layer, annotation opened from a Utilities entry of the user's
# menu file (Annotate, the layer chosen with OK). With room on the window's left the palette
# stands left of it; with the window at the screen's left edge, right of it. The rectangle tool
# chosen on the palette and a real press, drag and release on the canvas: while the button is
# held the window shows the rubber band, exactly the outline spanned by the press and the
# pointer; after the release the band is gone and the rectangle drawn there (xwd, netpbm).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
prog="$KESTRUM_BIN/g_kestrum"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkannotx.XXXXXX")
trap 'rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
export XDG_RUNTIME_DIR="$work/xdg" KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# No tip of the day to take the focus when it comes up.
"$KESTRUM_TEST_BIN/ksmguig_probe" pref-save-int "Show tips at startup 7.1" 0 >/dev/null 2>&1
unset QT_QPA_PLATFORM
fail() { echo "FAIL: $*" >&2; exit 1; }


# 64 x 48 cells of 10 m, the algorithm over them at 640 pixels, and an empty annotation layer.
/usr/bin/python3 - "$work" <<'PY'
import struct, sys
w = sys.argv[1]
with open(f"{w}/ramp", "wb") as f:
    for y in range(48):
        f.write(struct.pack("<64f", *[3 * x + 0.25 * y for x in range(64)]))
space = ('\tCoordinateSpace Begin\n\t\tDatum\t= "WGS84"\n\t\tProjection\t= "NUTM55"\n'
         '\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n')
open(f"{w}/ramp.kss", "w").write(
    'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n'
    '\tByteOrder\t= LSBFirst\n' + space + '\tRasterInfo Begin\n\t\tCellType\t= IEEE4ByteReal\n'
    '\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n\t\t\tYdimension\t= 10\n\t\tCellInfo End\n'
    '\t\tNrOfLines\t= 48\n\t\tNrOfCellsPerLine\t= 64\n\t\tRegistrationCoord Begin\n'
    '\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 6000000\n\t\tRegistrationCoord End\n'
    '\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n')
open(f"{w}/notes", "w").write("")
open(f"{w}/notes.ksv", "w").write(
    'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= None\n'
    '\tDataType\t= Vector\n\tByteOrder\t= LSBFirst\n' + space + '\tVectorInfo Begin\n'
    '\t\tType\t= KSVEC\n\t\tFileFormat\t= ASCII\n\t\tExtents Begin\n'
    '\t\t\tTopLeftCorner Begin\n\t\t\t\tEastings\t= 500000\n\t\t\t\tNorthings\t= 6000000\n'
    '\t\t\tTopLeftCorner End\n\t\t\tBottomRightCorner Begin\n\t\t\t\tEastings\t= 500640\n'
    '\t\t\t\tNorthings\t= 5999520\n\t\t\tBottomRightCorner End\n\t\tExtents End\n'
    '\tVectorInfo End\nDatasetHeader End\n')
open(f"{w}/ramp.alg", "w").write(
    'Algorithm Begin\n\tVersion\t= "7.1"\n\tName\t= "ramp"\n' + space +
    '\tTopLeftCorner Begin\n\t\tEastings\t= 500000\n\t\tNorthings\t= 6000000\n'
    '\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tEastings\t= 500640\n'
    '\t\tNorthings\t= 5999520\n\tBottomRightCorner End\n\tOutputWidth\t= 640\n'
    '\tSurface Begin\n\t\tName\t= "ramp"\n\t\tColorMode\t= PSEUDO\n\t\tStream Begin\n'
    '\t\t\tType\t= Pseudo\n\t\t\tDataset\t= "ramp.kss"\n\t\t\tStreamInput Begin\n'
    '\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n\t\t\tFormula Begin\n'
    '\t\t\t\tFormula\t= "I1"\n\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n'
    '\t\t\t\t\tBandNumber\t= 1\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n'
    '\t\tStream End\n\t\tStream Begin\n\t\t\tType\t= DynamicLink\n'
    '\t\t\tDescription\t= "Annotation Layer"\n\t\t\tDataset\t= "%s/notes.ksv"\n'
    '\t\t\tFilterProgramName\t= "ksmps_ksvec"\n\t\t\tEditProgram\t= "ksm_vec"\n'
    '\t\tStream End\n\tSurface End\nAlgorithm End\n' % w)
PY

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Run under the X server: $1 the program, $2 the algorithm, $3 the folder for the pictures,
# $4 the image window's x on the screen.
set -euo pipefail
prog=$1 alg=$2 out=$3 at=$4
source "$KESTRUM_SOURCE_DIR/tests/e2e/window_waits.bash"
geometry() { # x y w h of a window's inside on the screen
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}
steady() { # waits until a window's place and size stay put for half a second
    local last= now
    while in_budget; do
        now=$(geometry "$1")
        [[ $now == "$last" ]] && return 0
        last=$now
        sleep 0.5
    done
    echo "window $1 keeps moving" >&2
    return 1
}
start_main_window
menu alt+f
xdotool key Return
open=$(window '^Open$')
active "$open"
xdotool key Tab Tab
xdotool type --delay 20 "$alg"
xdotool key Return
image=$(window '^\*\*\* 1 : ramp\.alg \*\*\*$')
steady "$image"
move "$image" "$at" 200
steady "$image"
xdotool windowactivate --sync "$main" 2>/dev/null || true
active "$main"
menu alt+u
xdotool key a # Utilities > Annotation / Map Composition...
chooser=$(window '^Select Annotation Layer$')
active "$chooser"
steady "$chooser"
# Its OK button, at the bottom left.
read -r cx cy cw ch <<<"$(geometry "$chooser")"
xdotool mousemove $((cx + 50)) $((cy + ch - 15)) click 1
palette=$(window '^Annotation$')
steady "$palette"
steady "$image"
echo "image $(geometry "$image")"
echo "palette $(geometry "$palette")"
read -r px py pw ph <<<"$(geometry "$palette")"
# The rectangle tool: the object palette's second entry, 28-pixel squares from (37, 105).
xdotool mousemove $((px + 51)) $((py + 119)) click 1
read -r ix iy iw ih <<<"$(geometry "$image")"
x0=$((ix + iw / 2 - 100)) y0=$((iy + ih / 2 - 60))
xdotool mousemove "$x0" "$y0"
shot "$image" "$out/before.ppm"
xdotool mousedown 1
for k in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $((x0 + 15 * k)) $((y0 + 10 * k))
    sleep 0.1
done
shot "$image" "$out/held.ppm" "$out/before.ppm"
xdotool mouseup 1
shot "$image" "$out/after.ppm" "$out/held.ppm"
SESSION

check_pictures() { # the band while held, the rectangle after the release, of 120 x 80 pixels
    /usr/bin/python3 - "$1" <<'PY'
import sys
d = sys.argv[1]
def ppm(name):
    data = open(f"{d}/{name}.ppm", "rb").read()
    parts = data.split(maxsplit=4)
    return int(parts[1]), int(parts[2]), parts[4]
w, h, before = ppm("before")
_, _, held = ppm("held")
_, _, after = ppm("after")
def changed(a, b): # inside the window's 3-pixel margin, which the window manager may touch
    return {(i // 3 % w, i // 3 // w) for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3]
            and 3 <= i // 3 % w < w - 3 and 3 <= i // 3 // w < h - 3}
def outline(points):
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
    border = {(x, y) for x in range(x0, x1 + 1) for y in (y0, y1)} | \
             {(x, y) for y in range(y0, y1 + 1) for x in (x0, x1)}
    return x1 - x0, y1 - y0, border
band = changed(before, held)
assert band, "no rubber band while the button was held"
bw, bh, border = outline(band)
assert band == border, ("the band is not one outline", len(band), len(border))
assert abs(bw - 120) <= 1 and abs(bh - 80) <= 1, ("band size", bw, bh)
# Complemented over the picture.
for (x, y) in band:
    i = 3 * (y * w + x)
    assert all(p + q == 255 for p, q in zip(before[i:i + 3], held[i:i + 3])), (x, y)
# After the release: the rectangle drawn, selected (its corner handles complemented), no band.
drawn = changed(before, after)
def complemented(x, y):
    i = 3 * (y * w + x)
    return all(p + q == 255 for p, q in zip(before[i:i + 3], after[i:i + 3]))
marks = {p for p in drawn if complemented(*p)}
line = drawn - marks
assert line, "no rectangle after the release"
rw, rh, _ = outline(line)
assert abs(rw - 120) <= 3 and abs(rh - 80) <= 3, ("rectangle size", rw, rh)
xs, ys = [p[0] for p in line], [p[1] for p in line]
corners = [(x, y) for x in (min(xs), max(xs)) for y in (min(ys), max(ys))]
assert marks and all(min(max(abs(x - cx), abs(y - cy)) for cx, cy in corners) <= 6
                     for x, y in marks), ("complemented pixels besides the handles", len(marks))
PY
}

for case in left right; do
    at=$([[ $case == left ]] && echo 400 || echo 0)
    mkdir "$work/$case"
    bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1280x1024x24" \
        bash "$KESTRUM_SOURCE_DIR/tests/e2e/under_openbox.bash" bash \
        "$work/session.sh" "$prog" "$work/ramp.alg" "$work/$case" "$at" \
        >"$work/$case/out.txt" 2>"$work/$case/err.txt" ||
        { err_report "$work/$case/err.txt" 20; fail "$case: the session failed"; }
    read -r _ ix _ iw _ <<<"$(grep '^image' "$work/$case/out.txt")"
    read -r _ px _ pw _ <<<"$(grep '^palette' "$work/$case/out.txt")"
    if [[ $case == left ]]; then
        ((px + pw <= ix)) || fail "palette not left of the window: $(cat "$work/$case/out.txt")"
    else
        ((px >= ix + iw)) || fail "palette not right of the window: $(cat "$work/$case/out.txt")"
    fi
    check_pictures "$work/$case" || fail "$case: pictures"
done
echo "PASS"
