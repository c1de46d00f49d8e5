#!/usr/bin/env bash
# The Batch Script Editor opens an existing script, as a person does it in the installed main
# program under Xvfb with openbox: Utilities > Batch Script Editor from the keyboard, Alt+O (the
# Open... button's letter), the script's path typed into the chooser; Alt+R then runs the script
# that was opened, which writes what it says.
set -euo pipefail
prog="$KESTRUM_BIN/g_kestrum"
source "$(dirname "$0")/screen_session.bash"
screen_test gkbeopen
cat >"$work/existing.ksb" <<KSB
SET OUTPUT TO "$work/ran.txt"
PRINTLN "the opened script ran"
EXIT 0
KSB

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Under the X server: $1 the program, $2 the work folder.
set -euo pipefail
prog=$1 w=$2
source "$KESTRUM_SOURCE_DIR/tests/e2e/window_waits.bash"
screen() { xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$w/screen.png" || true; }
start_main_window
editor=$(from_menu alt+u b '^Batch Script Editor$')
xdotool key alt+o
chooser=$(window '^Open Batch Script$')
active "$chooser"
sleep 0.5
# The chooser first opens in its directory field: the name field is two Tabs on.
xdotool key Tab Tab ctrl+a
xdotool type --delay 20 "$w/existing.ksb"
xdotool key Return
gone '^Open Batch Script$'
xdotool windowactivate --sync "$editor" 2>/dev/null || true
active "$editor"
xdotool key alt+r
for _ in $(seq 1 300); do [[ -s $w/ran.txt ]] && break; sleep 0.1; done
echo "done"
SESSION

screen_session "$work/session.sh" "$prog" "$work"
[[ $(tr -d '\r' <"$work/ran.txt" 2>/dev/null) == "the opened script ran" ]] ||
    fail "the opened script did not run: $(cat "$work/ran.txt" 2>/dev/null)"
echo OK
