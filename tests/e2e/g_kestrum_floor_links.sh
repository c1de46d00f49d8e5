#!/usr/bin/env bash
# The tables through which the main program's floors reach one another are whole before it
# starts: with an entry of the feature links or the canvas service emptied, or without the
# callback table behind the window commands, the program ends at once with status 1 and names
# what is missing on the error stream; with the tables as the shell fills them it starts.
set -euo pipefail
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gklinks.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

while IFS='|' read -r entry message; do
    set +e
    PROBE_EMPTY_ENTRY="$entry" "$probe" </dev/null >"$work/out.txt" 2>"$work/err.txt"
    rc=$?
    set -e
    [[ $rc == 1 ]] || fail "$entry emptied: status $rc: $(cat "$work/err.txt")"
    grep -qxF "$probe: $message" "$work/err.txt" || fail "$entry emptied: $(cat "$work/err.txt")"
    [[ $(grep -c . "$work/err.txt") == 1 ]] || fail "$entry emptied: $(cat "$work/err.txt")"
done <<'CASES'
FeatureLinks::annot_open|the table entry FeatureLinks::annot_open is not filled
CanvasService::zoom_command|the table entry CanvasService::zoom_command is not filled
WindowCommands|no callback table is registered for the window commands
CASES

# The control: the tables as filled, the program starts and runs its steps.
set +e
echo state | "$probe" >"$work/out.txt" 2>"$work/err.txt"
rc=$?
set -e
[[ $rc == 0 ]] || fail "as filled: status $rc: $(cat "$work/err.txt")"
grep -qx 'current: 0' "$work/out.txt" || fail "as filled: no state: $(cat "$work/out.txt")"
! grep -q 'not filled\|no callback table' "$work/err.txt" || fail "as filled: $(cat "$work/err.txt")"
echo OK
