#!/usr/bin/env bash
# Under an X server with a window manager: the value entry opened over another window is a dialog
# window (_NET_WM_WINDOW_TYPE_DIALOG) transient for that window; typed text and Return answer as
# OK does, Escape as Cancel; the window manager refuses to shrink it below its minimum size.
set -euo pipefail
probe="$KESTRUM_TEST_BIN/ksmguig_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gluewin.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
fail() { echo "FAIL: $*" >&2; exit 1; }

cat >"$work/session.sh" <<'SH'
set -euo pipefail
source "$KESTRUM_SOURCE_DIR/scripts/own_process.bash"
openbox >/dev/null 2>&1 &
wm=$!
own_process "$wm"
for _ in $(seq 1200); do # openbox has taken the screen when it names itself
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
done
out=$1/out.txt
QT_QPA_PLATFORM=xcb "$2" getval-over-owner >"$out" 2>"$1/err.txt" &
probe=$!
own_process "$probe"
wait_for() { for _ in $(seq 600); do grep -q "$1" "$out" && return 0; sleep 0.1; done; return 1; }
wait_for '^ready 0' || { echo "no first entry"; signal_own TERM "$probe"; exit 1; }
owner=$(awk '/^owner/ {print $2}' "$out")
entry=$(xdotool search --sync --name '^Value Entry$' | head -1)
xprop -id "$entry" _NET_WM_WINDOW_TYPE WM_TRANSIENT_FOR WM_NORMAL_HINTS >"$1/props.txt"
printf 'owner %d\n' "$owner" >>"$1/props.txt"
xdotool windowsize --sync "$entry" 20 20 || true
xdotool getwindowgeometry "$entry" >"$1/small.txt"
xdotool windowactivate --sync "$entry"
xdotool type --delay 50 42
xdotool key Return
wait_for '^ready 1' || { echo "no second entry"; signal_own TERM "$probe"; exit 1; }
entry=$(xdotool search --sync --name '^Value Entry$' | head -1)
xdotool windowactivate --sync "$entry"
xdotool key Escape
wait $probe
signal_own TERM "$wm"
SH
bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1024x768x24" \
    bash "$work/session.sh" "$work" "$probe" ||
    { cat "$work/out.txt" "$work/err.txt"; fail "the session failed"; }

grep -q '_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG' "$work/props.txt" ||
    fail "not a dialog window: $(cat "$work/props.txt")"
owner=$(awk '/^owner/ {print $2}' "$work/props.txt")
transient=$(sed -n 's/.*WM_TRANSIENT_FOR(WINDOW): window id # //p' "$work/props.txt")
[[ -n $transient && $((transient)) -eq $owner ]] ||
    fail "not transient for its owner ($owner): $(cat "$work/props.txt")"
grep -q 'minimum size' "$work/props.txt" || fail "no minimum size hint: $(cat "$work/props.txt")"
read -r minw minh < <(sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1 \2/p' "$work/props.txt")
read -r gw gh < <(sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' "$work/small.txt")
((gw >= minw && gh >= minh && minw > 100)) ||
    fail "shrunk below the minimum ${minw}x${minh}: ${gw}x${gh}"
expected='value 42 1
value (null) 0'
diff -u <(echo "$expected") <(grep '^value' "$work/out.txt") || fail "answers differ"
