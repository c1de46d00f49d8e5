#!/usr/bin/env bash
# Batch Engine Job Control: a second job queued while one runs opens the window with a
# "Running" and a "Spooled" row, the last selected; cancelling the selected spooled row removes
# it and the list redraws; the window a refresh opens comes up over the open batch dialogs, which
# come to the front first; the Batch menu's entry opens the window with no job. The batch status
# window's stop button ends the child it watches with "Aborting..." once and does nothing while
# no child runs.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkjobs.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

printf '$i = 0\nloop:\n$i = $i + 1\nIF $i < 100000000 THEN GOTO loop\n' >"$work/slow.ksb"
printf 'EXIT 0\n' >"$work/quick.ksb"
out=$("$probe" 2>"$work/err.txt" <<STEPS
job-control
batch-queue "$work/slow.ksb"
batch-running
job-control
batch-queue "$work/quick.ksb"
job-control
press be_jobs_cancel
job-control
batch-cancel running
exit
STEPS
) || fail "probe: $(err_report "$work/err.txt")"
got=$(grep '^job-' <<<"$out")
want="job-control: closed 
job-control: closed 
job-control: open Batch Jobs
job-row: slow.ksb Running
job-row: quick.ksb Spooled selected
job-control: open Batch Jobs
job-row: slow.ksb Running selected"
[ "$got" = "$want" ] || fail "rows: $got"
grep -q "^batch: job 3 " <<<"$out" && fail "the cancelled job ran: $out"

# The window opened by a refresh comes up over the open batch dialogs, which come to the front
# first: the script editor, behind an image window, takes the focus before the job list.
out=$("$probe" 2>"$work/err.txt" <<STEPS
batch-wait
cb batch_gui_cb
window-at 0 0 400 300
idle
focus-log start
batch-queue "$work/slow.ksb"
batch-running
batch-queue "$work/quick.ksb"
job-control
focus-log print
batch-cancel running
batch-wait
exit
STEPS
) || fail "probe: $(err_report "$work/err.txt")"
grep -qx "focus-log: Batch Script Editor|Batch Jobs" <<<"$out" ||
    fail "batch dialogs to the front: $(grep '^focus-log' <<<"$out")"

out=$(printf 'cb batch_job_cb\njob-control\nexit\n' | "$probe" 2>"$work/err.txt") ||
    fail "probe: $(err_report "$work/err.txt")"
grep -qx "job-control: open Batch Jobs" <<<"$out" || fail "menu entry: $out"
out=$("$probe" 2>"$work/err.txt" <<STEPS
press progress_stop
status-watch 60
status-text
press progress_stop
status-text
press progress_stop
status-text
exit
STEPS
) || fail "probe: $(err_report "$work/err.txt")"
pid=$(sed -n 's/^status-child: //p' <<<"$out")
[ -n "$pid" ] && [ "$pid" -gt 0 ] || fail "no child: $out"
got=$(grep -A1 '^status: ' <<<"$out" | grep -v '^--$')
want='status: Kestrum Batch Status

status: Kestrum Batch Status
Aborting...\n
status: Kestrum Batch Status
Aborting...\n'
[ "$got" = "$want" ] || fail "status window: $got"
# The child has ended (gone, or a zombie of the ended probe's).
state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null || echo gone)
[ "$state" = gone ] || [ "$state" = Z ] || fail "the child still runs: $state"
echo ok
