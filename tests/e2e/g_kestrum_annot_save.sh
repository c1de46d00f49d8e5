#!/usr/bin/env bash
# Saving annotation: objects drawn in the editor and saved with Save make a new vector file
# ("Created File"), which the layer then names and which loads back equal and unmodified; saving
# over it asks first; polygons exported as regions into a copy of a header keep its regions and
# add theirs at the cells gdaltransform -i gives; a region state saved empty keeps no polygon
# region, an empty vector state's export changes nothing; a vector state saved as a coverage is
# read by ogrinfo, and a coverage exported as a vector file keeps the vertices ogrinfo reads and
# the line width of the name it was loaded by (1.0 without one); and no failure (a read-only data file, any failed write, rename or unlink)
# costs the files that were there: they stay byte for byte, with no temporary left.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkasave.XXXXXX")
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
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
start="window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open vector
idle"
draw="annot-objects add box 500100 5999900 500200 5999800
annot-objects add polygon 500300 5999900 500400 5999900 500350 5999700
annot-objects add poly 500050 5999600 500500 5999650 500600 5999550"

# Drawn and saved with Save: a new file, named by the layer; loaded back equal, unmodified.
mkdir "$work/out"
run <<STEPS
$start
$draw
annot-files-dump
annot-save $work/out/notes.ksv
annot-layers
annot-save $work/out/notes.ksv
answer ok
answer OK
exit
STEPS
has "$(after 'annot-save' 1)" "status: Annotation: Created File $work/out/notes.ksv"
grep -qxF "	Name		= \"notes.ksv\"" "$work/out/notes.ksv" ||
    fail "the header's name: $(grep Name "$work/out/notes.ksv")"
has "$(after 'annot-save' 1)" "annot-save: 1 chooser yes"
grep -q "^layer: 12 .*|$work/out/notes.ksv current$" <<<"$(after annot-layers)" ||
    fail "layer: $(after annot-layers)"
grep -qF "notice: The file will be over written\n$work/out/notes.ksv\nAre you sure that you wish to proceed ?" <<<"$(after 'annot-save' 2)" ||
    fail "no overwrite question: $(after 'annot-save' 2)"
has "$(after 'annot-save' 2)" "annot-save: 1 chooser no"
# The question closed with its OK.
has "$(after "answer OK")" "answer: no question"
after annot-files-dump | grep -v '^annot-files-dump' >"$work/drawn.txt"
[[ -f $work/out/notes && -f $work/out/notes.ksv ]] || fail "no data file"
run <<STEPS
$start
annot-load $work/out/notes.ksv
annot-wait
annot-files-dump
exit
STEPS
has "$(after annot-files-dump)" "annot-files-dump: kind 0 objects 3 items 3 modified 0 file $work/out/notes.ksv layer $work/out/notes.ksv"
after annot-files-dump | grep -v '^annot-files-dump' >"$work/loaded.txt"
/usr/bin/python3 - "$work/drawn.txt" "$work/loaded.txt" <<'PY' || fail "loaded objects differ"
import sys
a, b = (open(p).read().split("\n") for p in sys.argv[1:])
assert len(a) == len(b), (len(a), len(b))
for x, y in zip(a, b):
    wx, wy = x.split(), y.split()
    assert len(wx) == len(wy), (x, y)
    for u, v in zip(wx, wy):
        try:
            assert abs(float(u) - float(v)) <= 1e-9, (x, y)
        except ValueError:
            assert u == v, (x, y)
PY

# Nothing lost: a read-only data file, then each of the first writes, renames and unlinks of a
# save over the file failing in turn.
sha() { (cd "$work/out" && sha256sum notes notes.ksv); }
before=$(sha)
chmod a-w "$work/out/notes"
run <<STEPS
$start
$draw
annot-save-as 0 $work/out/notes.ksv
answer ok
exit
STEPS
chmod u+w "$work/out/notes"
grep -q "^notice: " <<<"$(after "answer ok")" || fail "read-only: no warning"
[[ $(sha) == "$before" ]] || fail "read-only: files changed"
# (Only the calls on files in the save's directory count; one save a run, so that each
# warning answers one question.)
for n in 1 2 3 4 5; do
    run <<STEPS
$start
$draw
annot-objects add point 500200 5999700
fail-io $n $work/out
annot-save-as 0 $work/out/notes.ksv
answer ok
fail-io 0
exit
STEPS
    grep -q "^notice: " <<<"$(after "answer ok")" || fail "fail-io $n: no warning"
    [[ $(sha) == "$before" ]] || fail "fail-io $n: files changed"
    ! grep -qE "Saved To File|Created File|Vector annotation file saved" "$work/out.txt" ||
        fail "fail-io $n: success told"
    [[ $(ls "$work/out" | wc -l) == 2 ]] || fail "fail-io $n: left $(ls "$work/out")"
    cat "$work/out.txt" >>"$work/failures.txt"
