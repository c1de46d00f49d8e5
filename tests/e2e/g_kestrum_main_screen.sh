#!/usr/bin/env bash
# The main window under an X server and its window manager: the least size it tells the manager
# holds its menu bar and both toolbar rows (the height it opens with), so that a resize towards
# nothing leaves it at that height, where it once shrank to its menu bar; made wider it stays as
# tall.
set -euo pipefail
prog="$KESTRUM_BIN/g_kestrum"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkmain.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# No tip of the day to take the focus when it comes up.
"$KESTRUM_TEST_BIN/ksmguig_probe" pref-save-int "Show tips at startup 7.1" 0 >/dev/null 2>&1
unset QT_QPA_PLATFORM
fail() { echo "FAIL: $*" >&2; exit 1; }

cat >"$work/session.sh" <<'EOF'
set -uo pipefail
prog=$1 work=$2
source "$KESTRUM_SOURCE_DIR/scripts/own_process.bash"
QT_QPA_PLATFORM=xcb "$prog" -g >"$work/prog.out" 2>"$work/prog.err" &
pid=$!
own_process "$pid"
source "$KESTRUM_SOURCE_DIR/scripts/main_window.bash"
main=$(main_window) || main=
[[ -n $main ]] || { echo "no main window" >&2; signal_own TERM "$pid"; exit 1; }
size() { xwininfo -id "$main" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w, h}'; }
settled() { # the size once it is not $1 and stays put for half a second (a minute at most)
    local last= now
    for _ in $(seq 1 120); do
        now=$(size)
        [[ $now != "$1" && $now == "$last" ]] && break
        last=$now
        sleep 0.5
    done
    echo "$now"
}
natural=$(settled "")
echo "natural $natural"
xprop -id "$main" WM_NORMAL_HINTS | sed -n 's/.*program specified minimum size: \([0-9]*\) by \([0-9]*\).*/minimum \1 \2/p'
timeout 5 xdotool windowsize --sync "$main" 60 10 2>/dev/null || true
shrunk=$(settled "$natural")
echo "shrunk $shrunk"
timeout 5 xdotool windowsize --sync "$main" 840 10 2>/dev/null || true
echo "wide $(settled "$shrunk")"
signal_own TERM "$pid"
wait "$pid"
EOF
timeout 600 bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1024x768x24" \
    bash "$KESTRUM_SOURCE_DIR/tests/e2e/under_openbox.bash" \
    bash "$work/session.sh" "$prog" "$work" >"$work/out.txt" 2>"$work/err.txt" ||
    { cat "$work/err.txt" "$work/prog.err"; fail "the session failed"; }
read -r _ nat_w nat_h < <(grep '^natural ' "$work/out.txt")
read -r _ min_w min_h < <(grep '^minimum ' "$work/out.txt") || fail "no minimum size: $(cat "$work/out.txt")"
read -r _ small_w small_h < <(grep '^shrunk ' "$work/out.txt")
read -r _ wide_w wide_h < <(grep '^wide ' "$work/out.txt")
[[ $min_h == "$nat_h" && $small_h == "$nat_h" && $small_w == "$min_w" ]] ||
    fail "the least size is not the menu bar and the rows: $(cat "$work/out.txt")"
[[ $wide_w == 840 && $wide_h == "$nat_h" ]] || fail "made wider: $(cat "$work/out.txt")"
echo OK
