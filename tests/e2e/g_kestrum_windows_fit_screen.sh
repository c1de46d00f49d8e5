#!/usr/bin/env bash
# Windows open wholly on the screen, on a 1024 x 768 and on a 1600 x 1200 screen, in the installed
# main program under Xvfb with openbox: Preferences, Page Setup, the Scattergram, the algorithm
# window, New Annotation Layer, Select Annotation Layer, the annotation palette, Radar > Antenna
# Pattern Correction, the notice its OK gives without an input and its Radar Status window. After
# each step every window the program shows lies inside the screen with its frame and title bar;
# the palette's title is whole (its letters as wide as when the palette is made wide), and the
# algorithm window shows its layer's process chain whole at its first size (scrolling the chain
# sideways moves nothing).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
prog="$KESTRUM_BIN/g_kestrum"
source "$(dirname "$0")/work_folder.bash"
work_folder gkfit
fail() { echo "FAIL: $*" >&2; exit 1; }

# The 64 x 48 UTM 55 ramp of 10 m cells, and its algorithm with an annotation layer of one
# polygon, made in the editor.
PYTHONPATH="$(dirname "$0")" /usr/bin/python3 - "$work" <<'PY'
import sys
from annot_fixture import ramp_alg, ramp_dataset
w = sys.argv[1]
ramp_alg(w, "ramp", ramp_dataset(w))
PY
QT_QPA_PLATFORM=offscreen "$KESTRUM_TEST_BIN/g_kestrum_probe" >"$work/probe.txt" \
    2>"$work/probe_err.txt" <<STEPS || fail "probe: $(err_report "$work/probe_err.txt")"
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open vector
idle
annot-objects add polygon 500100 5999900 500300 5999900 500200 5999700
annot-save $work/notes.ksv
cb save_alg_as_cb
idle
chooser-ok $work/noted.alg
idle
exit
STEPS
grep -q 'FilterProgramName	= "ksmps_ksvec"' "$work/noted.alg" ||
    fail "no annotation layer in the algorithm: $(cat "$work/noted.alg")"
# No tip of the day to take the focus when it comes up.
"$KESTRUM_TEST_BIN/ksmguig_probe" pref-save-int "Show tips at startup 7.1" 0 >/dev/null 2>&1
unset QT_QPA_PLATFORM

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Run under the X server: $1 the program, $2 the work folder.
set -euo pipefail
prog=$1 w=$2
source "$KESTRUM_SOURCE_DIR/tests/e2e/window_waits.bash"
screen() { xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$w/screen.png" || true; }
read -r sw sh <<<"$(xwininfo -root | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')"
# x y w h of a window's inside on the screen, then the frame's left, right, top and bottom.
frame() {
    local g e
    g=$(xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }')
    e=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ,)
    echo "$g ${e:-0 0 0 0}"
}
on_screen() { # every window of the program that the manager frames, whole on the screen
    local id x y ww wh l r t b bad=0
    sleep 1
    for id in $(searched --onlyvisible --pid "$pid" || true); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' && continue
        read -r x y ww wh l r t b <<<"$(frame "$id")"
        if ((x - l < 0 || y - t < 0 || x + ww + r > sw || y + wh + b > sh)); then
            echo "off the screen after $1: '$(xdotool getwindowname "$id")' $((x - l)) $((y - t))" \
                "$((ww + l + r)) x $((wh + t + b))" >&2
            bad=1
        fi
    done
    ((bad == 0)) || { screen; exit 1; }
    echo "on screen: $1"
}
# The title bar of the window $1 into the picture $2.
title_bar() {
    local x y ww wh l r t b
    read -r x y ww wh l r t b <<<"$(frame "$1")"
    xwd -silent -root | xwdtopnm 2>/dev/null | pnmdepth 255 |
        pamcut -left $((x - l)) -top $((y - t)) -width $((ww + l + r)) -height "$t" >"$2"
}
# Whether the title in the bar $1 is whole: its letters, between the window icon and the buttons
# (each about as wide as the bar is high), take as many columns as in the bar $2 of the same
# window made wide. The background is the wide bar's at three quarters of its width, right of
# its centred title.
title_whole() {
    /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
def bar(path):
    data = open(path, "rb").read()
    parts = data.split(maxsplit=4)
    return int(parts[1]), int(parts[2]), parts[4]
def span(width, height, px, ground):
    at = lambda x, y: px[3 * (y * width + x):3 * (y * width + x) + 3]
    ink = [x for x in range(height + 2, width - 3 * height - 2)
           if any(sum(abs(a - b) for a, b in zip(at(x, y), ground[y])) > 90
                  for y in range(height))]
    return ink[-1] - ink[0] + 1 if ink else 0
nw, nh, npx = bar(sys.argv[1])
ww, wh, wpx = bar(sys.argv[2])
edge = ww * 3 // 4
ground = [wpx[3 * (y * ww + edge):3 * (y * ww + edge) + 3] for y in range(wh)]
narrow, wide = span(nw, nh, npx, ground), span(ww, wh, wpx, ground)
print(narrow, wide)
sys.exit(0 if wide > 0 and narrow >= wide - 2 else 1)
PY
}
start_main_window
on_screen "the start"

