#!/usr/bin/env bash
# File > Open of a dataset holds the header it read for the batch script "Openany.ksb" that shows
# the file. When that script's job is cancelled while it waits behind another job, the hold ends
# with it: the next open of the same file reads its header from the file again (every header read
# is counted through the core library's read hook, the header_reads library preloaded into the
# main program's probe). Ending the parser thread drops a waiting open the same way.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
source "$(dirname "$0")/work_folder.bash"
work_folder gkopencancel
export QT_QPA_PLATFORM=offscreen
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -f $KESTRUM_TEST_BIN/header_reads.so ]] || fail "no header_reads.so in $KESTRUM_TEST_BIN"

head -c 8192 /dev/zero >"$work/ramp"
cat >"$work/ramp.kss" <<'HEADER'
DatasetHeader Begin
	Version	= "7.1"
	DataSetType	= KSStorage
	DataType	= Raster
	ByteOrder	= LSBFirst
	CoordinateSpace Begin
		Datum	= "RAW"
		Projection	= "RAW"
		CoordinateType	= RAW
	CoordinateSpace End
	RasterInfo Begin
		CellType	= Unsigned8BitInteger
		NrOfLines	= 64
		NrOfCellsPerLine	= 128
		NrOfBands	= 1
	RasterInfo End
DatasetHeader End
HEADER
# A job that runs until it is cancelled: the opens wait behind it.
printf 'again:\n$i = 1\nGOTO again\n' >"$work/loop.ksb"

reads() { grep -c '/ramp\.kss$' "$work/reads.txt" || true; }
# (Named by the library path: a preloaded library's own path cannot hold a space.)
timeout 600 env LD_PRELOAD=header_reads.so LD_LIBRARY_PATH="$KESTRUM_TEST_BIN" KESTRUM_HEADER_READS="$work/reads.txt" \
    "$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 320 256
batch-queue "$work/loop.ksb"
batch-running
# open
open $work/ramp.kss
jobs
# cancel
batch-cancel last
jobs
# again
open $work/ramp.kss
jobs
exit
STEPS
out="$work/out.txt"
part() { awk -v p="step: # $1" '$0 == p {on = 1; next} /^step: # / {on = 0} on' "$out"; }
part open | grep -q '^job [0-9]* Openany\.ksb Spooled$' || fail "open: $(part open)"
part cancel | grep -q 'Openany' && fail "cancel: the open's job stays: $(part cancel)"
part again | grep -q '^job [0-9]* Openany\.ksb Spooled$' || fail "again: $(part again)"
# One read for each open: the cancelled open's hold did not outlive its job.
[[ $(reads) == 2 ]] || fail "ramp.kss's header is read $(reads) times by two opens"
echo OK
