#!/usr/bin/env bash
# Double clicks where a person makes them, in the installed main program under Xvfb with openbox:
# on the background and on the greyed items of Preferences (Alt+E, P), the Open chooser (Alt+F,
# O: its Info... and Comments... while no name is chosen), Page Setup (Alt+F, U: "From the
# window:"), the geocoding wizard (Alt+U, C) and the annotation palette's Line Style window
# (Arrowheads' At start, At end, Closed and Curved), and on every tool of the annotation
# palette (Utilities > Annotate Vector Layer over an image window). The program lives through
# each of them and answers its menus afterwards. A single click on the rectangle tool only
# chooses it; a double click on a tool opens the tool's style window: Line Style for the
# rectangle, oval, polygon and poly line, Point Style for the point, Text Style for the text
# (on every click), Map Items for the two map tools, and for the add-points tool, with no line
# selected, the warning that says so.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
prog="$KESTRUM_BIN/g_kestrum"
source "$(dirname "$0")/work_folder.bash"
work_folder gkdclick
fail() { echo "FAIL: $*" >&2; exit 1; }

# The 64 x 48 UTM 55 ramp of 10 m cells and its algorithm at 640 pixels.
PYTHONPATH="$(dirname "$0")" /usr/bin/python3 - "$work" <<'PY'
import sys
from annot_fixture import ramp_alg, ramp_dataset
w = sys.argv[1]
ramp_alg(w, "ramp", ramp_dataset(w))
PY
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
alive() {
    kill -0 "$pid" 2>/dev/null && return 0
    wait "$pid" && status=0 || status=$?
    echo "the program ended (status $status) after $1" >&2
    exit 1
}
size() { xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }'; }
twice() { # $1 the window, $2 what is clicked, then x y pairs inside the window (y from its
    # bottom when negative): a double click at each
    local id=$1 what=$2 x y ww wh
    shift 2
    sleep 0.5 # laid out
    read -r ww wh <<<"$(size "$id")"
    while (($#)); do
        x=$1 y=$2
        shift 2
        ((y < 0)) && y=$((wh + y))
        xdotool mousemove --window "$id" "$x" "$y" click --repeat 2 --delay 60 1
        sleep 0.3
        alive "a double click on $what at $x $y"
    done
    echo "lived: $what"
}
start_main_window

prefs=$(from_menu alt+e p '^Preferences$')
twice "$prefs" "the Preferences background" 4 200 200 320 4 -30
close_by_keys "$prefs" '^Preferences$'

chooser=$(from_menu alt+f o '^Open$')
twice "$chooser" "the Open chooser" 4 200 350 -49 446 -49
close_by_keys "$chooser" '^Open$'

page=$(from_menu alt+f u '^Page Setup$')
twice "$page" "Page Setup" 4 300 70 313 400 -21
close_by_keys "$page" '^Page Setup$'

wizard=$(from_menu alt+u c '^Geocoding Wizard - Step 1 of')
twice "$wizard" "the geocoding wizard" 4 200 250 -20 500 270
close_by_keys "$wizard" '^Geocoding Wizard'

# An image window and annotation on a new layer over it; the palette where it shows whole.
choose alt+f o '^Open$' "$w/ramp.alg"
window '^\*\*\* 1 : ramp\.alg \*\*\*$' >/dev/null
sleep 2
dialog=$(from_menu alt+u v '^New Annotation Layer$')
xdotool mousemove --window "$dialog" 209 103 click 1 # the File field
sleep 0.3
xdotool type --delay 20 "$w/fresh.ksv"
xdotool key Return
palette=$(window '^Annotation$')
sleep 1
move "$palette" 900 200
sleep 1
# A palette's entries are 28-pixel squares, four to a row: the mode palette's from (9, 5), the
# object palette's from (9, 105).
entry() { echo $((9 + 28 * ($2 % 4) + 14)) $(($1 + 28 * ($2 / 4) + 14)); }
xdotool mousemove --window "$palette" $(entry 105 1) click 1
sleep 1.5
[[ -z $(searched --onlyvisible --name '^Line Style$' || true) ]] && echo "one click chose"
for tool in 3:hand 4:select 5:reshape 6:zoom 7:zoom_box; do
    twice "$palette" "mode tool $tool" $(entry 5 "${tool%%:*}")
done
# {object tool, its name, the window its double click opens}
while read -r at name title; do
    before=$(notices)
    twice "$palette" "object tool $name" $(entry 105 "$at")
    if [[ $title == warning ]]; then
        notice=$(new_notice "$before") || { echo "no warning from $name" >&2; exit 1; }
        answer "$notice" Return
        echo "opened: $name warning"
        continue
    fi
    style=$(window "^${title//_/ }\$")
    echo "opened: $name ${title//_/ }"
    close_by_keys "$style" "^${title//_/ }\$"
    if [[ $title == Map_Items ]]; then
        close_by_keys "$(window '^Map Item Attributes$')" '^Map Item Attributes$'
    fi
done <<'TOOLS'
1 rectangle Line_Style
2 oval Line_Style
3 polygon Line_Style
4 poly_line Line_Style
5 point Point_Style
0 text Text_Style
6 map_rectangle Map_Items
7 map_polygon Map_Items
8 add_points warning
TOOLS

# The rectangle's Line Style again, for double clicks of its own.
twice "$palette" "object tool rectangle" $(entry 105 1)
line=$(window '^Line Style$')
xdotool windowactivate --sync "$line" 2>/dev/null || true
active "$line"
twice "$line" "the Line Style window" 4 200 120 -20 150 396 290 396 16 422 152 422

# The menus still answer.
xdotool windowactivate --sync "$main" 2>/dev/null || true
prefs=$(from_menu alt+e p '^Preferences$')
echo "menus answer"
SESSION

bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1280x1024x24" \
    bash "$KESTRUM_SOURCE_DIR/tests/e2e/under_openbox.bash" bash \
    "$work/session.sh" "$prog" "$work" >"$work/out.txt" 2>"$work/err.txt" ||
    { cat "$work/out.txt"; err_report "$work/err.txt" 20; fail "the session failed"; }
cat "$work/out.txt"
want=$(cat <<'WANT'
lived: the Preferences background
lived: the Open chooser
lived: Page Setup
lived: the geocoding wizard
one click chose
lived: mode tool 3:hand
lived: mode tool 4:select
lived: mode tool 5:reshape
lived: mode tool 6:zoom
lived: mode tool 7:zoom_box
lived: object tool rectangle
opened: rectangle Line Style
lived: object tool oval
opened: oval Line Style
lived: object tool polygon
opened: polygon Line Style
lived: object tool poly_line
opened: poly_line Line Style
lived: object tool point
opened: point Point Style
lived: object tool text
opened: text Text Style
lived: object tool map_rectangle
opened: map_rectangle Map Items
lived: object tool map_polygon
opened: map_polygon Map Items
lived: object tool add_points
opened: add_points warning
lived: object tool rectangle
lived: the Line Style window
menus answer
WANT
)
[[ $(cat "$work/out.txt") == "$want" ]] ||
    fail "the session: $(diff <(echo "$want") "$work/out.txt")"
echo PASS