prefs=$(from_menu alt+e p '^Preferences$')
on_screen Preferences
close_by_keys "$prefs" '^Preferences$'

page=$(from_menu alt+f u '^Page Setup$')
on_screen "Page Setup"
close_by_keys "$page" '^Page Setup$'

choose alt+f o '^Open$' "$w/ramp.alg"
image=$(window '^\*\*\* 1 : ramp\.alg \*\*\*$')
sleep 2
# (The Scattergram gives the focus away as it opens: waited for, not for its focus.)
menu alt+u
xdotool key s
scatter=$(window 'Scattergram')
on_screen Scattergram
for id in $(searched --onlyvisible --name '^New Annotation Layer$' || true); do
    xdotool windowactivate --sync "$id" 2>/dev/null || true
    xdotool key Escape
    gone '^New Annotation Layer$'
done
close_by_keys "$scatter" 'Scattergram'

alg=$(from_menu alt+e a '^Algorithm$')
on_screen "the algorithm window"
sleep 2
shot "$alg" "$w/alg.ppm"
# Sideways over the chain: the wheel's horizontal buttons, then Shift with the wheel.
read -r _ _ aw ah _ <<<"$(frame "$alg")"
xdotool mousemove --window "$alg" $((aw * 3 / 4)) $((ah / 3))
xdotool click --repeat 5 7
xdotool keydown shift click --repeat 5 5 keyup shift
sleep 1
shot "$alg" "$w/alg2.ppm"
cmp -s "$w/alg.ppm" "$w/alg2.ppm" || { echo "the chain scrolls sideways" >&2; exit 1; }
echo "chain whole"
close_by_keys "$alg" '^Algorithm$'

xdotool windowactivate --sync "$image" 2>/dev/null || true
dialog=$(from_menu alt+u v '^New Annotation Layer$')
on_screen "New Annotation Layer"
xdotool key Escape
gone '^New Annotation Layer$'

choose alt+f o '^Open$' "$w/noted.alg"
image=$(window '^\*\*\* 1 : noted\.alg \*\*\*$')
sleep 2
menu alt+u
xdotool key a
select=$(window '^Select Annotation Layer$')
on_screen "Select Annotation Layer"
active "$select"
sleep 0.5
xdotool key Return
palette=$(window '^Annotation$')
on_screen "the annotation palette"
focus "$palette"
title_bar "$palette" "$w/bar.ppm"
xdotool windowsize --sync "$palette" 600 400 2>/dev/null || xdotool windowsize "$palette" 600 400
sleep 1
title_bar "$palette" "$w/wide.ppm"
title_whole "$w/bar.ppm" "$w/wide.ppm" >&2 || { echo "the palette's title is cut" >&2; exit 1; }
echo "palette title readable"

antenna=$(from_menu alt+r a '^Radar - Antenna Pattern Correction$')
on_screen "Antenna Pattern Correction"
before=$(notices)
xdotool windowactivate --sync "$antenna" 2>/dev/null || true
xdotool key Return
notice=$(new_notice "$before")
on_screen "the antenna notice"
answer "$notice" Return
xdotool windowactivate --sync "$antenna" 2>/dev/null || true
# Status..., the second button of the bottom row.
read -r _ _ _ anh _ <<<"$(frame "$antenna")"
xdotool mousemove --window "$antenna" 130 $((anh - 22)) click 1
status=$(window '^Radar Status$')
on_screen "Radar Status"
SESSION

for size in 1024x768 1600x1200; do
    bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 ${size}x24" \
        bash "$KESTRUM_SOURCE_DIR/tests/e2e/under_openbox.bash" bash \
        "$work/session.sh" "$prog" "$work" \
        >"$work/out.txt" 2>"$work/err.txt" ||
        { cat "$work/out.txt"; err_report "$work/err.txt" 20; fail "the session on $size failed"; }
    want=$(cat <<'WANT'
on screen: the start
on screen: Preferences
on screen: Page Setup
on screen: Scattergram
on screen: the algorithm window
chain whole
on screen: New Annotation Layer
on screen: Select Annotation Layer
on screen: the annotation palette
palette title readable
on screen: Antenna Pattern Correction
on screen: the antenna notice
on screen: Radar Status
WANT
)
    [[ $(cat "$work/out.txt") == "$want" ]] ||
        fail "on $size: $(diff <(echo "$want") "$work/out.txt")"
    echo "$size: every window on the screen"
done
echo PASS
