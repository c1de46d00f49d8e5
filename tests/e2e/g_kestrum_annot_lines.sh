#!/usr/bin/env bash
# Editing lines in an annotated UTM 55 window, the cases as tables: merging at the nearest ends
# (a shared end, four equal distances, a poly line with a polygon), splitting (a poly line, a
# polygon at an end and inside, an arc with the next user id), removing vertices (three of seven,
# down to a polygon's three), insertion places on a line, an arc and a triangle, an arc's length,
# a vertex drag under a pixel, and two 300-vertex arcs that may not merge.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkalines.XXXXXX")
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
open(f"{w}/ramp.hdr", "w").write(
    "ENVI\nsamples = 64\nlines = 48\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\n"
    "data type = 4\ninterleave = bsq\nbyte order = 0\n"
    "map info = {UTM, 1, 1, 500000, 6000000, 10, 10, 55, North, WGS-84}\n")
space = ('\tCoordinateSpace Begin\n\t\tDatum\t= "WGS84"\n\t\tProjection\t= "NUTM55"\n'
         '\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n')
def raster(name, regions=""):
    open(f"{w}/{name}.kss", "w").write(
        'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n'
        '\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tDataFile\t= "%s/ramp"\n' % w + space +
        '\tRasterInfo Begin\n\t\tCellType\t= IEEE4ByteReal\n'
        '\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n\t\t\tYdimension\t= 10\n\t\tCellInfo End\n'
        '\t\tNrOfLines\t= 48\n\t\tNrOfCellsPerLine\t= 64\n\t\tRegistrationCoord Begin\n'
        '\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 6000000\n\t\tRegistrationCoord End\n'
        '\t\tNrOfBands\t= 1\n' + regions + '\tRasterInfo End\nDatasetHeader End\n')