done
grep -qF 'notice: Cannot rename file' "$work/failures.txt" || fail "no failed rename"
grep -qF 'Input/output error' "$work/failures.txt" || fail "no failed write"

# Regions: polygons exported into a copy of a header with a Polygon and a Class region.
cp "$work/fields.kss" "$work/out/target.kss"
run <<STEPS
$start
annot-objects add polygon 500100 5999900 500250 5999880 500150 5999750
annot-save-as 1 $work/out/target.kss
answer ok
exit
STEPS
/usr/bin/python3 - "$work/out/target.kss" >"$work/regions.txt" <<'PY'
import re, sys
t = open(sys.argv[1]).read()
for block in re.findall(r"RegionInfo Begin(.*?)RegionInfo End", t, re.S):
    kind = re.search(r"Type\s*=\s*(\w+)", block).group(1)
    name = re.search(r'RegionName\s*=\s*"([^"]*)"', block).group(1)
    pts = re.search(r"SubRegion\s*=\s*\{([^}]*)\}", block)
    print(kind, name, " ".join(pts.group(1).split()) if pts else "-")
PY
grep -q "^Polygon field 2.5 3 20 3.25 12.75 30$" "$work/regions.txt" || fail "field: $(cat "$work/regions.txt")"
grep -q "^Class water -$" "$work/regions.txt" || fail "class: $(cat "$work/regions.txt")"
new=$(grep -v "^Polygon field\|^Class water\|^Polygon All" "$work/regions.txt")
[[ $(wc -l <<<"$new") == 1 ]] || fail "new regions: $(cat "$work/regions.txt")"
printf '500100 5999900\n500250 5999880\n500150 5999750\n' | gdaltransform -i "$work/ramp" |
    awk '{ printf "%s %s ", $1, $2 }' >"$work/cells.txt"
/usr/bin/python3 - "$new" "$(cat "$work/cells.txt")" <<'PY' || fail "region cells: $new / $(cat "$work/cells.txt")"
import sys
g = [float(v) for v in sys.argv[1].split()[2:]]
w = [float(v) for v in sys.argv[2].split()]
got, want = list(zip(g[::2], g[1::2])), list(zip(w[::2], w[1::2]))
# The same ring, whichever vertex it starts at and whichever way round it is written.
def same(a, b):
    return len(a) == len(b) and all(abs(p[0] - q[0]) <= 1e-6 and abs(p[1] - q[1]) <= 1e-6
                                    for p, q in zip(a, b))
rings = [want[i:] + want[:i] for i in range(len(want))]
rings += [list(reversed(r)) for r in rings]
assert any(same(got, r) for r in rings), (got, want)
PY

# An empty vector state's export changes nothing; a region state saved empty has no Polygon
# region left (the Class region stays).
cp "$work/fields.kss" "$work/out/empty.kss"
before=$(sha256sum <"$work/out/empty.kss")
run <<STEPS
$start
annot-save-as 1 $work/out/empty.kss
answer ok
exit
STEPS
[[ $(sha256sum <"$work/out/empty.kss") == "$before" ]] || fail "empty export changed the header"
run <<STEPS
$start
annot-load $work/out/empty.kss
annot-select all
annot-delete
annot-save $work/out/empty.kss
answer ok
exit
STEPS
has "$(after "answer ok")" "notice: As no valid regions exist currently in the Annotation system the dataset has been saved with no regions.\n\nAny previously existing regions have been deleted."
/usr/bin/python3 - "$work/out/empty.kss" <<'PY' || fail "polygon regions left: $(grep -A2 'RegionInfo Begin' "$work/out/empty.kss")"
import re, sys
t = open(sys.argv[1]).read()
blocks = re.findall(r"RegionInfo Begin(.*?)RegionInfo End", t, re.S)
names = [(re.search(r"Type\s*=\s*(\w+)", b).group(1), re.search(r'RegionName\s*=\s*"([^"]*)"', b).group(1)) for b in blocks]
assert ("Class", "water") in names, names
assert all(k != "Polygon" or n == "All" for k, n in names), names
PY

