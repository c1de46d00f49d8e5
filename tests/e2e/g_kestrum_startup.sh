#!/usr/bin/env bash
# Start-up and exit of the main program: -b without a script and a -b text of more than 127
# words end with status 1; an unknown word is warned about (not with -g) and the program stays up
# until a kill request ends it within 10 s with status 0 and no child left; a resource bundle
# without the main window ends it with status 1 and the message on the error stream.
set -euo pipefail
prog="$KESTRUM_BIN/g_kestrum"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkstart.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

set +e
out=$("$prog" -b 2>/dev/null); rc=$?
set -e
[[ $rc == 1 && $out == "You must provide a script name with the -b flag" ]] ||
    fail "-b alone: status $rc, output '$out'"
set +e
"$prog" -b "script $(seq -s ' ' 1 127)" >/dev/null 2>"$work/long.err"; rc=$?
set -e
[[ $rc == 1 ]] || fail "a -b text of 128 words: status $rc"
grep -q "more than 127 words" "$work/long.err" || fail "no message for 128 words"

# Runs the program with its words until it takes kill requests (it blocks SIGTERM for its watcher
# thread) and, when a warning is expected, has printed it (or a minute has passed); then, a
# second later, asks it to end; prints its output and status.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/own_process.bash"
run_and_kill() {
    local warned=$1
    shift
    "$prog" "$@" >"$work/out.txt" 2>"$work/err.txt" &
    local pid=$! i blocked
    own_process "$pid"
    for i in $(seq 1 1200); do
        blocked=$(awk '$1 == "SigBlk:" {print $2}' "/proc/$pid/status" 2>/dev/null || true)
        if [[ -n $blocked ]] && (((16#$blocked >> 14) & 1)); then
            [[ $warned == no ]] && break
            grep -q "Invalid startup parameters" "$work/out.txt" && break
        fi
        sleep 0.05
    done
    sleep 1
    kill -0 "$pid" || fail "$*: the program ended by itself"
    [[ -z $(ps -o pid= --ppid "$pid") ]] || fail "$*: a child is running"
    local start=$SECONDS
    signal_own TERM "$pid"
    set +e
    wait "$pid"
    status=$?
    set -e
    ((SECONDS - start <= 10)) || fail "$*: took more than 10 s to end"
    [[ $status == 0 ]] || fail "$*: ended with status $status: $(cat "$work/err.txt")"
}
run_and_kill yes foo
[[ $(cat "$work/out.txt") == "Invalid startup parameters: foo" ]] ||
    fail "warning: '$(cat "$work/out.txt")'"
run_and_kill no -g foo
[[ ! -s $work/out.txt ]] || fail "-g still warns: $(cat "$work/out.txt")"

# A bundle without the main window: the installation's files with the program's bundle replaced.
mkdir -p "$work/tree/bin"
for d in "$KESTRUM"/*; do [[ $(basename "$d") == bin ]] || ln -s "$d" "$work/tree/"; done
cp -r "$KESTRUM/bin/lib" "$work/tree/bin/lib"
ln -s "$KESTRUM/bin/linux" "$work/tree/bin/linux"
cp "$KESTRUM/bin/lib/ksmguig.vr" "$work/tree/bin/lib/g_kestrum.vr"
set +e
KESTRUM="$work/tree" KSM_RESOURCE_FROM_FILE=1 "$prog" >/dev/null 2>"$work/nomain.err"
rc=$?
set -e
[[ $rc == 1 ]] || fail "no main window: status $rc"
grep -qxF "$prog:  unable to obtain main_dialog from resources" "$work/nomain.err" ||
    fail "no main window: $(cat "$work/nomain.err")"
echo OK
