#!/usr/bin/env bash
# Printing the current window through the hardcopy engine "ksmhe" of KSMBIN: its words are an
# argument vector naming a copy of the algorithm in the private temporary directory, whose
# corners are the window's clip extents, and whose 3-D block holds the settings of a 3-D view as
# it stands; without native printing the default hardcopy control file is named instead; a quote
# in the algorithm's name adds no words; with the annotation editor open, the unsaved vector
# objects, regions or coverage go to copies of their own that the algorithm's copy names and the
# engine is told to delete, and regions that cannot cross into a RAW header are refused with no
# copy left; without a "ksmhe" in KSMBIN nothing is started (not even one on PATH) and the user
# is told.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
data="$KESTRUM_TEST_DATA/ksmde"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkprint.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
export KSMTMP="$work/tmp"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$KSMTMP"
fail() { echo "FAIL: $*" >&2; exit 1; }

# An installation whose program directory (KSMBIN) is our own, with a test "ksmhe" that writes
# its argument vector, one word a line, then a blank line.
mkdir -p "$work/path"
source "$KESTRUM_SOURCE_DIR/tests/e2e/own_program.bash"
own_program_tree "$work/tree" ksmhe
printf '%s\n' '#include <stdio.h>' \
    'int main(int c, char **v) { FILE *f = fopen(OUT, "a"); for (int i = 0; i < c; i++)' \
    ' fprintf(f, "%s\n", v[i]); fprintf(f, "\n"); return 0; }' >"$work/ksmhe.c"
cc -DOUT="\"$work/argv.txt\"" -o "$work/tree/bin/linux/ksmhe" "$work/ksmhe.c"
cc -DOUT="\"$work/path_argv.txt\"" -o "$work/path/ksmhe" "$work/ksmhe.c"
export KESTRUM="$work/tree"

# Waits until the test engine has written n argument vectors.
wait_runs() {
    for _ in $(seq 600); do
        [[ -f $work/argv.txt && $(grep -c '^$' "$work/argv.txt") -ge $1 ]] && return 0
        sleep 0.1
    done
    fail "ksmhe ran $(grep -c '^$' "$work/argv.txt" 2>/dev/null || echo 0) times, not $1"
}
# The n-th argument vector, words joined by "|".
run() { awk -v n="$1" 'BEGIN {RS = ""; FS = "\n"} NR == n {for (i = 1; i <= NF; i++) printf "%s|", $i}' "$work/argv.txt"; }

