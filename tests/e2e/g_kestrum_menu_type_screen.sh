#!/usr/bin/env bash
# The main window's menus under an X server and its window manager: the File menu opened from
# the keyboard three times in one session (closed with Escape in between) comes up each time in
# a window of the drop-down menu type, which window managers and compositors place and draw
# menus by; once the second showing came up without it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
prog="$KESTRUM_BIN/g_kestrum"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkmenutype.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# No tip of the day to take the focus when it comes up.
"$KESTRUM_TEST_BIN/ksmguig_probe" pref-save-int "Show tips at startup 7.1" 0 >/dev/null 2>&1
unset QT_QPA_PLATFORM
fail() { echo "FAIL: $*" >&2; exit 1; }

cat >"$work/session.sh" <<'SESSION'
set -euo pipefail
prog=$1
source "$KESTRUM_SOURCE_DIR/tests/e2e/window_waits.bash"
start_main_window
for k in 1 2 3; do
    focus "$main"
    menu alt+f || { echo "no menu window at showing $k" >&2; exit 1; }
    sleep 0.1
    for id in $(popups); do
        echo "showing $k $id $(xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | sed 's/.*= //')"
    done
    xdotool key Escape
    for _ in $(seq 1 200); do
        [[ -z $(popups) ]] && break
        sleep 0.05
    done
done
SESSION
timeout 600 bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1024x768x24" \
    bash "$KESTRUM_SOURCE_DIR/tests/e2e/under_openbox.bash" \
    bash "$work/session.sh" "$prog" >"$work/out.txt" 2>"$work/err.txt" ||
    { err_report "$work/err.txt" 20; fail "the session failed"; }
for k in 1 2 3; do
    grep -q "^showing $k " "$work/out.txt" || fail "showing $k not seen: $(cat "$work/out.txt")"
done
if grep '^showing ' "$work/out.txt" | grep -v '_NET_WM_WINDOW_TYPE_DROPDOWN_MENU' >/dev/null; then
    fail "a menu of the menu bar came up without the drop-down type: $(cat "$work/out.txt")"
fi
echo PASS