raster("ramp")
raster("fields",
       '\t\tRegionInfo Begin\n\t\t\tType\t= Polygon\n\t\t\tRegionName\t= "field"\n'
       '\t\t\tRGBcolour Begin\n\t\t\t\tRed\t= 65535\n\t\t\t\tGreen\t= 32768\n'
       '\t\t\t\tBlue\t= 0\n\t\t\tRGBcolour End\n'
       '\t\t\tSubRegion\t= { 2.5 3 20 3.25 12.75 30 }\n\t\tRegionInfo End\n'
       '\t\tRegionInfo Begin\n\t\t\tType\t= Class\n\t\t\tRegionName\t= "water"\n'
       '\t\t\tClassNumber\t= 3\n\t\tRegionInfo End\n'
       '\t\tRegionInfo Begin\n\t\t\tType\t= Polygon\n\t\t\tRegionName\t= "All"\n'
       '\t\t\tSubRegion\t= { 0 0 64 0 64 48 0 48 }\n\t\tRegionInfo End\n')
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
X=500020; Y=5999700
p() { # map points from offsets
    local out="" a b
    while (($#)); do a=$1 b=$2; shift 2; out+=" $((X + a)) $((Y + b))"; done
    echo "$out"
}

# Vector lines: each case on a fresh annotation (";" separates steps); what the canvas holds
# afterwards as kind/vertices, "*" when selected.
while IFS='|' read -r name steps expect; do
    run <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open vector
idle
${steps//;/$'\n'}
annot-files-dump
exit
STEPS
    lines=$(awk '/^step: annot-(merge|split|remove)/{f=1} f && /^line:/{print}' "$work/out.txt" |
        awk '{ printf "%s/%s%s ", $4, $6, ($7 == "selected") ? "*" : "" }')
    [[ $lines == "$expect " ]] || fail "$name: '$lines' (want '$expect') $(grep notice "$work/out.txt" | tail -1)"
    cp "$work/out.txt" "$work/$name.txt"
done <<CASES
shared-end|annot-objects add poly $(p 0 0 10 0 20 0);annot-objects add poly $(p 20 0 30 0 40 0 50 0);annot-select 0 1;annot-merge|0/7*
equal|annot-objects add poly $(p 0 0 0 20);annot-objects add poly $(p 10 10 -10 10);annot-select 0 1;annot-merge|0/4*
with-polygon|annot-objects add poly $(p 0 0 10 0 20 0);annot-objects add polygon $(p 0 50 10 50 10 60);annot-select 0 1;annot-merge|4/3* 4/3*
split-line|annot-objects add poly $(p 0 0 10 0 20 0 30 0 40 0);annot-select 0;annot-split 2|0/3* 0/3
split-polygon-end|annot-objects add polygon $(p 0 0 10 0 20 0 20 10 10 10 0 10);annot-select 0;annot-split 0|0/6*
split-polygon|annot-objects add polygon $(p 0 0 10 0 20 0 20 10 10 10 0 10);annot-select 0;annot-split 2|0/3* 0/4
remove-three|annot-objects add poly $(p 0 0 10 0 20 0 30 0 40 0 50 0 60 0);annot-select 0;annot-remove 1 3 5|0/4*
remove-polygon|annot-objects add polygon $(p 0 0 10 0 20 0 20 10 0 10);annot-select 0;annot-remove 1 2 3 4|4/3*
CASES
pts=$(grep '^pt:' "$work/remove-three.txt" | awk -v x=$X '{ printf "%d ", $2 - x }')
[[ $pts == "0 20 40 60 " ]] || fail "removed vertices: $pts"
grep -qF "notice: Unable to delete any more point from this polygon" "$work/remove-polygon.txt" ||
    fail "polygon minimum: no message"
# The merged line of the shared end holds the shared vertex twice.
[[ $(grep -c "^pt: $((X + 20)) $Y$" "$work/shared-end.txt") == 2 ]] || fail "shared vertex"
# Four equal distances: A reversed, then B.
[[ $(grep '^pt:' "$work/equal.txt" | awk -v x=$X -v y=$Y '{ printf "%d,%d ", $2 - x, $3 - y }') == "0,20 0,0 10,10 -10,10 " ]] ||
    fail "equal ends: $(grep '^pt:' "$work/equal.txt")"

# Insertion places, on the line (0,0) (10,0) (20,0) as a poly line, and a triangle.
run <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open vector
idle
annot-objects add poly $(p 0 0 100 0 200 0)
annot-objects add polygon $(p 300 0 400 0 400 100)
annot-insert-place 0 $(p 50 30)
annot-insert-place 0 $(p 150 -20)
annot-insert-place 0 $(p -40 10)
annot-insert-place 0 $(p 250 0)
annot-insert-place 1 $(p 330 60)
annot-objects
annot-move-vertex 0 1 $(p 100 0)
exit
STEPS
places=$(grep '^annot-insert-place:' "$work/out.txt" | awk '{ printf "%s ", $4 }')
[[ $places == "0 1 -1 3 2 " ]] || fail "places: $places"
has "$(after annot-move-vertex)" "annot-move-vertex: modified 0"
! grep -q "^notify: 0x400" <<<"$(after annot-move-vertex)" || fail "a drag under a pixel announced"

# Arcs: places, length, the split with the next user id, two 300-vertex arcs refused.
ten=$(for i in $(seq 0 9); do printf ' %d %d' $((X + 10 * i)) $((Y + (i % 2) * 10)); done)
long1=$(for i in $(seq 0 299); do printf ' %d.%d %d' $((X + i / 2)) $((i % 2 * 5)) $((Y + 50)); done)
long2=$(for i in $(seq 0 299); do printf ' %d.%d %d' $((X + 150 + i / 2)) $((i % 2 * 5)) $((Y + 60)); done)
run <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open arcinfo
idle
annot-objects add arc $(p 0 0 100 0 200 0)
annot-objects add arc $(p 0 100 30 140 30 200)
annot-objects add arc $ten
annot-insert-place 0 $(p 50 30)
annot-insert-place 0 $(p 150 -20)
annot-insert-place 0 $(p -40 10)
annot-insert-place 0 $(p 250 0)
annot-arc-length 1
annot-select 2
annot-split 4
annot-objects add arc $long1
annot-objects add arc $long2
annot-select 4 5
annot-merge
exit
STEPS
places=$(grep '^annot-insert-place:' "$work/out.txt" | awk '{ printf "%s ", $4 }')
[[ $places == "1 2 0 3 " ]] || fail "arc places: $places"
has "$(after annot-arc-length)" "annot-arc-length: yes 110"
grep -q "^line: 2 kind 12 n 5 selected$" <<<"$(after annot-split)" || fail "split: $(after annot-split)"
grep -q "^line: 3 kind 12 n 6$" <<<"$(after annot-split)" || fail "split: $(after annot-split)"
has "$(after annot-merge)" "notice: Unable to merge: the merged arc would have more than 500 vertices"
[[ $(after annot-merge | grep -c '^line: [45] kind 12 n 300') == 2 ]] || fail "refused merge: $(after annot-merge)"

# In a view turned by 30 degrees a merged or split arc's box follows the turned cell grid: its
# lowest cell column and row give x minimum and y maximum, its highest the other corner, and its
# canvas item covers the arc as the view shows it.
run <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-rotate 30
annot-open arcinfo
idle
annot-objects add arc $(p 0 0 100 0 200 0)
annot-objects add arc $(p 200 0 200 100)
annot-select 0 1
annot-merge
annot-vertices 0
annot-objects add arc $(p 0 150 50 200 100 170 150 250)
annot-select 1
annot-split 2
annot-vertices 1
exit
STEPS
for v in 1 2; do
    /usr/bin/python3 - "$(after annot-vertices $v)" <<'PY' || fail "turned arc box: $(after annot-vertices $v)"
import math, sys
lines = sys.argv[1].splitlines()
pts = [tuple(map(float, l.split()[1:3])) for l in lines if l.startswith("vertex:")]
box = [l.split() for l in lines if l.startswith("arc-box:")][0]
xmin, ymin, xmax, ymax = map(float, box[1:5])
item_h = int(box[9])
# Cells of the header: columns along x turned by the view, rows down from the registration.
rx, ry, t = 500000.0, 6000000.0, math.radians(30)
c, s = math.cos(t), math.sin(t)
cells = [((x - rx) * c + (ry - y) * s, (ry - y) * c - (x - rx) * s) for x, y in pts]
def coord(u, v):
    return rx + u * c - v * s, ry - (u * s + v * c)
want_tl = coord(min(u for u, _ in cells), min(v for _, v in cells))
want_br = coord(max(u for u, _ in cells), max(v for _, v in cells))
got_tl, got_br = (xmin, ymax), (xmax, ymin)
assert all(abs(a - b) < 1e-4 for a, b in zip(want_tl + want_br, got_tl + got_br)), (want_tl, want_br, got_tl, got_br)
# On the canvas the arc is as high as its turned extent in cells (about 0.8 pixels a metre).
high = (max(v for _, v in cells) - min(v for _, v in cells))
assert item_h > 0.7 * high, (item_h, high)
PY
done
grep -q "^line: 1 kind 12 n 3 selected$" <<<"$(after annot-split)" || fail "turned split: $(after annot-split)"

# The merged and split arcs as GDAL's coverage reader finds them in the saved coverage: the
# merged arc A then B reversed (their last ends joined), the merged-away arc an empty record, the
# split arc's two halves sharing the split vertex, the new half with the next user id.
mkdir "$work/ws"
run <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open arcinfo
idle
annot-objects add arc $(p 0 0 100 0 200 0)
annot-objects add arc $(p 300 50 200 0)
annot-objects add arc $(p 0 100 50 150 100 100)
annot-select 0 1
annot-merge
annot-select 1
annot-split 1
annot-save-cover "$work/ws" cov
exit
STEPS
has "$(after annot-save-cover)" "annot-save-cover: 1"
ogrinfo -ro -al "$work/ws/cov" >"$work/ogr.txt" 2>&1 || fail "ogrinfo: $(tail -3 "$work/ogr.txt")"
/usr/bin/python3 - "$work/ogr.txt" $X $Y <<'PY' || fail "saved arcs: $(grep -A1 'OGRFeature(ARC)' "$work/ogr.txt")"
import re, sys
text, x0, y0 = open(sys.argv[1]).read(), int(sys.argv[2]), int(sys.argv[3])
arcs = {}
for n, geometry in re.findall(r"^OGRFeature\(ARC\):(\d+)\n(?:  .*\n)*?  (LINESTRING.*)$", text, re.M):
    pts = re.findall(r"([-\d.]+) ([-\d.]+)", geometry)
    arcs[int(n)] = [(round(float(a)) - x0, round(float(b)) - y0) for a, b in pts]
want = {1: [(0, 0), (100, 0), (200, 0), (200, 0), (300, 50)], 0: [],
        3: [(0, 100), (50, 150)], 4: [(50, 150), (100, 100)]}
assert arcs == want, arcs
PY
echo "PASS"