# A vector state saved as a coverage: ogrinfo lists its line as an arc with its vertices; a
# plain file where the coverage would go is refused.
touch "$work/out/plain"; mkdir "$work/ws"
run <<STEPS
$start
annot-objects add poly 500050 5999600 500500 5999650 500600 5999550
annot-save-as 2 dir=$work/ws|cov|2.5 point
annot-save-as 2 dir=$work/out|plain|2.5 point
exit
STEPS
grep -qF "notice: The selected coverage:\n$work/out/plain\nalready exists and is the wrong type.\n\nPlease try again." "$work/out.txt" ||
    fail "plain file: $(grep notice "$work/out.txt")"
ogrinfo -ro -al "$work/ws/cov" >"$work/ogr.txt" 2>&1 || fail "ogrinfo: $(tail -3 "$work/ogr.txt")"
/usr/bin/python3 - "$work/ogr.txt" <<'PY' || fail "ogrinfo: $(grep -A3 'ARC' "$work/ogr.txt" | head -20)"
import re, sys
t = open(sys.argv[1]).read()
m = re.search(r"LINESTRING \(([^)]*)\)", t)
assert m, "no arc"
pts = [tuple(map(float, p.split())) for p in m.group(1).split(",")]
want = [(500050, 5999600), (500500, 5999650), (500600, 5999550)]
assert len(pts) == 3, pts
for (x, y), (u, v) in zip(pts, want):
    assert abs(x - u) <= 1e-7 * abs(u) and abs(y - v) <= 1e-7 * abs(v), (pts, want)
PY

# The coverage loaded back: arcs of 3 and 4 vertices sharing an end merge into one of 7, an arc
# of 10 split at vertex 4 gives 5 and 6; saved over itself (after the question) the coverage
# holds exactly those arcs.
mkdir "$work/ws2"
ten=$(for i in $(seq 0 9); do printf ' %d %d' $((500100 + 20 * i)) $((5999600 + (i % 2) * 20)); done)
run <<STEPS
$start
annot-objects add poly 500050 5999900 500100 5999900 500150 5999850
annot-objects add poly 500150 5999850 500200 5999800 500250 5999800 500300 5999750
annot-objects add poly $ten
annot-save-as 2 dir=$work/ws2|cov|2.5 point
exit
STEPS
run <<STEPS
${start/annot-open vector/annot-open arcinfo}
annot-load dir=$work/ws2|cov|2.5 point
annot-wait
annot-files-dump
annot-select 0 1
annot-merge
annot-select 1
annot-split 4
annot-save-as 2 dir=$work/ws2|cov|2.5 point
answer ok
exit
STEPS
grep -qF "notice: The file will be over written" <<<"$(after "annot-save-as 2 dir=$work/ws2")" ||
    fail "coverage over itself: no question"
ogrinfo -ro -al "$work/ws2/cov" >"$work/ogr2.txt" 2>&1 || fail "ogrinfo: $(tail -3 "$work/ogr2.txt")"
counts=$(grep -o "LINESTRING ([^)]*)" "$work/ogr2.txt" | awk -F, '{ print NF }' | sort -n | tr '\n' ' ')
[[ $counts == "5 6 7 " ]] || fail "arcs after merge and split: $counts $(grep -c LINESTRING "$work/ogr2.txt")"
# A save over the coverage whose swap fails (the old coverage renamed away, or the new one renamed
# in) leaves the old coverage, its directory and its INFO tables, byte for byte, and nothing else;
# the workspace's table list keeps its records as they were (the new coverage's, appended, are
# marked deleted).
list=$(cd "$work/ws2/info" && ls | grep -ix 'arc.dir\|arcdr9')
tree() {
    (cd "$work/ws2" && find . -type f ! -path "./info/$list" -print0 | sort -z | xargs -0 sha256sum
     find . | sort)
    head -c "$list_size" "$work/ws2/info/$list" | sha256sum
}
list_size=$(stat -c %s "$work/ws2/info/$list")
kept=$(tree)
for n in 1 2; do
    run <<STEPS
${start/annot-open vector/annot-open arcinfo}
annot-load dir=$work/ws2|cov|2.5 point
annot-wait
annot-objects add poly 500400 5999900 500450 5999850
fail-rename $n $work/ws2
annot-save-as 2 dir=$work/ws2|cov|2.5 point
answer ok
fail-rename 0
exit
STEPS
    grep -q "^notice: .*ksmarc_rename_cover" "$work/out.txt" || fail "fail-rename $n: no warning"
    [[ $(tree) == "$kept" ]] || fail "fail-rename $n: the coverage changed: $(diff <(echo "$kept") <(tree))"
