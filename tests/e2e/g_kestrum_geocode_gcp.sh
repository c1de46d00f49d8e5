#!/usr/bin/env bash
# The GCP text files of the geocoding wizard's input, through the main program's probe: a
# hand-written file read and saved, that file read into a fresh input and saved again gives the
# same bytes (the header on disk holds no points), and the hand-written file read twice holds twice the points.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkgeog.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"
export PYTHONPATH="$KESTRUM_SOURCE_DIR/tests/e2e"
/usr/bin/python3 -c "
from geocode_data import dataset
for n in ('a', 'c'):
    dataset('$work', n, 20, 20)
"
printf '%s\n' '# GCPs typed by hand' '' \
    '   "Name with \"quote\" and \\ back"  Yes  No  10 20 500000.5 6000000.25 12.5' \
    '""  yes YES  1 2 3 4 5   # the point gets no name' '"unclosed 7 8 9' 'P7 100 200 300' \
    '	P1 1 2 3 4' '100 200' 'Nothing 1 2 3 4 5' '   # only a comment' >hand.gcp
{
    echo "cb geocode_tool_cb"
    echo "press geocode_input_file"
    echo "chooser-ok $work/a.kss"
    echo "gcp-read $work/hand.gcp"
    echo "gcp-save $work/first.gcp"
    echo "press geocode_input_file"
    echo "chooser-ok $work/a.kss"
    echo "gcp-read $work/first.gcp"
    echo "gcp-save $work/second.gcp"
    echo "press geocode_input_file"
    echo "chooser-ok $work/c.kss"
    echo "gcp-read $work/hand.gcp"
    echo "gcp-read $work/hand.gcp"
    echo "gcp-save $work/twice.gcp"
} | "$probe" >out.txt 2>err.txt || fail "probe: $(err_report err.txt)"
[[ $(grep -c '^notice: GCPs and the RMS error report have been saved to' out.txt) == 3 ]] || fail "notices: $(grep '^notice' out.txt)"
[[ $(grep -c '^gcp-.*: 1$' out.txt) == 7 ]] || fail "every read and save: $(grep '^gcp-' out.txt)"
grep -q '^# Total number of GCPs: 6$' first.gcp || fail "six points read: $(grep Total first.gcp)"
cmp first.gcp second.gcp || fail "read back and saved again differs"
grep -q '^# Total number of GCPs: 12$' twice.gcp || fail "twice: $(grep Total twice.gcp)"
echo ok
