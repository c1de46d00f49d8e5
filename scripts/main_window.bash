# Sourced by the scripts that drive g_kestrum on an X display: main_window prints the window id
# of the program's main window once it shows, and fails when none does. The splash window carries
# the program's title too: the main window is the normal one. active gives a window the focus and
# waits until it has it; refocus takes the focus from a window and gives it back; menu_shown tells
# whether a menu of the program $pid shows; searched is xdotool's search, sure of its answer, and
# window_shows tells whether a window shows.
#
# A wait goes on until the state it waits for has come, however long a busy machine takes, up to
# the run's budget: until KESTRUM_WAIT_DEADLINE (seconds since the epoch), which the first script
# that sources this file sets KESTRUM_WAIT_BUDGET seconds ahead (the tests give 870, within their
# 900; 270 by default).
source "$(dirname "${BASH_SOURCE[0]}")/own_process.bash"
export KESTRUM_WAIT_DEADLINE=${KESTRUM_WAIT_DEADLINE:-$(($(date +%s) + ${KESTRUM_WAIT_BUDGET:-270}))}
in_budget() {
    (($(date +%s) < KESTRUM_WAIT_DEADLINE))
}

searched() { # the windows that `xdotool search` with these arguments finds, one a line; fails
    # when none is found. The search is made again while it fails on a window that went during it:
    # xdotool then ends with X's BadWindow error and prints nothing, as when no window matches (a
    # menu, a notice or a chooser closing anywhere on the screen as the windows are looked at), and
    # a wait for a window to go would end at once, a wait for one to come would miss it.
    local out
    while :; do
        out=$(xdotool search "$@" 2>&1) || true
        [[ $out == *"X Error of failed request"* ]] || break
        in_budget || break
    done
    grep -E '^[0-9]+$' <<<"$out"
}

main_window() {
    local w
    while :; do
        for w in $(searched --onlyvisible --name '^Kestrum$'); do
            if xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null |
                grep -q '= _NET_WM_WINDOW_TYPE_NORMAL$'; then
                echo "$w"
                return 0
            fi
        done
        in_budget || return 1
        sleep 0.1
    done
}

refocus() { # takes the focus away from the window $1 and gives it back: on a loaded machine the
    # toolkit may miss the focus the window manager gave a window as the program started, so that
    # its title shows it active while its keys reach nothing (no menu opens) until the focus moves
    xdotool windowfocus --sync "$(xwininfo -root | awk '/Window id:/ { print $4 }')" 2>/dev/null ||
        true
    xdotool windowactivate --sync "$1" 2>/dev/null || true
}

window_shows() { # whether the window $1 shows (a window destroyed shows no more)
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

active() { # gives the window the focus once it is mapped, asking again while another takes it
    # (the tip of the day, which comes up as the program starts), and waits until it has it
    local _
    while :; do
        if window_shows "$1"; then
            xdotool windowactivate "$1" 2>/dev/null || true
            for _ in $(seq 1 20); do
                [[ $(xdotool getactivewindow 2>/dev/null) == "$1" ]] && return 0
                sleep 0.05
            done
        else
            sleep 0.1
        fi
        in_budget || break
    done
    echo "window $1 never active" >&2
    return 1
}

menu_shown() { # whether a menu of the program shows
    local w
    for w in $(searched --onlyvisible --pid "$pid"); do
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null |
            grep -q '= _NET_WM_WINDOW_TYPE_DROPDOWN_MENU' && return 0
    done
    return 1
}
