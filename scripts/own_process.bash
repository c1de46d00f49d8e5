# Sourced by the scripts that stop a program they started or found: own_process PID remembers
# the process that PID names now, and signal_own SIGNAL PID sends it SIGNAL only while PID still
# names that process (it always succeeds); own_running PID tells whether it still runs. An id is
# given again once its process has ended and been reaped (by the shell, which reaps its
# background children as they end, or by init, for a program that its starter left); a kill by
# number after that reaches whatever runs under the id by then: another test's program, or
# another user's when the script runs as root.

declare -p own_process_starts >/dev/null 2>&1 || declare -gA own_process_starts=()

# The start time of the process PID, in clock ticks since the machine started (the 22nd field
# of its stat, counted after the name in parentheses, which may hold blanks).
own_process_start() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    local -a fields
    read -ra fields <<<"$stat"
    echo "${fields[19]}"
}

own_process() {
    own_process_starts[$1]=$(own_process_start "$1" || true)
}

own_running() {
    local start
    start=$(own_process_start "$1") || return 1
    [[ -n ${own_process_starts[$1]:-} && $start == "${own_process_starts[$1]}" ]]
}

signal_own() {
    own_running "$2" || return 0
    kill -"$1" "$2" 2>/dev/null || true
}
