#!/usr/bin/env bash
# An annotation layer saved by the editor, reopened in the installed main program under an X
# server with a window manager: a polygon and a text drawn in the editor, saved with Save, and
# the algorithm saved with the layer. File > Open (Alt+F, O, the name typed into the chooser)
# shows the polygon's three edges and the text in the layer's colour where the objects are, and
# nowhere else; so does the window after annotation is opened on the layer (Utilities >
# Annotation, the layer chosen with Return) and closed again with the window manager's Alt+F4.
# Meanwhile the palette's text tool brings the Text Style window up over the image window, with
# the keyboard focus.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
prog="$KESTRUM_BIN/g_kestrum"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
source "$(dirname "$0")/work_folder.bash"
work_folder gkareopen
fail() { echo "FAIL: $*" >&2; exit 1; }

# The 64 x 48 UTM 55 ramp of 10 m cells and its algorithm at 640 pixels.
PYTHONPATH="$(dirname "$0")" /usr/bin/python3 - "$work" <<'PY'
import sys
from annot_fixture import ramp_alg, ramp_dataset
w = sys.argv[1]
space = ramp_dataset(w)
ramp_alg(w, "ramp", space)
PY

# The objects drawn in the editor and saved to notes.ksv; the algorithm saved with its layer.
(
    export QT_QPA_PLATFORM=offscreen
    "$probe" >"$work/probe.txt" 2>"$work/probe_err.txt" <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open vector
idle
annot-objects add polygon 500100 5999900 500300 5999900 500200 5999700
textdlg-add text 500400 5999800 24 Kestrum
annot-save $work/notes.ksv
cb save_alg_as_cb
idle
chooser-ok $work/noted.alg
idle
exit
STEPS
) || fail "probe: $(err_report "$work/probe_err.txt")"
grep -qxF "status: Annotation: Created File $work/notes.ksv" "$work/probe.txt" ||
    fail "the editor did not save: $(cat "$work/probe.txt")"
grep -q 'FilterProgramName	= "ksmps_ksvec"' "$work/noted.alg" ||
    fail "no annotation layer in the saved algorithm: $(cat "$work/noted.alg")"
# No tip of the day to take the focus when it comes up.
"$KESTRUM_TEST_BIN/ksmguig_probe" pref-save-int "Show tips at startup 7.1" 0 >/dev/null 2>&1
unset QT_QPA_PLATFORM

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Run under the X server: $1 the program, $2 the algorithm, $3 the folder for the pictures.
set -euo pipefail
prog=$1 alg=$2 out=$3
source "$KESTRUM_SOURCE_DIR/tests/e2e/window_waits.bash"
screen() { xwd -silent -root | xwdtopnm 2>/dev/null >"$out/screen.ppm" || true; }
settled() { # waits until the image window's title has shown no "BUSY:" for two seconds, after
    # it has shown it (or ten seconds have gone by without): a window drawn at once never is
    local quiet=0 name
    for _ in $(seq 1 100); do
        name=$(xdotool getwindowname "$image" 2>/dev/null || true)
        [[ $name == *BUSY:* ]] && break
        sleep 0.1
    done
    while in_budget; do
        name=$(xdotool getwindowname "$image" 2>/dev/null || true)
        if [[ $name == '*** 1 : '*' ***' ]]; then quiet=$((quiet + 1)); else quiet=0; fi
        ((quiet >= 20)) && return 0
        sleep 0.1
    done
    echo "the image window stays busy: $name" >&2
    screen
    return 1
}
geometry() { # x y w h of a window's inside on the screen
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}
start_main_window
choose alt+f o '^Open$' "$alg" # File > Open...
image=$(window '^\*\*\* 1 : noted\.alg \*\*\*$')
settled
shot "$image" "$out/opened.ppm"
menu alt+u
xdotool key a # Utilities > Annotation / Map Composition...
chooser=$(window '^Select Annotation Layer$')
active "$chooser"
sleep 0.5
xdotool key Return
palette=$(window '^Annotation$')
sleep 1
# The text tool, the object palette's first entry (28-pixel squares from (9, 105)): the Text
# Style window comes up over the image window and takes the keyboard.
read -r px py _ _ <<<"$(geometry "$palette")"
xdotool mousemove $((px + 23)) $((py + 119)) click 1
style=$(window '^Text Style$')
active "$style"
sleep 1
echo "image $(geometry "$image")"
echo "style $(geometry "$style")"
close_by_keys "$style" '^Text Style$'
close_by_keys "$palette" '^Annotation$'
settled
shot "$image" "$out/closed.ppm"
SESSION

bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1280x1024x24" \
    bash "$KESTRUM_SOURCE_DIR/tests/e2e/under_openbox.bash" bash \
    "$work/session.sh" "$prog" "$work/noted.alg" "$work" >"$work/out.txt" 2>"$work/err.txt" ||
    { err_report "$work/err.txt" 20; fail "the session failed"; }

read -r _ ix iy iw ih <<<"$(grep '^image' "$work/out.txt")"
read -r _ sx sy sw sh <<<"$(grep '^style' "$work/out.txt")"
cx=$((sx + sw / 2)) cy=$((sy + sh / 2))
((ix <= cx && cx < ix + iw && iy <= cy && cy < iy + ih)) ||
    fail "the Text Style window is not over the image window: $(cat "$work/out.txt")"

# Where the objects are: the window shows the algorithm's 640 x 480 m at its own scale.
/usr/bin/python3 - "$work" <<'PY' || fail "pictures"
import re, sys
w = sys.argv[1]
alg = open(f"{w}/noted.alg").read()
layer = alg[alg.index("ksmps_ksvec"):]
colour = [int(re.search(r"%s\s*=\s*(\d+)" % c, layer).group(1)) >> 8
          for c in ("Red", "Green", "Blue")]
def ppm(name):
    data = open(f"{w}/{name}.ppm", "rb").read()
    parts = data.split(maxsplit=4)
    return int(parts[1]), int(parts[2]), parts[4]
for name in ("opened", "closed"):
    width, height, px = ppm(name)
    s = width / 640.0
    assert abs(height - 480 * s) <= 1, (name, "window", width, height)
    def at(e, n):
        return (e - 500000) * s, (6000000 - n) * s
    marked = {(i % width, i // width) for i in range(width * height)
              if all(abs(px[3 * i + k] - colour[k]) <= 6 for k in range(3))}
    assert marked, (name, "no pixel of the layer's colour", colour)
    def near(x, y, r=2):
        return any((round(x) + dx, round(y) + dy) in marked
                   for dx in range(-r, r + 1) for dy in range(-r, r + 1))
    corners = [at(500100, 5999900), at(500300, 5999900), at(500200, 5999700)]
    for a, b in zip(corners, corners[1:] + corners[:1]):
        missed = [t for t in range(1, 20) if not near(a[0] + (b[0] - a[0]) * t / 20,
                                                      a[1] + (b[1] - a[1]) * t / 20)]
        assert not missed, (name, "polygon edge", a, b, "missed at", missed)
    tx, ty = at(500400, 5999800)  # the text's base line starts there
    text = {(x, y) for x, y in marked if tx - 2 <= x <= width and ty - 45 * s <= y <= ty + 4}
    assert len(text) >= 150 * s * s, (name, "text pixels", len(text))
    xs = [c[0] for c in corners]
    ys = [c[1] for c in corners]
    stray = [(x, y) for x, y in marked - text
             if not (min(xs) - 3 <= x <= max(xs) + 3 and min(ys) - 3 <= y <= max(ys) + 3)]
    assert not stray, (name, "pixels of the layer's colour away from the objects", stray[:10])
PY
echo "PASS"
