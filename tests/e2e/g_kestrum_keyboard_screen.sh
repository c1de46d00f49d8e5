#!/usr/bin/env bash
# Keys as a person uses them in the installed main program under an X server with a window
# manager:
#  - The Formula window (Edit > Formula Editor...): its menus open by their letters and their
#    entries answer to theirs: Alt+O R loads the stored Ratio formula, Alt+F A opens the Save
#    Formula chooser, and the typed name receives the formula.
#  - The Text Style window (Utilities > Annotation, a new vector layer, the palette's text tool):
#    Return in its Size field takes the size and opens no Font Chooser.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
prog="$KESTRUM_BIN/g_kestrum"
source "$(dirname "$0")/work_folder.bash"
work_folder gkkeys
# No tip of the day to take the focus when it comes up.
"$KESTRUM_TEST_BIN/ksmguig_probe" pref-save-int "Show tips at startup 7.1" 0 >/dev/null 2>&1
unset QT_QPA_PLATFORM
fail() { echo "FAIL: $*" >&2; exit 1; }

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Under the X server: $1 the program, $2 the work folder.
set -euo pipefail
prog=$1 w=$2
source "$KESTRUM_SOURCE_DIR/tests/e2e/window_waits.bash"
screen() { xwd -silent -root | xwdtopnm 2>/dev/null >"$w/screen.ppm" || true; }
keys() { # gives window $1 the focus and presses the keys that follow
    local id=$1
    shift
    xdotool windowactivate --sync "$id" 2>/dev/null || true
    active "$id"
    xdotool key "$@"
    sleep 1
}
start_main_window
formula=$(from_menu alt+e f '^Formula$') # Edit > &Formula Editor...
sleep 1
keys "$formula" alt+o
xdotool key r # F&ormulae > &Ratio
sleep 1
keys "$formula" alt+f
xdotool key a # &File > Save &As...
chooser=$(window '^Save Formula$')
active "$chooser"
sleep 0.5
xdotool key Tab Tab ctrl+a
xdotool type --delay 20 "$w/ratio.frm"
xdotool key Return
gone '^Save Formula$'
keys "$formula" alt+F4
gone '^Formula$'

menu alt+u
before=$(notices)
xdotool key a # Utilities > &Annotation / Map Composition...
layer=$(window '^New Annotation Layer$')
keys "$layer" Return # a vector file layer
palette=$(window '^Annotation$')
# The default page mode's warning: put away.
answer "$(new_notice "$before")" Escape
# The text tool, the object palette's first entry (28-pixel squares from (9, 105)).
read -r px py _ _ <<<"$(geometry "$palette")"
xdotool mousemove $((px + 23)) $((py + 119)) click 1
style=$(window '^Text Style$')
active "$style"
sleep 1
# The Size field: the middle of the field column, on the row below the font's.
read -r sx sy _ _ <<<"$(geometry "$style")"
xdotool mousemove $((sx + 200)) $((sy + 221)) click 1
sleep 0.5
xdotool type --delay 20 12
xdotool key Return
sleep 3
if searched --onlyvisible --name '^Font Chooser$' >/dev/null; then
    echo "font chooser opened"
fi
echo "style stays $(searched --onlyvisible --name '^Text Style$' | head -1 || true)"
SESSION

bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1280x1024x24" \
    bash "$KESTRUM_SOURCE_DIR/tests/e2e/under_openbox.bash" bash \
    "$work/session.sh" "$prog" "$work" >"$work/out.txt" 2>"$work/err.txt" ||
    { err_report "$work/err.txt" 20; fail "the session failed"; }
[[ -f $work/ratio.frm ]] || fail "the Formula window's keys saved no formula: $(cat "$work/out.txt")"
grep -q 'Formula		= "INPUT1/INPUT2"' "$work/ratio.frm" ||
    fail "the Ratio entry's formula was not loaded: $(cat "$work/ratio.frm")"
! grep -q "font chooser opened" "$work/out.txt" || fail "Return in the Size field opened the Font Chooser"
grep -q "^style stays [0-9]" "$work/out.txt" || fail "the Text Style window went: $(cat "$work/out.txt")"
echo "PASS"
