#!/usr/bin/env bash
# Annotation coordinates of an image window over a UTM 55 raster: canvas pixels of a straight
# view give the map positions GDAL gives over a GeoTIFF of the displayed extents and canvas
# size; the displayed pixels are square and start at the algorithm's top-left corner; page
# fractions (0, 0) and (1, 1) are the page's bottom-left and top-right; far points are pulled in
# to +-16000 pixels. Two windows rotated by 30 degrees with different extents, converted in
# turn, give back each pixel, and their pixel axes are perpendicular, equally long and at 30
# degrees to the map axes.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkacoord.XXXXXX")
trap 'rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

/usr/bin/python3 - "$work" <<'PY'
import struct, sys
w = sys.argv[1]
with open(f"{w}/ramp", "wb") as f:
    for y in range(48):
        f.write(struct.pack("<64f", *[3 * x + 0.25 * y for x in range(64)]))
open(f"{w}/ramp.hdr", "w").write(
    "ENVI\nsamples = 64\nlines = 48\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\n"
    "data type = 4\ninterleave = bsq\nbyte order = 0\n"
    "map info = {UTM, 1, 1, 500000, 6000000, 10, 10, 55, North, WGS-84}\n")
def space(rotation):
    return ('\tCoordinateSpace Begin\n\t\tDatum\t= "WGS84"\n\t\tProjection\t= "NUTM55"\n'
            '\t\tCoordinateType\t= EN\n' + ('\t\tRotation\t= %s\n' % rotation if rotation else '')
            + '\tCoordinateSpace End\n')
open(f"{w}/ramp.kss", "w").write(
    'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n'
    '\tByteOrder\t= LSBFirst\n' + space(None) + '\tRasterInfo Begin\n'
    '\t\tCellType\t= IEEE4ByteReal\n\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n'
    '\t\t\tYdimension\t= 10\n\t\tCellInfo End\n\t\tNrOfLines\t= 48\n\t\tNrOfCellsPerLine\t= 64\n'
    '\t\tRegistrationCoord Begin\n\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 6000000\n'
    '\t\tRegistrationCoord End\n\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n')
def alg(name, rotation, tl, br):
    open(f"{w}/{name}.alg", "w").write(
        'Algorithm Begin\n\tVersion\t= "7.1"\n\tName\t= "%s"\n' % name + space(rotation) +
        '\tTopLeftCorner Begin\n\t\tEastings\t= %s\n\t\tNorthings\t= %s\n' % tl +
        '\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tEastings\t= %s\n' % br[0] +
        '\t\tNorthings\t= %s\n\tBottomRightCorner End\n\tOutputWidth\t= 640\n' % br[1] +
        '\tSurface Begin\n\t\tName\t= "ramp"\n\t\tColorMode\t= PSEUDO\n\t\tStream Begin\n'
        '\t\t\tType\t= Pseudo\n\t\t\tDataset\t= "ramp.kss"\n\t\t\tStreamInput Begin\n'
        '\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n\t\t\tFormula Begin\n'
        '\t\t\t\tFormula\t= "I1"\n\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n'
        '\t\t\t\t\tBandNumber\t= 1\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n'
        '\t\tStream End\n\tSurface End\nAlgorithm End\n')
alg("ramp", None, (500000, 6000000), (500640, 5999520))
alg("rot1", "30:0:0", (500000, 6000000), (500640, 5999520))
alg("rot2", "30:0:0", (500100, 5999900), (500400, 5999600))
PY

after() { # the lines printed by the n-th step that starts with $1
    awk -v s="step: $1" -v n="${2:-1}" '
        index($0, "step: ") == 1 { on = (index($0, s) == 1) ? (++k == n) : 0; next }
        on' "$work/out.txt"
}
run() {
    "$probe" >"$work/out.txt" 2>"$work/err.txt" || fail "probe: $(err_report "$work/err.txt")"
}

# Twenty canvas pixels spread over the window, then the corners, pages and far points.
pixels="0 0|639.5 0.5|320 240|1 479|17.25 3.75|100 100|250 31|401 402|555 123|7 470|612 18|64 64|300 5|5 300|333.3 222.2|128 256|480 360|600 400|42 17|639 479"
{
    echo "window-at 0 0 640 480"; echo "open $work/ramp.alg"; echo idle
    echo annot-open; echo idle; echo annot-view
    IFS='|'; for p in $pixels; do echo "annot-map $p"; done; unset IFS
    echo "annot-page 0 0"; echo "annot-page 1 1"
    echo "annot-map 0 0 page"; echo exit
} >"$work/steps1"
run <"$work/steps1"
read -r _ tlx tly brx bry _ W H _ <<<"$(after annot-view)"
[[ $W -gt 0 && $H -gt 0 ]] || fail "view: $(after annot-view)"
/usr/bin/python3 - "$tlx" "$tly" "$brx" "$bry" "$W" "$H" <<'PY' || fail "displayed extents: $(after annot-view)"
import sys
tlx, tly, brx, bry, w, h = map(float, sys.argv[1:])
assert (tlx, tly) == (500000, 6000000), (tlx, tly)
assert abs((brx - tlx) / w - (tly - bry) / h) < 1e-9, "pixels not square"
PY
gdal_translate -q -of GTiff -outsize "$W" "$H" -a_srs EPSG:32655 -a_ullr "$tlx" "$tly" "$brx" "$bry" \
    "$work/ramp" "$work/view.tif"
