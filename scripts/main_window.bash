# Sourced by the scripts that drive g_kestrum on an X display: main_window prints the window id
# of the program's main window once it shows (waiting up to a minute), and fails when none does.
# The splash window carries the program's title too: the main window is the normal one. active
# waits until a window has the focus; menu_shown tells whether a menu of the program $pid shows.
main_window() {
    local w
    for _ in $(seq 1 600); do
        for w in $(xdotool search --onlyvisible --name '^Kestrum$' 2>/dev/null); do
            if xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null |
                grep -q '= _NET_WM_WINDOW_TYPE_NORMAL$'; then
                echo "$w"
                return 0
            fi
        done
        sleep 0.1
    done
    return 1
}

active() { # waits until the window system gives the window the focus (a minute at most)
    for _ in $(seq 1 1200); do
        [[ $(xdotool getactivewindow 2>/dev/null) == "$1" ]] && return 0
        sleep 0.05
    done
    echo "window $1 never active" >&2
    return 1
}

menu_shown() { # whether a menu of the program shows
    local w
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null |
            grep -q '= _NET_WM_WINDOW_TYPE_DROPDOWN_MENU' && return 0
    done
    return 1
}
