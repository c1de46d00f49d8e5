#!/usr/bin/env bash
# The pages of a tabbed dialog turned from the keyboard, in the installed main program under Xvfb
# with openbox as a person does: Edit > Preferences (Alt+E and P), Tab from the tabs to the first
# page's first toggle ("Retain algorithm directory on exit"; a menu button or a number field before
# it would take the key as text), then Ctrl+Tab to the next page and Ctrl+Shift+Tab back. Each key
# shows the other page at once, the focus going with it, and the program lives on; the dialog's
# picture after the way back is the first page's again.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
prog="$KESTRUM_BIN/g_kestrum"
source "$(dirname "$0")/work_folder.bash"
work_folder gknbkeys
# No tip of the day to take the focus when it comes up.
"$KESTRUM_TEST_BIN/ksmguig_probe" pref-save-int "Show tips at startup 7.1" 0 >/dev/null 2>&1
unset QT_QPA_PLATFORM
fail() { echo "FAIL: $*" >&2; exit 1; }

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Run under the X server: $1 the program, $2 the work folder.
set -euo pipefail
prog=$1 w=$2
source "$KESTRUM_SOURCE_DIR/tests/e2e/window_waits.bash"
screen() { xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$w/screen.png" || true; }
alive() { kill -0 "$pid" 2>/dev/null || { echo "the program ended after $1" >&2; exit 1; }; }
start_main_window
prefs=
for _ in $(seq 1 10); do
    menu alt+e
    xdotool key p
    prefs=$(window '^Preferences$') && break
    xdotool key Escape Escape
done
active "$prefs"
sleep 0.5
xdotool key Tab Tab Tab Tab Tab
sleep 0.5
shot "$prefs" "$w/first.ppm"
xdotool windowactivate --sync "$prefs" 2>/dev/null || true
xdotool key ctrl+Tab
sleep 1
alive ctrl+Tab
shot "$prefs" "$w/next.ppm" "$w/first.ppm"
echo "next page shown"
xdotool windowactivate --sync "$prefs" 2>/dev/null || true
xdotool key ctrl+shift+Tab
sleep 1
alive ctrl+shift+Tab
shot "$prefs" "$w/back.ppm" "$w/next.ppm"
cmp -s "$w/back.ppm" "$w/first.ppm" && echo "first page again"
alive "the way back"
echo "done"
SESSION

bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1280x1024x24" \
    bash "$KESTRUM_SOURCE_DIR/tests/e2e/under_openbox.bash" bash \
    "$work/session.sh" "$prog" "$work" >"$work/out" 2>"$work/err" ||
    { err_report "$work/err" 20; fail "the session failed"; }
cat "$work/out"
grep -qx 'next page shown' "$work/out" || fail "Ctrl+Tab did not turn the page"
grep -qx 'first page again' "$work/out" || fail "Ctrl+Shift+Tab did not bring the first page back"
grep -qx 'done' "$work/out" || fail "the session did not finish"
echo OK