# GDAL counts lines down from the top; the canvas counts up from the bottom.
/usr/bin/python3 -c "
import sys
for p in sys.argv[2].split('|'):
    x, y = map(float, p.split())
    print(x, int(sys.argv[1]) - y)" "$H" "$pixels" >"$work/gdal_in.txt"
gdaltransform "$work/view.tif" <"$work/gdal_in.txt" >"$work/gdal_out.txt"
for i in $(seq 1 20); do after annot-map "$i"; done >"$work/ours.txt"
/usr/bin/python3 - "$work/gdal_out.txt" "$work/ours.txt" <<'PY' || fail "pixels against gdaltransform"
import sys
gdal = [list(map(float, l.split()[:2])) for l in open(sys.argv[1]) if l.strip()]
ours = [list(map(float, l.split()[1:3])) for l in open(sys.argv[2]) if l.startswith("map:")]
assert len(gdal) == len(ours) == 20, (len(gdal), len(ours))
for g, o in zip(gdal, ours):
    assert abs(g[0] - o[0]) < 1e-6 and abs(g[1] - o[1]) < 1e-6, (g, o)
PY
view=$(after annot-view)
page=$(sed 's/.* page //' <<<"$view")
/usr/bin/python3 - "$page" "$(after annot-page 1)" "$(after annot-page 2)" "$(after annot-map 21)" <<'PY' || fail "page: $page / $(after annot-page 1) / $(after annot-page 2) / $(after annot-map 21)"
import sys
p1x, p1y, p2x, p2y = map(float, sys.argv[1].split())
lo = list(map(float, sys.argv[2].split()[1:3]))
hi = list(map(float, sys.argv[3].split()[1:3]))
assert (p1x, p1y) != (p2x, p2y), "no page"
assert abs(lo[0] - p1x) < 1e-6 and abs(lo[1] - p2y) < 1e-6, lo
assert abs(hi[0] - p2x) < 1e-6 and abs(hi[1] - p1y) < 1e-6, hi
PY

# Far points: 100,000 pixels to the right, 20,000 pixels below.
px=$(/usr/bin/python3 -c "print(($brx - $tlx) / $W)")
far_x=$(/usr/bin/python3 -c "print($tlx + 100000 * $px)")
far_y=$(/usr/bin/python3 -c "print($bry - 20000 * $px)")
cat >"$work/steps2" <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open
idle
annot-pixel $far_x $tly
annot-pixel $tlx $far_y
exit
STEPS
run <"$work/steps2"
grep -q "^pixel: 16000 .* clamped 1$" <<<"$(after annot-pixel 1)" || fail "far right: $(after annot-pixel 1)"
grep -q "^pixel: 0 -16000 clamped 1$" <<<"$(after annot-pixel 2)" || fail "far below: $(after annot-pixel 2)"

# Two rotated windows, converted in turn.
{
    echo "window-at 0 0 400 300"; echo "open $work/rot1.alg"; echo idle; echo annot-open; echo idle
    echo "window-at 420 0 300 300"; echo "open $work/rot2.alg"; echo idle; echo annot-open
    echo idle
    for p in "10 20" "11 20" "10 21" "150 75"; do
        for w in 0 1; do echo "annot-window $w"; echo "annot-map $p"; done
    done
    echo exit
} >"$work/steps3"
run <"$work/steps3"
for i in $(seq 1 8); do after annot-map "$i"; done >"$work/rot.txt"
grep -c '^map: ' "$work/rot.txt" | grep -qx 8 || fail "rotated: $(cat "$work/rot.txt")"
{
    echo "window-at 0 0 400 300"; echo "open $work/rot1.alg"; echo idle; echo annot-open; echo idle
    echo "window-at 420 0 300 300"; echo "open $work/rot2.alg"; echo idle; echo annot-open
    echo idle
    i=0
    while read -r _ x y _; do
        echo "annot-window $((i % 2))"; echo "annot-pixel $x $y"; i=$((i + 1))
    done <"$work/rot.txt"
    echo exit
} >"$work/steps4"
run <"$work/steps4"
for i in $(seq 1 8); do after annot-pixel "$i"; done >"$work/back.txt"
/usr/bin/python3 - "$work/rot.txt" "$work/back.txt" <<'PY' || fail "rotated windows: $(paste "$work/rot.txt" "$work/back.txt")"
import math, sys
maps = [list(map(float, l.split()[1:3])) for l in open(sys.argv[1])]
back = [list(map(float, l.split()[1:3])) for l in open(sys.argv[2])]
pixels = [(10, 20), (11, 20), (10, 21), (150, 75)]
for k, (m, b) in enumerate(zip(maps, back)):
    p = pixels[k // 2]
    assert abs(b[0] - p[0]) < 1e-6 and abs(b[1] - p[1]) < 1e-6, (k, p, b)
for w in (0, 1):
    o, ax, ay = maps[w], maps[2 + w], maps[4 + w]
    dx = (ax[0] - o[0], ax[1] - o[1])
    dy = (ay[0] - o[0], ay[1] - o[1])
    lx, ly = math.hypot(*dx), math.hypot(*dy)
    assert abs(lx - ly) < 1e-9 * lx, (w, lx, ly)
    assert abs(math.atan2(dx[0] * dy[1] - dx[1] * dy[0], dx[0] * dy[0] + dx[1] * dy[1])
               - math.pi / 2) < 1e-9, (w, "not perpendicular")
    angle = abs(math.atan2(dx[1], dx[0]))
    assert abs(angle - math.pi / 6) < 1e-9, (w, math.degrees(angle))
# The two windows show different extents: the same pixel is elsewhere on the map.
assert maps[0] != maps[1]
PY
echo PASS
