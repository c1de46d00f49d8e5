#!/usr/bin/env bash
# A script's windows in the installed program on an X display (Xvfb), driven from the keyboard
# with xdotool: the ask dialog's typed answers reach the script's variables, Escape cancels it
# and the script ends with status 1 without writing more; the status window of SYSTEM ... STATUS
# appears under the title the script gives, and its Stop button ends the sleeping command.
set -euo pipefail
prog="$KESTRUM_BIN/g_kestrum"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkaskx.XXXXXX")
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
cat >"$work/tree/batch/ask.ksb" <<KSB
SET OUTPUT TO "$work/ask.txt"
PRINTLN "asked"
ASK BEGIN
TITLE "Your answers"
ASK TEXT "Name" \$name
ASK NUMBER "Size" \$size
ASK YESNO "Sure" \$sure
ASK END
PRINTLN \$name
PRINTLN \$size
PRINTLN \$sure
EXIT 3
KSB
# The keys typed once the dialog shows; prints the program's status.
cat >"$work/session.sh" <<'SH'
#!/usr/bin/env bash
prog=$1 script=$2 title=$3
shift 3
source "$KESTRUM_SOURCE_DIR/scripts/own_process.bash"
QT_QPA_PLATFORM=xcb "$prog" -b "$script" &
pid=$!
own_process "$pid"
win=
for _ in $(seq 1 600); do
    win=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1 || true)
    [[ -n $win ]] && break
    sleep 0.1
done
[[ -n $win ]] || { echo "no window $title" >&2; signal_own TERM "$pid"; exit 1; }
# The keys go to the window once the window system has given it the focus (a minute at most).
for _ in $(seq 1 600); do
    xdotool windowactivate --sync "$win" 2>/dev/null || true
    [[ $(xdotool getactivewindow 2>/dev/null) == "$win" ]] && break
    sleep 0.1
done
sleep 0.3
for step in "$@"; do
    case $step in
    type:*) xdotool type --delay 20 "${step#type:}" ;;
    *) xdotool key $step ;;
    esac
done
wait "$pid"
echo "status $?"
SH
chmod +x "$work/session.sh"
screen() { # script, window title, keys...
    bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1280x1024x24" \
        bash "$KESTRUM_SOURCE_DIR/tests/e2e/under_openbox.bash" \
        "$work/session.sh" "$prog" "$@"
}
out=$(timeout 600 bash -c "$(declare -f screen); work='$work' prog='$prog'; screen 'ask.ksb' 'Your answers' 'type:hello' 'Tab ctrl+a' 'type:2.5' 'Tab space Return'" || true)
[[ $out == "status 3" ]] || fail "answered: $out"
[[ $(tr -d '\r' <"$work/ask.txt") == "asked
hello
2.500000
1.000000" ]] || fail "answered: file $(cat -A "$work/ask.txt")"
rm "$work/ask.txt"
out=$(timeout 600 bash -c "$(declare -f screen); work='$work' prog='$prog'; screen 'ask.ksb' 'Your answers' 'type:ignored' Escape" || true)
[[ $out == "status 1" ]] || fail "cancelled: $out"
[[ $(tr -d '\r' <"$work/ask.txt") == "asked" ]] || fail "cancelled: file $(cat -A "$work/ask.txt")"

# The status window: a command that would sleep ten minutes is stopped from its window.
mkdir "$work/bin"
cat >"$work/bin/kstest_sleeper" <<'PY'
#!/usr/bin/env python3
# kstest_sleeper -X dummyport <seconds>: reports through its channel, sleeps, reports 100.
import os, struct, sys, time
def report(text):
    payload = text.encode() + b"\0"
    os.write(1, struct.pack(">I", len(payload)) + payload)
report("working")
time.sleep(float(sys.argv[3]))
report("COMPLETE: 100")
PY
chmod +x "$work/bin/kstest_sleeper"
export PATH="$work/bin:$PATH"
cat >"$work/tree/batch/status.ksb" <<KSB
SET OUTPUT TO "$work/status.txt"
SYSTEM "kstest_sleeper 600" STATUS "Stop me"
PRINTLN "rcode " + \$SYS_RCODE
EXIT 4
KSB
start=$SECONDS
out=$(timeout 600 bash -c "$(declare -f screen); work='$work' prog='$prog'; screen 'status.ksb' 'Stop me' 'Tab space'" || true)
[[ $out == "status 4" ]] || fail "status window: $out"
((SECONDS - start < 120)) || fail "status window: the command was not stopped"
[[ $(tr -d '\r' <"$work/status.txt") == "rcode 1" ]] || fail "status window: file $(cat -A "$work/status.txt")"
echo "screen: ok"
