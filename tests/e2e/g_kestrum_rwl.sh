#!/usr/bin/env bash
# Read/write links against a link program written from the wire table alone (rwl_peer.py),
# started from the test installation's KSMBIN as the layer's EditProgram: the published pipe is
# private; after CONNECT the program receives the window id, its file (absolute), coordinate
# space, extents (the window's corners and size) and colour; QUERY_STATUS is answered,
# INVALIDATE_RECT brings DRAW_RECT with the same numbers, a BATCH_STRING runs, DISCONNECT stops
# the link and the program is reaped. A CONNECT naming a regular file is refused and the file
# left as it was; a frame of length 4 stops the link and the main program goes on; a layer
# without EditProgram, one whose EditProgram the installation does not declare, and a second link
# on a layer, are refused with their texts.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkrwl.XXXXXX")
trap 'rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

# A test installation whose KSMBIN holds the link program, which its dynamic-link menu declares
# as an edit program, and a second copy that nothing declares.
mkdir -p "$work/tree/bin/linux"
for d in "$KESTRUM"/*; do
    [[ $(basename "$d") == bin || $(basename "$d") == config ]] || ln -s "$d" "$work/tree/"
done
cp -r "$KESTRUM/config" "$work/tree/config"
echo '"Notes" "Read/write link" ksmps_ksvec TRUECOLOUR ".ksv" ksminit_kss EDIT rwl_peer' \
    >>"$work/tree/config/dynamiclinks.ksm"
for d in "$KESTRUM"/bin/*; do [[ $(basename "$d") == linux ]] || ln -s "$d" "$work/tree/bin/"; done
for f in "$KESTRUM"/bin/linux/*; do ln -s "$f" "$work/tree/bin/linux/"; done
install -m 755 "$KESTRUM_SOURCE_DIR/tests/e2e/rwl_peer.py" "$work/tree/bin/linux/rwl_peer"
install -m 755 "$KESTRUM_SOURCE_DIR/tests/e2e/rwl_peer.py" "$work/tree/bin/linux/rwl_undeclared"
export KESTRUM="$work/tree"

# 64 x 48 cells of 10 m from (500000, 6000000), UTM 55, with a vector link layer over it.
/usr/bin/python3 - "$work" <<'PY'
import struct, sys
w = sys.argv[1]
with open(f"{w}/ramp", "wb") as f:
    for y in range(48):
        f.write(struct.pack("<64f", *[3 * x + 0.25 * y for x in range(64)]))
space = ('\tCoordinateSpace Begin\n\t\tDatum\t= "WGS84"\n\t\tProjection\t= "NUTM55"\n'
         '\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n')
open(f"{w}/ramp.kss", "w").write(
    'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n'
    '\tByteOrder\t= LSBFirst\n' + space + '\tRasterInfo Begin\n\t\tCellType\t= IEEE4ByteReal\n'
    '\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n\t\t\tYdimension\t= 10\n\t\tCellInfo End\n'
    '\t\tNrOfLines\t= 48\n\t\tNrOfCellsPerLine\t= 64\n\t\tRegistrationCoord Begin\n'
    '\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 6000000\n\t\tRegistrationCoord End\n'
    '\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n')
open(f"{w}/notes", "w").close()
open(f"{w}/notes.ksv", "w").write(
    'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tName\t= "notes.ksv"\n\tDataSetType\t= None\n'
    '\tDataType\t= Vector\n\tByteOrder\t= LSBFirst\n' + space + '\tVectorInfo Begin\n'
    '\t\tType\t= KSVEC\n\t\tFileFormat\t= ASCII\n\t\tExtents Begin\n\t\t\tTopLeftCorner Begin\n'
    '\t\t\t\tEastings\t= 500000\n\t\t\t\tNorthings\t= 6000000\n\t\t\tTopLeftCorner End\n'
    '\t\t\tBottomRightCorner Begin\n\t\t\t\tEastings\t= 500640\n\t\t\t\tNorthings\t= 5999520\n'
    '\t\t\tBottomRightCorner End\n\t\tExtents End\n\tVectorInfo End\nDatasetHeader End\n')
def link(edit):
    return ('\t\tStream Begin\n\t\t\tType\t= DynamicLink\n\t\t\tDescription\t= "Notes"\n'
            '\t\t\tDataset\t= "notes.ksv"\n\t\t\tFilterProgramName\t= "ksmps_ksvec"\n'
            '\t\t\tLinkType\t= Monocolour\n\t\t\tFileExtent\t= ".ksv"\n%s'
            '\t\t\tRGBcolour Begin\n\t\t\t\tRed\t= 65535\n\t\t\t\tGreen\t= 0\n'
            '\t\t\t\tBlue\t= 32768\n\t\t\tRGBcolour End\n\t\tStream End\n') % (
                '\t\t\tEditProgram\t= "%s"\n' % edit if edit else '')
for name, edit in (("links", "rwl_peer"), ("noedit", None), ("undeclared", "rwl_undeclared")):
    open(f"{w}/{name}.alg", "w").write(
        'Algorithm Begin\n\tVersion\t= "7.1"\n\tName\t= "ramp"\n' + space +
        '\tTopLeftCorner Begin\n\t\tEastings\t= 500000\n\t\tNorthings\t= 6000000\n'
        '\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tEastings\t= 500640\n'
        '\t\tNorthings\t= 5999520\n\tBottomRightCorner End\n\tOutputWidth\t= 640\n'
        '\tSurface Begin\n\t\tName\t= "ramp"\n\t\tColorMode\t= PSEUDO\n\t\tStream Begin\n'
        '\t\t\tType\t= Pseudo\n\t\t\tDataset\t= "ramp.kss"\n\t\t\tStreamInput Begin\n'
        '\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n\t\t\tFormula Begin\n'
        '\t\t\t\tFormula\t= "I1"\n\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n'
        '\t\t\t\t\tBandNumber\t= 1\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n'
        '\t\tStream End\n' + link(edit) + '\tSurface End\nAlgorithm End\n')
PY

after() { # the lines printed by the n-th step that starts with $1
    awk -v s="step: $1" -v n="${2:-1}" '
        index($0, "step: ") == 1 { on = (index($0, s) == 1) ? (++k == n) : 0; next }
        on' "$work/out.txt"
}
has() { grep -qF -- "$2" <<<"$1" || fail "expected '$2' in:
$1"; }
run() {
    "$probe" >"$work/out.txt" 2>"$work/err.txt" || fail "probe: $(err_report "$work/err.txt")"
}

# 1. The conversation.
: >"$work/marker"
export RWL_PEER_LOG="$work/talk.log" RWL_PEER_MODE=talk RWL_PEER_MARKER="$work/marker"
export RWL_PEER_BATCH="DELETE \"$work/marker\""
run <<STEPS
window-at 0 0 640 480
open $work/links.alg
idle
rwl-start 2
getenv RWL_INFO
rwl-start 2
rwl-wait 60
zombies
exit
STEPS
log=$(cat "$work/talk.log")
has "$log" "main pipe: fifo 600 dir 700"
has "$(after "rwl-start 2" 1)" "rwl-start: running"
has "$(after "rwl-start 2" 2)" "notice: There is already a read/write dynamic link running on this layer."
has "$(after rwl-wait)" "rwl-wait: stopped"
[[ $(after zombies) == "zombies: 0" ]] || fail "link program not reaped: $(after zombies)"
[[ $(after getenv) == "env: RWL_INFO $work"* || $(after getenv) == "env: RWL_INFO /"* ]] ||
    fail "RWL_INFO: $(after getenv)"
has "$log" "marker: gone"
has "$log" "done"
[[ -e $work/marker ]] && fail "the batch string did not run"
# The first five events after CONNECT, in order, with their wire lengths.
/usr/bin/python3 - "$work" "$(after rwl-wait)" <<'PY'
import re, sys
w, state = sys.argv[1], sys.argv[2]
events = [l for l in open(f"{w}/talk.log").read().splitlines() if l.startswith("event ")]
def fail(m):
    sys.exit("FAIL: %s\n%s" % (m, "\n".join(events)))
kinds = [int(e.split()[1]) for e in events[:5]]
if kinds != [1, 6, 2, 8, 7]:
    fail("first five %s" % kinds)
display = __import__("os").environ.get("DISPLAY", "")
units = re.search(r"units (\S+)", events[2]).group(1)
want_len = {1: 29 + len(display), 6: 17 + len(f"{w}/notes.ksv"),
            2: 55 + len("WGS84") + len("NUTM55") + len(units), 8: 64, 7: 32}
for e in events[:5]:
    k, n = int(e.split()[1]), int(e.split()[3])
    if n != want_len[k]:
        fail("length of %d: %d, wanted %d" % (k, n, want_len[k]))
if "file %s/notes.ksv" % w not in events[1]:
    fail("file: " + events[1])
if "type 2 rotation 0.0 datum WGS84 projection NUTM55 units" not in events[2]:
    fail("cspace: " + events[2])
if "rgb 1.0 0.0 0.5000076295109483" not in events[4]:
    fail("colour: " + events[4])
# The extents: the window's displayed corners and size.
m = re.search(r"extents (\S+) (\S+) (\S+) (\S+) size (\d+) (\d+)", events[3])
got = [float(v) for v in m.groups()[:4]] + [int(v) for v in m.groups()[4:]]
want = re.search(r"^extents: (\S+) (\S+) (\S+) (\S+) size (\d+) (\d+)", state, re.M)
want = [float(v) for v in want.groups()[:4]] + [int(v) for v in want.groups()[4:]]
if any(abs(a - b) > 1e-6 for a, b in zip(got, want)) or got[4:] != want[4:] or got[4] <= 0:
    fail("extents %s, window %s" % (got, want))
rest = events[5:]
if not any(e == "event 21 length 12 id 7" for e in rest):
    fail("no STATUS 7")
if not any(e == "event 4 length 24 rect 5 10 30 20" for e in rest):
    fail("no DRAW_RECT 5 10 30 20")
PY

# 2. A CONNECT naming a regular file: refused, the file unchanged.
printf 'keep me\n' >"$work/regular"
export RWL_PEER_LOG="$work/regular.log" RWL_PEER_MODE=regular RWL_PEER_FILE="$work/regular"
run <<STEPS
window-at 0 0 640 480
open $work/links.alg
idle
rwl-start 2
rwl-wait 30
exit
STEPS
has "$(after rwl-wait)" "notice: Error receiving event: open of rwl read fifo failed: '$work/regular'"
has "$(after rwl-wait)" "rwl-wait: stopped"
[[ $(cat "$work/regular") == "keep me" ]] || fail "the regular file changed"

# 3. A frame of length 4: the link stops, the main program goes on; no EditProgram.
export RWL_PEER_LOG="$work/short.log" RWL_PEER_MODE=short
run <<STEPS
window-at 0 0 640 480
open $work/links.alg
idle
rwl-start 2
rwl-wait 30
rwl-start 2
rwl-wait 30
getenv HOME
exit
STEPS
has "$(after rwl-wait 1)" "notice: Error receiving event: Error reading event: a length of 4 bytes"
has "$(after rwl-wait 1)" "rwl-wait: stopped"
# The layer is free again: a new link starts on it.
has "$(after "rwl-start 2" 2)" "rwl-start: running"
has "$(after getenv)" "env: HOME"
run <<STEPS
window-at 0 0 640 480
open $work/noedit.alg
idle
rwl-start 2
exit
STEPS
has "$(after "rwl-start 2")" "notice: EditProgram is NULL, unable to execute it."
has "$(after "rwl-start 2")" "rwl-start: none"

# 4. An EditProgram of KSMBIN that the installation does not declare: refused, never started,
# and the link set up for it gone.
export RWL_PEER_LOG="$work/undeclared.log" RWL_PEER_MODE=talk
run <<STEPS
window-at 0 0 640 480
open $work/undeclared.alg
idle
rwl-start 2
rwl-wait 5
exit
STEPS
has "$(after "rwl-start 2")" "notice: problem running dynamic link edit prog:Program \"rwl_undeclared\" refused"
has "$(after "rwl-start 2")" "rwl-start: none"
[[ -e $work/undeclared.log ]] && fail "the undeclared edit program ran: $(cat "$work/undeclared.log")"
echo "g_kestrum_rwl: ok"
