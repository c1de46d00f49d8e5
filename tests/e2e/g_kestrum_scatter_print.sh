#!/usr/bin/env bash
# Printing scattergrams through the hardcopy engine "ksmhe" of KSMBIN: each print starts it with
# the words "ksmhe -x -h <default hardcopy> -a <temporary algorithm>" and does not wait; an
# engine that writes 10 MB to its output finishes (nothing it writes is waited for); at exit the
# engines still running are stopped and no "scatter_" file is left in the private temporary
# directory.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkscpr.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
export KSMTMP="$work/tmp"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$KSMTMP"
fail() { echo "FAIL: $*" >&2; exit 1; }

# An installation whose program directory is our own, with a test "ksmhe": it logs its words and
# its process id, then either writes 10 MB to its output and notes that it finished, or sleeps
# as the same process; the sleeper that finds both sleepers' ids logged notes that.
source "$KESTRUM_SOURCE_DIR/tests/e2e/own_program.bash"
own_program_tree "$work/tree" ksmhe
cat >"$work/tree/bin/linux/ksmhe" <<SH
#!/bin/sh
echo "\$(basename "\$0") \$*" >>"$work/argv.txt"
if [ -f "$work/chatty" ]; then
    rm -f "$work/chatty"
    head -c 10485760 /dev/zero
    head -c 10485760 /dev/zero >&2
    echo done >"$work/chatty_done"
    exit 0
fi
echo \$\$ >>"$work/pids.txt"
[ "\$(wc -l <"$work/pids.txt")" -lt 2 ] || touch "$work/both_sleeping"
exec sleep 300
SH
chmod +x "$work/tree/bin/linux/ksmhe"
export KESTRUM="$work/tree"

/usr/bin/python3 - "$work" <<'PY'
import sys
import numpy as np
w = sys.argv[1]
np.arange(2 * 64 * 64, dtype=np.uint32).astype(np.uint8).tofile(f"{w}/two")
open(f"{w}/two.kss", "w").write(
    'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n'
    '\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n\t\tDatum\t= "RAW"\n'
    '\t\tProjection\t= "RAW"\n\t\tCoordinateType\t= RAW\n\tCoordinateSpace End\n'
    '\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n\t\tNrOfLines\t= 64\n'
    '\t\tNrOfCellsPerLine\t= 64\n\t\tNrOfBands\t= 2\n\tRasterInfo End\nDatasetHeader End\n')
PY

touch "$work/chatty"
"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
scatter-open $work/two.kss
scatter-cmd print_button
wait-file $work/chatty_done
scatter-cmd print_button
scatter-cmd print_button
wait-file $work/both_sleeping
exit
STEPS
[[ $(grep -c "^wait-file: there$" "$work/out.txt") == 2 ]] ||
    fail "the engine writing 10 MB did not finish, or the sleepers did not start: $(grep wait-file "$work/out.txt")"
[[ $(wc -l <"$work/argv.txt") == 3 ]] || fail "engines started: $(cat "$work/argv.txt")"
while read -r line; do
    [[ $line =~ ^ksmhe\ -x\ -h\ paintjet\ -a\ $XDG_RUNTIME_DIR/kestrum/scatter_alg[^/\ ]*\.alg$ ]] ||
        fail "words: $line"
done <"$work/argv.txt"
# Both sleepers were started before the exit and are gone now.
[[ $(wc -l <"$work/pids.txt") == 2 ]] || fail "sleepers: $(cat "$work/pids.txt")"
while read -r pid; do
    ! kill -0 "$pid" 2>/dev/null || fail "engine $pid still runs after the exit"
done <"$work/pids.txt"
left=$(find "$KSMTMP" "$XDG_RUNTIME_DIR" -name 'scatter_*')
[[ -z $left ]] || fail "files left: $left"
