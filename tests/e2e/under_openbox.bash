#!/usr/bin/env bash
# under_openbox.bash COMMAND...: runs the command under openbox on the X display of its session
# (own_xvfb.bash): the window manager is started, the command runs once the manager has taken the
# screen (or after a minute), then the manager is ended; the command's status is the script's.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/own_process.bash"
openbox >/dev/null 2>&1 &
wm=$!
own_process "$wm"
for _ in $(seq 1 1200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
done
"$@"
status=$?
signal_own TERM "$wm"
exit "$status"
