#!/usr/bin/env bash
# own_xvfb.bash [-a] [-s "SERVER ARGUMENTS"] COMMAND...: runs the command with DISPLAY on an Xvfb
# server of its own (a 1280 x 1024 24-bit screen unless -s says otherwise; -a is accepted and
# changes nothing) and ends with the command's status. The server picks a free display number
# itself and reports it once it accepts connections, so runs started at the same moment never
# share a display: `xvfb-run -a` picks the number before its server starts, two runs can pick the
# same one, and the second then runs on the first one's server until that one ends. The server
# does not reset when its last client leaves (-noreset): a program started while it reset, as when
# a test starts one window program after another, could not connect to it.
set -uo pipefail
args=(-screen 0 1280x1024x24)
while [[ $# -gt 0 ]]; do
    case $1 in
    -a) shift ;;
    -s) read -ra args <<<"$2" && shift 2 ;;
    *) break ;;
    esac
done
dir=$(mktemp -d "${TMPDIR:-/tmp}/own_xvfb.XXXXXX") || exit 1
server=
cleanup() {
    [[ -n $server ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
mkfifo "$dir/display"
Xvfb -displayfd 3 -nolisten tcp -noreset "${args[@]}" 3>"$dir/display" >"$dir/log" 2>&1 &
server=$!
number=
read -r -t 60 number <"$dir/display"
if [[ ! $number =~ ^[0-9]+$ ]]; then
    echo "own_xvfb: Xvfb did not start: $(cat "$dir/log")" >&2
    exit 1
fi
DISPLAY=":$number" "$@"
