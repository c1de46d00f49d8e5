#!/usr/bin/env bash
# The annotation editor's object-set services in a window of 96 dots per inch over a UTM 55
# raster: deleting the first and third of five objects and "Undo Last Delete" puts them back at
# their places in the object list and the drawing order, selected; a 12-point text becomes a
# vertical text 16 window cells high and back a 12-point text; a box is promoted to a map box
# once; the palette's status names the tool under the pointer for the editor's kind; the load
# thread's events reach the GUI thread; a cleared canvas is painted whole; a vector file 200
# algorithm widths away is refused with the extents warning while one a width away loads.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkaobj.XXXXXX")
trap 'rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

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
open(f"{w}/ramp.alg", "w").write(
    'Algorithm Begin\n\tVersion\t= "7.1"\n\tName\t= "ramp"\n' + space +
    '\tTopLeftCorner Begin\n\t\tEastings\t= 500000\n\t\tNorthings\t= 6000000\n'
    '\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tEastings\t= 500640\n'
    '\t\tNorthings\t= 5999520\n\tBottomRightCorner End\n\tOutputWidth\t= 640\n'
    '\tSurface Begin\n\t\tName\t= "ramp"\n\t\tColorMode\t= PSEUDO\n\t\tStream Begin\n'
    '\t\t\tType\t= Pseudo\n\t\t\tDataset\t= "ramp.kss"\n\t\t\tStreamInput Begin\n'
    '\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n\t\t\tFormula Begin\n'
    '\t\t\t\tFormula\t= "I1"\n\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n'
    '\t\t\t\t\tBandNumber\t= 1\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n'
    '\t\tStream End\n\tSurface End\nAlgorithm End\n')
# Vector files whose header extents lie `widths` algorithm widths (640 m) east of the algorithm,
# each holding one line there.
def vector(name, widths):
    x = 500000 + widths * 640
    open(f"{w}/{name}", "w").write(
        "poly(v,2,[%d,5999900,%d,5999800],0,1,0,0,0,0,-1,-1,-1,0).\n" % (x + 100, x + 200))
    open(f"{w}/{name}.ksv", "w").write(
        'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= None\n'
        '\tDataType\t= Vector\n\tByteOrder\t= LSBFirst\n' + space + '\tVectorInfo Begin\n'
        '\t\tType\t= KSVEC\n\t\tFileFormat\t= ASCII\n\t\tExtents Begin\n'
        '\t\t\tTopLeftCorner Begin\n\t\t\t\tEastings\t= %d\n\t\t\t\tNorthings\t= 6000000\n'
        '\t\t\tTopLeftCorner End\n\t\t\tBottomRightCorner Begin\n\t\t\t\tEastings\t= %d\n'
        '\t\t\t\tNorthings\t= 5999520\n\t\t\tBottomRightCorner End\n\t\tExtents End\n'
        '\tVectorInfo End\nDatasetHeader End\n' % (x, x + 640))
vector("far", 200)
vector("near", 1)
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
start="window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open vector
idle"

# Five boxes a, b, c, d, e; the first and the third deleted, then "Undo Last Delete".
run <<STEPS
$start
annot-objects add box 500010 5999990 500050 5999950
annot-objects add box 500110 5999990 500150 5999950
annot-objects add box 500210 5999990 500250 5999950
annot-objects add box 500310 5999990 500350 5999950
annot-objects add box 500410 5999990 500450 5999950
annot-dump
annot-objects
annot-select 0 2
annot-palette change 0
annot-state
objset-undo
annot-dump
annot-palette change 2
annot-dump
annot-objects
objset-undo
annot-state
exit
STEPS
before=$(after annot-dump 1)
[[ $(wc -l <<<"$before") == 5 ]] || fail "five: $before"
has "$(after "annot-palette change 0")" "status: Annotation: Deleted 2 objects"
s=$(after annot-state 1)
grep -q "^annot: kind 0 objects 3 .* selected 0 undo 2 " <<<"$s" || fail "deleted: $s"
# Each copy keeps its place at the moment it was deleted.
grep -q "^undo: [01] type 1 position [01]$" <<<"$s" || fail "positions: $s"
has "$(after objset-undo 1)" "undo: count 2 capacity 2"
[[ $(after annot-dump 2) == "$(sed -n '2p;4p;5p' <<<"$before")" ]] || fail "left: $(after annot-dump 2)"
[[ $(after annot-dump 3) == "$before" ]] || fail "list order: $(after annot-dump 3)"
# The drawing order: the canvas objects as they were, the restored two selected.
strip() { sed 's/ selected$//' <<<"$1"; }
objects=$(after annot-objects 7 | grep '^object:')
[[ $(wc -l <<<"$objects") == 5 &&
   $(strip "$objects") == "$(strip "$(after annot-objects 6 | grep '^object:')")" ]] ||
    fail "drawing order: $objects"
[[ $(grep ' selected$' <<<"$objects" | cut -d' ' -f2 | tr '\n' ' ') == "0 2 " ]] ||
    fail "selected: $objects"
has "$(after objset-undo 2)" "undo: count 0 capacity 0"
grep -q "^annot: kind 0 objects 5 modified 1 .* selected 2 undo 0 " <<<"$(after annot-state 2)" ||
    fail "restored: $(after annot-state 2)"

