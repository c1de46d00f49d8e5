#!/usr/bin/env bash
# Closing annotation on an algorithm over a UTM 55 raster: the palette's Close with nothing
# drawn takes the new layer out again, so the algorithm is written as before; with changes it
# asks, and Cancel leaves the state open; with two annotated windows it offers Close Current
# and Close All: Cancel leaves both, Close All leaves none.
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkaclo.XXXXXX")
trap 'rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

# 64 x 48 cells of 10 m from (500000, 6000000), UTM 55, our header and an ENVI twin, and the
# algorithm over it.
PYTHONPATH="$(dirname "$0")" /usr/bin/python3 - "$work" <<'PY'
import struct, sys
from annot_fixture import ramp_alg
w = sys.argv[1]
with open(f"{w}/ramp", "wb") as f:
    for y in range(48):
        f.write(struct.pack("<64f", *[3 * x + 0.25 * y for x in range(64)]))
open(f"{w}/ramp.hdr", "w").write(
    "ENVI\nsamples = 64\nlines = 48\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\n"
    "data type = 4\ninterleave = bsq\nbyte order = 0\n"
    "map info = {UTM, 1, 1, 500000, 6000000, 10, 10, 55, North, WGS-84}\n")
space = ('\tCoordinateSpace Begin\n\t\tDatum\t= "WGS84"\n\t\tProjection\t= "NUTM55"\n'
         '\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n')
open(f"{w}/ramp.kss", "w").write(
    'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n'
    '\tByteOrder\t= LSBFirst\n' + space + '\tRasterInfo Begin\n\t\tCellType\t= IEEE4ByteReal\n'
    '\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n\t\t\tYdimension\t= 10\n\t\tCellInfo End\n'
    '\t\tNrOfLines\t= 48\n\t\tNrOfCellsPerLine\t= 64\n\t\tRegistrationCoord Begin\n'
    '\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 6000000\n\t\tRegistrationCoord End\n'
    '\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n')
def alg(name, links=""):
    ramp_alg(w, name, space, links)
alg("ramp")
PY

after() { # the lines printed by the n-th step that starts with $1
    awk -v s="step: $1" -v n="${2:-1}" '
        index($0, "step: ") == 1 { on = (index($0, s) == 1) ? (++k == n) : 0; next }
        on' "$work/out.txt"
}
has() { grep -qxF -- "$2" <<<"$1" || fail "expected '$2' in:
$1"; }
run() {
    "$probe" >"$work/out.txt" 2>"$work/err.txt" || fail "probe: $(err_report "$work/err.txt")"
}
same() { cmp -s <(grep -v LastUpdated "$1") <(grep -v LastUpdated "$2"); }
question='question: The annotation system has updated the objects for this layer.\nDo you wish to select a file to save the changes into before exiting.'

run <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
alg-write $work/before.alg
annot-open
idle
annot-layers
annot-close
idle
annot-state
annot-layers
alg-write $work/after.alg
annot-open
idle
annot-objects add box 500100 5999900 500200 5999800
annot-close
answer cancel
annot-state
annot-close
answer no
annot-state
exit
STEPS
has "$(after annot-close 1)" "status: Annotation: Map Composition system closed"
has "$(after annot-state 1)" "annot: closed"
[[ $(after annot-layers 2) == "layer: 8 -|-|-|$work/ramp.kss current" ]] || fail "layer left: $(after annot-layers 2)"
same "$work/before.alg" "$work/after.alg" || fail "the written algorithm changed"
grep -qF "notice: ${question#question: }" <<<"$(after annot-close 2)" ||
    grep -qF "$question" <<<"$(after annot-close 2)" || fail "no save question: $(after annot-close 2)"
grep -q "^annot: kind 0 objects 1 modified 1 " <<<"$(after annot-state 2)" || fail "Cancel closed"
has "$(after "answer no")" "status: Annotation: Map Composition system closed"
has "$(after annot-state 3)" "annot: closed"

# Two annotated windows.
run <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open
idle
window-at 660 0 300 300
open $work/ramp.alg
idle
annot-open
idle
annot-close
answer Cancel
annot-state
annot-window 0
annot-state
annot-close
answer Close_All
annot-state
annot-window 1
annot-state
exit
STEPS
has "$(after annot-close 1)" "notice: Warning: The Annotation system is currently open on more than one window.\n\nYou can either shut it down on just the current window or shut it down on all windows.\n\nIf you shut it down on all windows all unsaved changes will be lost."
grep -q "^annot: kind 0 " <<<"$(after annot-state 1)" || fail "Cancel closed: $(after annot-state 1)"
grep -q "^annot: kind 0 " <<<"$(after annot-state 2)" || fail "Cancel closed: $(after annot-state 2)"
has "$(after annot-state 3)" "annot: closed"
has "$(after annot-state 4)" "annot: closed"
echo "PASS"