cp "$data/rgb.alg" "$data/rgb.kss" "$data/rgb" "$work/"
cp "$data/rgb.alg" "$work/a' -K x.alg"
"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 320 256
open $work/rgb.alg
idle
state
cb open_hardcopy_cb
pref-set "Default PC Printing Flag" 0
cb open_hardcopy_cb
pref-set "Default PC Printing Flag" 1
open $work/a' -K x.alg
idle
cb open_hardcopy_cb
STEPS
wait_runs 3
# The three engines run apart from the program, so their vectors may come in any order: each is
# known by its words, the one without native printing by its hardcopy control file and the one
# of the quoted name by that name.
vectors=$(for n in 1 2 3; do run "$n"; echo; done)
only() { # the one vector that has the text $1 (and not $2), or a failure
    local found
    found=$(grep -F -- "$1" <<<"$vectors" || true)
    [[ -z ${2:-} ]] || found=$(grep -vF -- "$2" <<<"$found" || true)
    [[ -n $found && $(wc -l <<<"$found") == 1 ]] || fail "not one vector with '$1': $vectors"
    echo "$found"
}
quoted="updated_copy_of_a' -K x__"
second=$(only "|-h|")
third=$(only "$quoted")
first=$(only "|-P|" "$quoted")
[[ $first =~ ^ksmhe\|-x\|-a\|([^|]*)\|-P\|-H\|([^|]*)\|$ ]] || fail "words: $first"
a=${BASH_REMATCH[1]}
[[ ${BASH_REMATCH[2]} == "$a" ]] || fail "-H names another file: $first"
private=$(dirname "$a")
[[ $private == "$XDG_RUNTIME_DIR"/* && $(stat -c %a "$private") == 700 ]] ||
    fail "$a is not in the private temporary directory"
[[ $(basename "$a") == updated_copy_of_rgb__*.alg ]] || fail "copy name: $a"
# The copy's corners are the window's clip extents: the whole 320 x 256 frame shown.
/usr/bin/python3 - "$a" <<'PY' || fail "corners of the copy: $(cat "$a")"
import re, sys
text = open(sys.argv[1]).read()
def corner(name):
    block = re.search(name + r" Begin(.*?)" + name + " End", text, re.S).group(1)
    return [float(v) for v in re.findall(r"Meters[XY]\s*=\s*(\S+)", block)]
tl, br = corner("TopLeftCorner"), corner("BottomRightCorner")
if any(abs(g - w) > 1e-6 for g, w in zip(tl + br, [0, 0, 320, 256])):
    sys.exit(f"{tl} {br}")
PY
# Without native printing: the default hardcopy control file, no -P.
[[ $second =~ ^ksmhe\|-x\|-a\|[^|]*\|-h\|paintjet\|-H\|[^|]*\|$ ]] || fail "without -P: $second"
[[ $second != *"|-P|"* ]] || fail "-P with the flag off: $second"
# A name with a quote and switches in it is one word.
[[ $(tr -cd '|' <<<"$third" | wc -c) == 7 ]] || fail "word count: $third"
[[ $third == *"updated_copy_of_a' -K x__"* ]] || fail "name: $third"

# With the annotation editor open on the window, its unsaved objects are printed: the layer as
# edited goes to new files B (and C, or a coverage D) beside the copy A, whose layer then names
# them. 64 x 48 cells of 10 m at (500000, 6000000) in UTM 55 (with a polygon and a class region
# in "fields"), an algorithm over them, the same with a region layer over the cells or over the
# fields, and a RAW twin of the cells.
PYTHONPATH="$(dirname "$0")" /usr/bin/python3 - "$work" <<'PY'
import struct, sys
from annot_fixture import ramp_alg
w = sys.argv[1]
with open(f"{w}/ramp", "wb") as f:
    for y in range(48):
        f.write(struct.pack("<64f", *[3 * x + 0.25 * y for x in range(64)]))
utm = ('\tCoordinateSpace Begin\n\t\tDatum\t= "WGS84"\n\t\tProjection\t= "NUTM55"\n'
       '\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n')
raw = ('\tCoordinateSpace Begin\n\t\tDatum\t= "RAW"\n\t\tProjection\t= "RAW"\n'
       '\t\tCoordinateType\t= RAW\n\tCoordinateSpace End\n')
def raster(name, space, origin, regions=""):
    open(f"{w}/{name}.kss", "w").write(
        'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n'
        '\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tDataFile\t= "%s/ramp"\n' % w + space +
        '\tRasterInfo Begin\n\t\tCellType\t= IEEE4ByteReal\n\t\tCellInfo Begin\n'
        '\t\t\tXdimension\t= 10\n\t\t\tYdimension\t= 10\n\t\tCellInfo End\n'
        '\t\tNrOfLines\t= 48\n\t\tNrOfCellsPerLine\t= 64\n\t\tRegistrationCoord Begin\n' +
        origin + '\t\tRegistrationCoord End\n\t\tNrOfBands\t= 1\n' + regions +
        '\tRasterInfo End\nDatasetHeader End\n')
raster("ramp", utm, '\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 6000000\n')
raster("fields", utm, '\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 6000000\n',
       '\t\tRegionInfo Begin\n\t\t\tType\t= Polygon\n\t\t\tRegionName\t= "field"\n'
       '\t\t\tSubRegion\t= { 2.5 3 20 3.25 12.75 30 }\n\t\tRegionInfo End\n'
       '\t\tRegionInfo Begin\n\t\t\tType\t= Class\n\t\t\tRegionName\t= "water"\n'
       '\t\t\tClassNumber\t= 3\n\t\tRegionInfo End\n')
raster("rawramp", raw, '\t\t\tMetersX\t= 0\n\t\t\tMetersY\t= 0\n')
def alg(name, links=""):
    ramp_alg(w, name, utm, links)
alg("ramp")
def regions(name, dataset):
    alg(name, '\t\tStream Begin\n\t\t\tType\t= DynamicLink\n\t\t\tDescription\t= "Fields"\n'
        '\t\t\tRGBcolour Begin\n\t\t\t\tRed\t= 65535\n\t\t\t\tGreen\t= 0\n'
        '\t\t\t\tBlue\t= 32768\n\t\t\tRGBcolour End\n\t\t\tDataset\t= "%s/%s"\n'
        '\t\t\tFilterProgramName\t= "ksmps_region_outline"\n\t\t\tEditProgram\t= "ksm_vec"\n'
        '\t\tStream End\n' % (w, dataset))
regions("regions", "ramp.kss")
regions("fields", "fields.kss")
# A vector file in UTM 54 with a box over the cells, (500100, 5999900) to (500200, 5999800) in
# UTM 55 (cs2cs), and the algorithm that shows it reprojected.
open(f"{w}/n54", "w").write(
    "box(,891782.7402,6016556.8528,891891.0714,6016465.5301,0,1,0,-1,-1,-1,0).\n")
open(f"{w}/n54.ksv", "w").write(
    'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tName\t= "n54.ksv"\n\tDataSetType\t= None\n'
    '\tDataType\t= Vector\n\tByteOrder\t= LSBFirst\n' + utm.replace("NUTM55", "NUTM54") +
    '\tVectorInfo Begin\n\t\tType\t= KSVEC\n\t\tFileFormat\t= ASCII\n\t\tExtents Begin\n'
    '\t\t\tTopLeftCorner Begin\n\t\t\t\tEastings\t= 891674.4091\n'
    '\t\t\t\tNorthings\t= 6016648.1753\n\t\t\tTopLeftCorner End\n'
    '\t\t\tBottomRightCorner Begin\n\t\t\t\tEastings\t= 892354.1227\n'
    '\t\t\t\tNorthings\t= 6016223.4320\n\t\t\tBottomRightCorner End\n\t\tExtents End\n'
    '\tVectorInfo End\nDatasetHeader End\n')
alg("notes54", '\t\tStream Begin\n\t\t\tType\t= DynamicLink\n\t\t\tDescription\t= "Notes"\n'
    '\t\t\tDataset\t= "%s/n54.ksv"\n\t\t\tFilterProgramName\t= "ksmps_ksvec"\n'
    '\t\t\tEditProgram\t= "ksm_vec"\n\t\tStream End\n' % w)
PY
after() { # the lines printed by the step that starts with $1
    awk -v s="step: $1" 'index($0, "step: ") == 1 { on = index($0, s) == 1; next } on' "$work/out.txt"
}
# Runs the steps (which print with the annotation editor open); the engine's words.
print_annotated() {
    rm -f "$work/argv.txt"
    "$probe" >"$work/out.txt" 2>"$work/err.txt" || fail "probe: $(err_report "$work/err.txt")"
    wait_runs 1
    run 1
}
# The words ksmhe -x -a A -P -H A and the rest: a becomes A, rest the words after.
copy_of() {
    [[ $1 =~ ^ksmhe\|-x\|-a\|([^|]*)\|-P\|-H\|([^|]*)\|(.*)$ &&
        ${BASH_REMATCH[1]} == "${BASH_REMATCH[2]}" ]] || fail "words: $1"
    a=${BASH_REMATCH[1]} rest=${BASH_REMATCH[3]}
}
numbers() { grep -E '^(pt|corners|obj):' | sed 's/ page .*//'; }

# Vector annotation: -I B -J C, where B is C's header; A's layer names B, and the editor loads
# from B the objects as they were drawn.
words=$(print_annotated <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open vector
idle
annot-objects add box 500100 5999900 500200 5999800
annot-objects add polygon 500300 5999900 500400 5999900 500350 5999700
annot-files-dump
cb open_hardcopy_cb
exit
STEPS
)
drawn=$(after annot-files-dump | numbers)
copy_of "$words"
[[ $rest =~ ^-I\|([^|]*)\|-J\|([^|]*)\|$ ]] || fail "vector copies: $words"
b=${BASH_REMATCH[1]} c=${BASH_REMATCH[2]}
[[ $b == "$c.ksv" && $(dirname "$b") == "$private" && $(basename "$b") == temp_current_vec_copy* ]] ||
    fail "vector copy names: $words"
[[ -s $c ]] || fail "no data file $c"
"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 640 480
open $a
idle
annot-open
idle
annot-load $b
annot-wait
annot-files-dump
exit
STEPS
grep -qxF "annot-files-dump: kind 0 objects 2 items 2 modified 0 file $b layer $b" <<<"$(after annot-files-dump)" ||
    fail "the copy's layer: $(after annot-files-dump)"
[[ $(after annot-files-dump | numbers) == "$drawn" ]] || fail "objects printed:
$(after annot-files-dump | numbers)
drawn:
$drawn"

# A vector file shown reprojected: the editor holds its objects in the window's UTM 55, and B
# says so, with its extents carried into UTM 55 too.
words=$(print_annotated <<STEPS
window-at 0 0 640 480
open $work/notes54.alg
idle
annot-layer 1
annot-open
idle
annot-wait
annot-objects add box 500300 5999700 500400 5999600
cb open_hardcopy_cb
exit
STEPS
)
copy_of "$words"
[[ $rest =~ ^-I\|([^|]*)\|-J\|([^|]*)\|$ ]] || fail "reprojected copies: $words"
b=${BASH_REMATCH[1]} c=${BASH_REMATCH[2]}
/usr/bin/python3 - "$b" "$c" <<'PY' || fail "reprojected: $(cat "$b" "$c")"
import re, sys
header, data = (open(p).read() for p in sys.argv[1:])
assert 'Projection\t= "NUTM55"' in header, header
corners = [float(v) for v in re.findall(r"(?:Eastings|Northings)\s*= (\S+)", header)]
assert all(abs(g - w) < 1 for g, w in zip(corners, [500000, 6000000, 500640, 5999520])), corners
boxes = [[float(v) for v in b.split(",")[1:5]] for b in re.findall(r"box\(([^)]*)\)", data)]
want = [[500100, 5999900, 500200, 5999800], [500300, 5999700, 500400, 5999600]]
assert len(boxes) == 2 and all(abs(g - w) < 0.5 for b, v in zip(boxes, want) for g, w in zip(b, v)), boxes
PY

# Regions of a raster layer: -I B -J C with B a raster header whose region is the polygon drawn,
# at the cells of its corners and in the layer's colour; A's layer names B.
words=$(print_annotated <<STEPS
window-at 0 0 640 480
open $work/regions.alg
idle
annot-layer 1
annot-open
idle
annot-objects add polygon 500100 5999900 500250 5999880 500150 5999750
cb open_hardcopy_cb
exit
STEPS
)
copy_of "$words"
[[ $rest =~ ^-I\|([^|]*)\|-J\|([^|]*)\|$ ]] || fail "region copies: $words"
b=${BASH_REMATCH[1]} c=${BASH_REMATCH[2]}
[[ $b == "$c.kss" && $(dirname "$b") == "$private" ]] || fail "region copy names: $words"
/usr/bin/python3 - "$b" <<'PY' || fail "regions of $b: $(cat "$b")"
import re, sys
text = open(sys.argv[1]).read()
regions = re.findall(r'RegionInfo Begin(.*?)RegionInfo End', text, re.S)
drawn = [r for r in regions if 'RegionName\t= "All"' not in r]
assert len(drawn) == 1, regions
points = re.search(r"SubRegion\s*= \{([^}]*)\}", drawn[0]).group(1).split()
cells = sorted(tuple(float(v) for v in p) for p in zip(*[iter(points)] * 2))
assert cells == sorted([(10, 10), (25, 12), (15, 25)]), cells
# Drawn without a colour of its own, the region takes the layer's (as the editor holds it).
colour = [int(v) for v in re.findall(r"(?:Red|Green|Blue)\s*= (\d+)", drawn[0])]
assert colour == [65535, 0, 32639], colour
PY
grep -qF "Dataset		= \"$(basename "$b")\"" "$a" || fail "A's region layer: $(grep Dataset "$a")"

# Every region deleted in the editor: B holds the whole-dataset region "All" alone.
words=$(print_annotated <<STEPS
window-at 0 0 640 480
open $work/fields.alg
idle
annot-layer 1
annot-open
idle
annot-select all
annot-delete
cb open_hardcopy_cb
exit
STEPS
)
copy_of "$words"
[[ $rest =~ ^-I\|([^|]*)\|-J\|[^|]*\|$ ]] || fail "no regions: $words"
b=${BASH_REMATCH[1]}
[[ $(grep -E 'RegionName|SubRegion' "$b" | tr -s '\t ' ' ') == ' RegionName = "All"'$'\n'' SubRegion = {' ]] ||
    fail "no regions: $(cat "$b")"

# A coverage: -K D, the workspace of the coverage "tmp_cover" that ogrinfo reads with the arc
# drawn; no -I or -J; A's layer names the coverage.
words=$(print_annotated <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open arcinfo
idle
annot-objects add arc 500050 5999900 500100 5999900 500150 5999850
cb open_hardcopy_cb
exit
STEPS
)
copy_of "$words"
[[ $rest =~ ^-K\|([^|]*)\|$ ]] || fail "coverage copies: $words"
d=${BASH_REMATCH[1]}
[[ $(dirname "$d") == "$private" && $(basename "$d") == temp_arc_ws* && -d $d ]] ||
    fail "coverage workspace: $words"
ogrinfo -ro -al "$d/tmp_cover" >"$work/ogr.txt" 2>&1 || fail "ogrinfo: $(tail -3 "$work/ogr.txt")"
grep -qF "LINESTRING (500050 5999900,500100 5999900,500150 5999850)" "$work/ogr.txt" ||
    fail "the arc printed: $(grep -A12 'OGRFeature(ARC)' "$work/ogr.txt")"
grep -qF "Dataset		= \"dir=$(basename "$d")|tmp_cover|\"" "$a" ||
    fail "A's coverage layer: $(grep Dataset "$a")"

# A coverage layer with nothing drawn: no copy of it; A's layer is off and names no dataset.
words=$(print_annotated <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open arcinfo
idle
cb open_hardcopy_cb
exit
STEPS
)
copy_of "$words"
[[ -z $rest ]] || fail "empty coverage: $words"
/usr/bin/python3 - "$a" <<'PY' || fail "empty coverage: $(cat "$a")"
import re, sys
layer = re.search(r"Stream Begin\n((?:(?!Stream End).)*ARC/INFO Layer.*?)Stream End",
                  open(sys.argv[1]).read(), re.S).group(1)
assert re.search(r"TurnedOff\s*= Yes", layer) and "Dataset" not in layer, layer
PY

# Regions read from a RAW header into a window in UTM cannot go into it: the user is told, and
# the engine starts on nothing, with no copy left.
before=$(ls "$private")
words=$(print_annotated <<STEPS
window-at 0 0 640 480
open $work/regions.alg
idle
annot-layer 1
annot-open
idle
annot-load $work/rawramp.kss
annot-objects add polygon 500100 5999900 500250 5999880 500150 5999750
cb open_hardcopy_cb
exit
STEPS
)
[[ $words == "ksmhe|-x|-P|" ]] || fail "RAW regions: $words"
grep -qxF 'notice: Could not save updated algorithm.\nCannot convert between RAW and NON-RAW coordinate spaces' \
    <<<"$(after "cb open_hardcopy_cb")" || fail "RAW regions, no notice: $(after "cb open_hardcopy_cb")"
[[ $(ls "$private") == "$before" ]] || fail "RAW regions left copies: $(ls "$private")"
# The vector file's data or header failing to be written: the same, with the reason.
for n in 1 2 3; do
    words=$(print_annotated <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open vector
idle
annot-objects add box 500100 5999900 500200 5999800
fail-io $n $private
cb open_hardcopy_cb
fail-io 0
exit
STEPS
)
    [[ $words == "ksmhe|-x|-P|" ]] || fail "failed write $n: $words"
    grep -q '^notice: Could not save updated algorithm.\\nCannot write to file ' \
        <<<"$(after "cb open_hardcopy_cb")" || fail "failed write $n: $(after "cb open_hardcopy_cb")"
    [[ $(ls "$private") == "$before" ]] || fail "failed write $n left copies: $(ls "$private")"
done

# A window in a 3-D view prints the view as it stands: with fog switched on in the view, the
# copy's 3-D block has the fog (the algorithm loaded has no 3-D block).
words=$(print_annotated <<STEPS
window-at 0 0 320 256
open $work/rgb.alg
idle
d3 fog
cb open_hardcopy_cb
exit
STEPS
)
copy_of "$words"
grep -q ' fog 1 ' "$work/out.txt" || fail "no fog in the view: $(grep '^view3d' "$work/out.txt")"
! grep -q ThreeDInfo "$work/rgb.alg" || fail "the loaded algorithm has a 3-D block"
[[ $(awk '/^\tThreeDInfo Begin$/ {on = 1} /^\tThreeDInfo End$/ {on = 0} on && $1 == "Fog" {print $3}' \
    "$a") == Yes ]] || fail "the copy of a 3-D view: $(sed -n '/ThreeDInfo Begin/,/ThreeDInfo End/p' "$a")"

# No "ksmhe" in KSMBIN: the notice, and the one on PATH is not run.
rm "$work/tree/bin/linux/ksmhe"
out=$(printf '%s\n' "window-at 0 0 320 256" "open $work/rgb.alg" idle "cb open_hardcopy_cb" |
    PATH="$work/path:$PATH" "$probe" 2>/dev/null)
grep -q '^notice: Could not execute command: ksmhe -x -a .* -P -H .*\\nError was ' <<<"$out" ||
    fail "no notice: $out"
sleep 0.5
[[ ! -e $work/path_argv.txt ]] || fail "the ksmhe on PATH ran"
echo OK