# A 12-point text at 96 dots per inch: a vertical text 16 window cells high, then a 12-point
# text again, its line and attribute text kept; a box becomes a map box once, a polygon only
# while selected.
run <<STEPS
$start
objset-text 500100 5999900 12 Kestrum
objset-convert 0 vertical
annot-objects
objset-convert 0 vertical
objset-convert 0 text
annot-objects add box 500300 5999700 500400 5999600
annot-objects add polygon 500300 5999500 500400 5999500 500350 5999550
annot-select 1
objset-map-item 1
objset-map-item 1
objset-map-item 2
annot-select 2
objset-map-item 2
exit
STEPS
has "$(after objset-text)" "objset-text: item 0 dpi 96 96"
v=$(after "objset-convert 0 vertical" 1)
has "$v" "objset-convert: 0"
grep -q "^text: type 9 size [0-9.]* cells 16 at 500100 5999900 page 0 attrib label=1 lines Kestrum$" <<<"$v" ||
    fail "vertical: $v"
grep -q "^object: 0 kind 9 " <<<"$(after "annot-objects" 1)" || fail "canvas kind: $(after annot-objects 1)"
# A vertical text is not converted to a vertical text again.
has "$(after "objset-convert 0 vertical" 2)" "objset-convert: 1"
t=$(after "objset-convert 0 text")
has "$t" "objset-convert: 0"
has "$t" "text: type 3 size 12 cells 16 at 500100 5999900 page 0 attrib label=1 lines Kestrum"
has "$(after objset-map-item 1)" "objset-map-item: 0 type 10 kind 10"
has "$(after objset-map-item 2)" "objset-map-item: 1 type 10 kind 10"
has "$(after objset-map-item 3)" "objset-map-item: 1 type 4 kind 4"
has "$(after objset-map-item 4)" "objset-map-item: 0 type 11 kind 11"

# The palette's status for the tool under the pointer, in a vector and in a region editor; the
# load thread's guard events.
run <<STEPS
$start
objset-motion object 0 real
objset-motion object 1 real
objset-motion change 2 real
objset-motion mode 3 real
objset-motion close 0 real
objset-motion separator 2 real
objset-motion separator 4 real
objset-post guard 0
idle
objset-guard
objset-post guard 1
idle
objset-guard
annot-paint on
objset-post inval 10 10 20 20
objset-guard
objset-clear
idle
annot-paint off
annot-close
idle
annot-open region
idle
annot-state
objset-motion object 0 real
objset-motion object 1 real
exit
STEPS
has "$(after "objset-motion object 0 real" 1)" "status: Annotation: Text Object"
has "$(after "objset-motion object 1 real" 1)" "status: Annotation: Rectangle"
has "$(after "objset-motion change 2 real")" "status: Annotation: Undo Last Delete"
has "$(after "objset-motion mode 3 real")" "status: Annotation: "
has "$(after "objset-motion close 0 real")" "status: Annotation: Close Map Composition"
# Over a separator between the tool groups the status is cleared.
has "$(after "objset-motion separator 2 real")" "status: Annotation: "
has "$(after "objset-motion separator 4 real")" "status: Annotation: "
has "$(after objset-guard 1)" "guard: 0"
has "$(after objset-guard 2)" "guard: 1"
# The posted rectangle is invalidated in the GUI thread; a cleared canvas is painted whole.
has "$(after objset-guard 3)" "paint: area 10 10 20 20"
has "$(after objset-clear)" "paint: area 0 0 640 480"
has "$(after idle 5)" "paint: repaint 0 0 640 480"
grep -q "^annot: kind 1 " <<<"$(after annot-state)" || fail "regions: $(after annot-state)"
! grep -q "^status:" <<<"$(after "objset-motion object 0 real" 2)" ||
    fail "text tool in a region editor: $(after "objset-motion object 0 real" 2)"
has "$(after "objset-motion object 1 real" 2)" "status: Annotation: Rectangle"

# Vector files beside the algorithm: 200 widths away refused with the warning (posted from the
# loader thread, shown a moment later), one width away loaded without it.
run <<STEPS
$start
annot-load $work/far.ksv
annot-wait
wait 1500
annot-state
annot-load $work/near.ksv
annot-wait
wait 1500
annot-state
exit
STEPS
warning='notice: Warning: The extents of the vector dataset lie outside the current algorithm extents\n\nEither you are currently zoomed in too far on the raster or the vector file does not overlay this raster.\n\nThere could possibly be a coordinate system miss-match in the latter case.'
[[ $(grep -cxF -- "$warning" "$work/out.txt") == 1 ]] || fail "warnings: $(grep notice: "$work/out.txt")"
[[ $(grep -nxF -- "$warning" "$work/out.txt" | cut -d: -f1) -lt \
   $(grep -nxF -- "step: annot-load $work/near.ksv" "$work/out.txt" | cut -d: -f1) ]] ||
    fail "the warning came late"
grep -q "^annot: kind 0 objects 0 " <<<"$(after annot-state 1)" || fail "far: $(after annot-state 1)"
grep -q "^annot: kind 0 objects 1 " <<<"$(after annot-state 2)" || fail "near: $(after annot-state 2)"
echo "g_kestrum_annot_objset: ok"
