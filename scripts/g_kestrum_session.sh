#!/usr/bin/env bash
# Starts g_kestrum on the current X display, opens an algorithm into a new image window by
# File > Open (typed with xdotool) and waits until the window is drawn ("*** 1 : <name> ***"
# without "BUSY:" for two seconds). With a picture file it then writes the window's picture there
# (xwd, netpbm) and ends the program by a kill request; without one it leaves the program to the
# user.
#
# usage: g_kestrum_session.sh <program> <algorithm> [picture.png]
set -euo pipefail
prog=$1 alg=$2 picture=${3:-}
name=$(basename "$alg")
source "$(dirname "${BASH_SOURCE[0]}")/own_process.bash"
QT_QPA_PLATFORM=xcb "$prog" -g &
pid=$!
own_process "$pid"
source "$(dirname "${BASH_SOURCE[0]}")/main_window.bash"
main=$(main_window) || main=
[[ -n $main ]] || { echo "g_kestrum showed no main window" >&2; signal_own TERM "$pid"; exit 1; }
xdotool windowactivate --sync "$main" 2>/dev/null || true
active "$main" || { signal_own TERM "$pid"; exit 1; }
# The File menu, its key pressed again over the main window while no menu shows (a key the
# program was not yet ready for is lost, and the tip of the day may have taken the focus).
menu=
for _ in $(seq 1 20); do
    xdotool windowactivate --sync "$main" 2>/dev/null || true
    xdotool key alt+f
    for _ in $(seq 1 60); do
        menu_shown && { menu=1; break 2; }
        sleep 0.05
    done
done
[[ -n $menu ]] || { echo "g_kestrum showed no File menu" >&2; signal_own TERM "$pid"; exit 1; }
sleep 0.2
xdotool key Return
# (A search walks the window tree: a window that goes away meanwhile fails that search only.)
chooser=
for _ in $(seq 1 600); do
    chooser=$(searched --onlyvisible --name '^Open$' | head -1 || true)
    [[ -n $chooser ]] && break
    sleep 0.1
done
[[ -n $chooser ]] || { echo "g_kestrum showed no Open chooser" >&2; signal_own TERM "$pid"; exit 1; }
active "$chooser" || { signal_own TERM "$pid"; exit 1; }
sleep 0.5
xdotool key Tab Tab # from the directory field to the name field
xdotool type --delay 20 "$alg"
xdotool key Return
title="^\\*\\*\\* 1 : ${name//./\\.} \\*\\*\\*$"
win= quiet=0
for _ in $(seq 1 1200); do
    w=$(searched --name "$title" | head -1 || true)
    if [[ -n $w ]]; then win=$w; quiet=$((quiet + 1)); else quiet=0; fi
    ((quiet >= 20)) && break
    sleep 0.1
done
((quiet >= 20)) || { echo "no window titled *** 1 : $name ***" >&2; signal_own TERM "$pid"; exit 1; }
[[ -n $picture ]] || exit 0
sleep 1
xwd -silent -id "$win" | xwdtopnm 2>/dev/null | pnmtopng >"$picture"
signal_own TERM "$pid"
wait "$pid"
