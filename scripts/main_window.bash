# Sourced by the scripts that drive g_kestrum on an X display: main_window prints the window id
# of the program's main window once it shows (waiting up to a minute), and fails when none does.
# The splash window carries the program's title too: the main window is the normal one.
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
