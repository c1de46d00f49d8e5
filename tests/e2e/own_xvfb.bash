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
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/own_process.bash"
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
# The server can miss a SIGTERM: it looks for one just before it goes to sleep on its clients, and
# one that comes in between is seen only when it next wakes, which with no client left is minutes
# away. The signal is sent again until the server has ended (a zombie has), and after 10 s the
# server is killed.
end_server() {
    local state
    signal_own TERM "$server"
    for _ in $(seq 1 500); do
        state=$(cut -d' ' -f3 "/proc/$server/stat" 2>/dev/null) || break
        [[ $state == Z ]] && break
        sleep 0.02
        signal_own TERM "$server"
    done
    signal_own KILL "$server"
    wait "$server" 2>/dev/null
}
cleanup() {
    [[ -n $server ]] && end_server
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
mkfifo "$dir/display"
# The server ends with this script also when the script is killed and its trap cannot run.
setpriv --pdeathsig TERM Xvfb -displayfd 3 -nolisten tcp -noreset "${args[@]}" \
    3>"$dir/display" >"$dir/log" 2>&1 &
server=$!
own_process "$server"
number=
read -r -t 60 number <"$dir/display"
if [[ ! $number =~ ^[0-9]+$ ]]; then
    echo "own_xvfb: Xvfb did not start: $(cat "$dir/log")" >&2
    exit 1
fi
# The folder serves the start alone: gone now, it is not left behind when this script is killed
# (the server writes on into its log, which it holds open).
rm -rf "$dir"
DISPLAY=":$number" "$@"