done
# The arc split off has the next user id and the attributes of the arc it came from.
/usr/bin/python3 - "$work/ogr2.txt" <<'PY' || fail "the split arc: $(cat "$work/ogr2.txt")"
import re, sys
arcs = []
for block in open(sys.argv[1]).read().split("OGRFeature(ARC):")[1:]:
    fields = dict(re.findall(r"^  (\S+) \(\w+\) = (.*)$", block, re.M))
    line = re.search(r"LINESTRING \(([^)]*)\)", block)
    arcs.append((fields, line.group(1).count(",") + 1 if line else 0))
old, = [f for f, n in arcs if n == 5]
new, = [f for f, n in arcs if n == 6]
ids = [int(f["UserId"]) for f, _ in arcs if f is not new]
assert int(new["UserId"]) == max(ids) + 1, (new, ids)
same = ("FNODE_", "TNODE_", "LPOLY_", "RPOLY_", "LENGTH")
assert all(old[k] == new[k] for k in same), (old, new)
PY

# A coverage exported as a vector file: its arcs as poly lines with the vertices ogrinfo reads,
# as wide as the width field of the name it was loaded by, 1.0 for a width of 0 and for a
# coverage loaded by its plain path.
mkdir "$work/exp"
run <<STEPS
${start/annot-open vector/annot-open arcinfo}
annot-load dir=$work/ws2|cov|2.5 point
annot-wait
annot-save-as 0 $work/exp/wide.ksv
annot-load dir=$work/ws2|cov|0 point
annot-wait
annot-save-as 0 $work/exp/zero.ksv
annot-load $work/ws2/cov
annot-wait
annot-save-as 0 $work/exp/plain.ksv
annot-files-dump
exit
STEPS
grep -qx "annot-files-dump: kind 2 objects 0 items [0-9]* modified 0 file $work/ws2/cov layer dir=$work/ws2|cov|" \
    <<<"$(after annot-files-dump)" || fail "plain path load: $(after annot-files-dump)"
/usr/bin/python3 - "$work" <<'PY' || fail "coverage exports: $(ls "$work/exp")"
import re, sys
w = sys.argv[1]
ogr = open(f"{w}/ogr2.txt").read()
want = sorted(tuple(tuple(map(float, p.split())) for p in l.split(","))
              for l in re.findall(r"LINESTRING \(([^)]*)\)", ogr))
for name, width in (("wide", 2.5), ("zero", 1.0), ("plain", 1.0)):
    polys = re.findall(r'poly\("[^"]*",(\d+),\[([^\]]*)\],\d+,([\d.]+),',
                       open(f"{w}/exp/{name}").read())
    assert polys, name
    got = []
    for n, pts, wd in polys:
        v = list(map(float, pts.split(",")))
        assert len(v) == 2 * int(n) and float(wd) == width, (name, n, wd)
        got.append(tuple(zip(v[0::2], v[1::2])))
    assert sorted(got) == want, (name, got, want)
PY

# Nothing lost with regions and coverages either: the first writes, renames and unlinks of a
# region export into a header and of a coverage saved over itself failing in turn leave the
# header and every file of the workspace as they were, with no temporary left.
mkdir "$work/kss"
cp "$work/fields.kss" "$work/kss/fields.kss"
tree_sha() { (cd "$1" && find . -type f | sort | xargs sha256sum); }
before_kss=$(tree_sha "$work/kss")
before_ws=$(tree_sha "$work/ws2")
for n in 1 2; do
    run <<STEPS
$start
annot-objects add polygon 500100 5999900 500250 5999880 500150 5999750
fail-io $n $work/kss
annot-save-as 1 $work/kss/fields.kss
answer ok
fail-io 0
exit
STEPS
    grep -q "^notice: " <<<"$(after "answer ok")" || fail "regions fail-io $n: no warning"
    [[ $(tree_sha "$work/kss") == "$before_kss" ]] || fail "regions fail-io $n: header changed"
    ! grep -qE "Saved To File|Created File|Vectors saved as regions" "$work/out.txt" ||
        fail "regions fail-io $n: success told"
done
for n in 1 2 3 4 5; do
    run <<STEPS
${start/annot-open vector/annot-open arcinfo}
annot-load dir=$work/ws2|cov|2.5 point
annot-wait
annot-select 0
annot-split 2
fail-io $n $work/ws2
annot-save-as 2 dir=$work/ws2|cov|2.5 point
answer ok
fail-io 0
exit
STEPS
    grep -q "^notice: " <<<"$(after "answer ok")" || fail "coverage fail-io $n: no warning"
    [[ $(tree_sha "$work/ws2") == "$before_ws" ]] ||
        fail "coverage fail-io $n: workspace changed: $(ls -R "$work/ws2" | head -20)"
    ! grep -qE "Saved To File|Created File" "$work/out.txt" || fail "coverage fail-io $n: success told"
done
echo "PASS"
