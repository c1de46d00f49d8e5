# Sourced by the scripts that drive g_kestrum on an X display, beside scripts/main_window.bash:
# start_main_window starts the program $prog and waits for its main window to have the focus,
# focus gives a window the focus, window waits for a window by its name and gone until none
# shows, move moves a window, menu opens a menu of the main window ($main) by its key, popups
# lists the program's pop-up windows, from_menu waits for the window that a menu item opens,
# choose types a name into a file chooser that one opens (typed_keys giving the name's letters
# keys first), shot reads a window's steady picture, notices lists the program's notices,
# new_notice waits for a new one and answer answers one, notice_like draws the picture of a
# notice that shows a given text and geometry gives a window's place and size.
# A script that defines screen has the whole screen saved by it when one of them fails. Each
# waits for the state it needs as long as the run's budget allows (in_budget,
# scripts/main_window.bash, which this file sources).
source "$KESTRUM_SOURCE_DIR/scripts/main_window.bash"

failed_screen() {
    if declare -F screen >/dev/null; then screen; fi
}

start_main_window() { # sets $pid, the program stopped when the script ends, and $main
    QT_QPA_PLATFORM=xcb "$prog" -g &
    pid=$!
    own_process "$pid"
    trap 'signal_own TERM "$pid"' EXIT
    main=$(main_window) || main=
    [[ -n $main ]] || { echo "no main window" >&2; exit 1; }
    focus "$main"
}

focus() { # gives the window the focus (active), the screen saved when it never gets it
    active "$1" || { failed_screen; return 1; }
}

window() { # the first visible window whose name matches, waited for
    local id=
    while :; do
        id=$(searched --onlyvisible --name "$1" | head -1 || true)
        [[ -n $id ]] && { echo "$id"; return 0; }
        in_budget || break
        sleep 0.1
    done
    echo "no window '$1'" >&2
    failed_screen
    return 1
}

menu() { # opens a menu of the main window by its key, again over the main window while no menu
    # shows (a window that came up meanwhile, as the tip of the day, may have taken the focus;
    # from the second try on, the focus is taken away and given back first); each try waits twice
    # as long as the one before, so that a menu slower to come up than a try on a loaded machine
    # is not closed again by the next key
    local looks=60 tries=0
    while :; do
        if ((tries++ > 0)); then refocus "$main"; fi
        xdotool windowactivate --sync "$main" 2>/dev/null || true
        xdotool key "$1"
        for _ in $(seq 1 "$looks"); do
            menu_shown && { sleep 0.2; return 0; }
            sleep 0.05
        done
        ((looks < 960)) && looks=$((looks * 2))
        in_budget || break
    done
    echo "no menu for $1" >&2
    return 1
}

popups() { # the program's ($pid) visible pop-up windows, menus and option lists: not managed
    # by the window manager, and not tooltips
    local id
    for id in $(searched --onlyvisible --pid "$pid" || true); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' || continue
        xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q '_TOOLTIP' && continue
        echo "$id"
    done
    return 0
}

shot() { # $1 the window, $2 the picture file, $3 a picture it must differ from (or none): the
    # window's picture once two dumps a third of a second apart agree
    local last= now watched=
    # (A program ($pid) that runs as the wait begins and then ends shows nothing more: its error
    # output tells why. One that had ended before, as a notice of another program is pictured, is
    # not waited on.)
    if [[ -n ${pid:-} && -n ${own_process_starts[$pid]:-} ]] && own_running "$pid"; then
        watched=$pid
    fi
    while :; do
        # (A dump that fails, of a window the toolkit has just made again, is taken again.)
        xwd -silent -id "$1" 2>/dev/null | xwdtopnm 2>/dev/null | pnmdepth 255 >"$2.new" 2>/dev/null ||
            : >"$2.new"
        now=$(sha256sum <"$2.new")
        if [[ -s $2.new && $now == "$last" ]] && { [[ -z ${3:-} ]] || ! cmp -s "$2.new" "$3"; }; then
            mv "$2.new" "$2"
            return 0
        fi
        last=$now
        in_budget || break
        if [[ -n $watched ]] && ! own_running "$watched"; then
            echo "the program ended" >&2
            break
        fi
        sleep 0.33
    done
    echo "no steady picture for $2" >&2
    failed_screen
    return 1
}

move() { # moves the window $1 to ($2, $3): asked again while it does not move (a move asked before
    # the window manager has placed the window is undone by its placing), each wait bounded, as
    # xdotool's own wait never ends for a move that does not happen
    local _
    for _ in 1 2 3 4 5; do
        timeout 5 xdotool windowmove --sync "$1" "$2" "$3" 2>/dev/null && return 0
        in_budget || break
    done
    xdotool windowmove "$1" "$2" "$3" 2>/dev/null || true
}

