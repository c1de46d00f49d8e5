#!/usr/bin/env bash
# A script run with -b by the installed program on an X display (Xvfb, 1600 x 1200, with a window
# manager): the status window it opens shows under its title, DELETE STATUS closes it while the
# script goes on, GET SCREEN gives the X screen's size, and EXIT 0 ends the program with status 0.
set -euo pipefail
prog="$KESTRUM_BIN/g_kestrum"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkbscr.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
# A test installation whose batch folder holds the installation's scripts and the test's, named
# bare: the program splits its -b argument at blanks, and the test's folder may hold one.
mkdir -p "$work/tree/batch"
for d in "$KESTRUM"/*; do [[ $(basename "$d") == batch ]] || ln -s "$d" "$work/tree/"; done
if [[ -d $KESTRUM/batch ]]; then cp "$KESTRUM"/batch/* "$work/tree/batch/"; fi
export KESTRUM="$work/tree"

cat >"$work/tree/batch/screen.ksb" <<KSB
OPEN STATUS "Batch going"
SAY STATUS "Halfway" 50
SLEEP 4
DELETE STATUS
SLEEP 4
SET OUTPUT TO "$work/screen.txt"
PRINTLN GET SCREEN WIDTH
PRINTLN GET SCREEN HEIGHT
EXIT 0
KSB
# Watches the status window come and go while the program runs; prints what it saw and the
# program's status.
cat >"$work/session.sh" <<'SH'
#!/usr/bin/env bash
prog=$1 script=$2
source "$KESTRUM_SOURCE_DIR/scripts/main_window.bash"
QT_QPA_PLATFORM=xcb "$prog" -b "$script" &
pid=$!
own_process "$pid"
shown=no closed=no
for _ in $(seq 1 300); do
    if searched --onlyvisible --name '^Batch going$' >/dev/null; then
        shown=yes
    elif [[ $shown == yes ]]; then
        kill -0 "$pid" 2>/dev/null && closed=yes
        break
    fi
    sleep 0.1
done
for _ in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "still running"
    signal_own TERM "$pid"
fi
wait "$pid"
echo "shown $shown closed-while-running $closed status $?"
SH
chmod +x "$work/session.sh"
out=$(timeout 600 bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1600x1200x24" \
    bash "$KESTRUM_SOURCE_DIR/tests/e2e/under_openbox.bash" \
    "$work/session.sh" "$prog" screen.ksb || true)
[[ $out == *"shown yes closed-while-running yes status 0"* ]] || fail "session: $out"
[[ $(tr -d '\r' <"$work/screen.txt") == $'1600.000000\n1200.000000' ]] ||
    fail "screen size: $(cat -A "$work/screen.txt")"
echo ok