gone() { # waits until no visible window's name matches
    while :; do
        [[ -z $(searched --onlyvisible --name "$1" || true) ]] && return 0
        in_budget || break
        sleep 0.1
    done
    echo "window '$1' stays" >&2
    failed_screen
    return 1
}
close_by_keys() { # closes the window $1 by the window manager's Alt+F4 and waits until the name
    # $2 goes; asked again, with the focus taken away and given back, while the window stays (a
    # key pressed as the focus moves on a loaded machine may reach no window), each wait bounded
    local _
    while :; do
        refocus "$1"
        xdotool key alt+F4
        for _ in $(seq 1 50); do
            [[ -z $(searched --onlyvisible --name "$2" || true) ]] && return 0
            sleep 0.2
        done
        in_budget || break
    done
    echo "window '$2' stays" >&2
    failed_screen
    return 1
}
from_menu() { # the window titled $3 that the item of letter $2 of the main window's ($main)
    # menu $1 opens, given the focus: the menu opened (menu), its letter pressed and the window
    # waited for, each try twice as long as the one before (a window slow to come up on a loaded
    # machine is not asked for again at once). A menu left open (the letter reached none) is closed
    # before the next try by Escape, which is pressed only while a menu shows: the main window takes
    # it as its close, and asks whether to exit.
    local id= looks=50
    while :; do
        menu "$1" || break
        xdotool key "$2"
        for _ in $(seq 1 "$looks"); do
            id=$(searched --onlyvisible --name "$3" | head -1 || true)
            [[ -n $id ]] && break 2
            sleep 0.1
        done
        while [[ -n $(popups) ]] && in_budget; do
            xdotool key Escape
            sleep 0.3
        done
        ((looks < 800)) && looks=$((looks * 2))
        in_budget || break
    done
    [[ -n $id ]] || { echo "no window '$3' from $1 $2" >&2; failed_screen; return 1; }
    active "$id" || return 1
    echo "$id"
}

choose() { # a file chooser from a menu of the main window: $1 the menu key, $2 the item's
    # letter, $3 the chooser's title (as from_menu takes them), $4 the name typed
    echo "step: $1 $2 $4" >&2
    from_menu "$1" "$2" "$3" >/dev/null || return 1
    sleep 0.5
    # The one chooser dialog first opens in its directory field, later where it was left: in
    # the name field.
    if [[ -z ${chosen:-} ]]; then xdotool key Tab Tab; fi
    chosen=1
    xdotool key ctrl+a
    typed_keys "$4"
    xdotool type --delay 20 "$4"
    xdotool key Return
}

typed_keys() { # gives each letter of $1 outside ASCII a key of its own on the display before it
    # is typed: xdotool types a letter that no key gives by giving a spare key that letter and
    # taking it back at once, and a program that reads the press after the key was taken back
    # (any program on a busy machine) sees another letter or none
    local letters letter point keysym
    letters=$(printf '%s' "$1" | LC_ALL=C.UTF-8 grep -o '[^ -~]' | LC_ALL=C.UTF-8 sort -u || true)
    [[ -n $letters ]] || return 0
    local -a spare
    mapfile -t spare < <(xmodmap -pke | awk 'NF == 3 && $2 > 8 { print $2 }' | sort -rn)
    while read -r letter; do
        point=$(LC_ALL=C.UTF-8 bash -c 'printf "%d" "'"'"'$1"' _ "$letter")
        # The key symbol of a letter: its code point up to 0xff, above it with 0x1000000 added.
        keysym=$(printf '0x%04x' $((point < 0x100 ? point : point + 0x1000000)))
        # A letter that a key gives already (one given by an earlier name) takes no other.
        xmodmap -pk | grep -q "[[:space:]]$keysym (" && continue
        ((${#spare[@]} > 0)) || { echo "no spare key for $letter" >&2; return 1; }
        xmodmap -e "keycode ${spare[0]} = $(printf 'U%04X' "$point") $(printf 'U%04X' "$point")"
        spare=("${spare[@]:1}")
    done <<<"$letters"
}

notices() { # the program's ($pid) notices that show, sorted: dialog windows with its title
    local id
    for id in $(searched --onlyvisible --pid "$pid" || true); do
        [[ $(xdotool getwindowname "$id" 2>/dev/null) == Kestrum ]] || continue
        xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q '_TYPE_DIALOG' && echo "$id"
    done | sort
}

new_notice() { # waits for a notice that is not among $1 (what notices listed before) and
    # prints it
    local id
    while :; do
        id=$(comm -13 <(echo "$1") <(notices) | head -1)
        [[ -n $id ]] && { echo "$id"; return 0; }
        in_budget || break
        sleep 0.1
    done
    echo "no new notice" >&2
    failed_screen
    return 1
}

answer() { # answers the notice $1 (of any program) with the key $2, again while it shows: a key
    # pressed as the focus moves on a loaded machine may reach no window; each wait for the notice
    # to go is bounded, and what is waited on is the notice's own window
    local _
    while :; do
        xdotool windowactivate --sync "$1" 2>/dev/null || true
        xdotool key "$2"
        for _ in $(seq 1 50); do
            window_shows "$1" || return 0
            sleep 0.1
        done
        in_budget || break
    done
    echo "the notice $1 stays" >&2
    failed_screen
    return 1
}

notice_like() { # $1 warning or question, $2 a text ("\n" a line feed), $3 a picture file: the
    # picture of the notice of that kind and text as the GUI glue draws it (by its probe, which
    # ends when its input closes)
    local id= probe out in fd
    out=$(mktemp "$3.XXXXXX")
    in="$out.in"
    mkfifo "$in"
    QT_QPA_PLATFORM=xcb "$KESTRUM_TEST_BIN/ksmguig_probe" serve-notice "$1" "$2" <"$in" \
        >"$out" 2>&1 &
    probe=$!
    exec {fd}>"$in"
    while :; do
        id=$(awk '/^ready/ { print $2; exit }' "$out")
        [[ -n $id ]] && break
        in_budget || break
        sleep 0.1
    done
    [[ -n $id ]] && shot "$id" "$3" || echo "the probe showed no notice: $(cat "$out")" >&2
    exec {fd}>&-
    wait "$probe" 2>/dev/null || true
    rm -f "$out" "$in"
    [[ -n $id ]]
}

geometry() { # x y w h of a window's inside on the screen
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}
