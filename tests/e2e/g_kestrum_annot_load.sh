#!/usr/bin/env bash
# Loading annotation files into an annotated UTM 55 window: a vector file arrives on the loader
# thread in batches of 100 with groups split into their members in file order; a second load
# during a long one ends with exactly the second file's objects; closing during a load returns
# at once; the polygon regions of a dataset header become polygons whose vertices are the cells'
# map positions (judged by gdaltransform on the ENVI twin), "field" with width 2 and colour
# 255 128 0, the Class region skipped; a geodetic header's cells are taken in radians whatever
# its units say (judged by cs2cs); the loader's choice by name and by the edited layer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkaload.XXXXXX")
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
def vector(name, records):
    open(f"{w}/{name}", "w").write("".join(records))
    open(f"{w}/{name}.ksv", "w").write(
        'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= None\n'
        '\tDataType\t= Vector\n\tByteOrder\t= LSBFirst\n' + space + '\tVectorInfo Begin\n'
        '\t\tType\t= KSVEC\n\t\tFileFormat\t= ASCII\n\t\tExtents Begin\n'
        '\t\t\tTopLeftCorner Begin\n\t\t\t\tEastings\t= 500000\n\t\t\t\tNorthings\t= 6000000\n'
        '\t\t\tTopLeftCorner End\n\t\t\tBottomRightCorner Begin\n\t\t\t\tEastings\t= 500640\n'
        '\t\t\t\tNorthings\t= 5999520\n\t\t\tBottomRightCorner End\n\t\tExtents End\n'
        '\tVectorInfo End\nDatasetHeader End\n')
def poly(tag, i, end="."):
    x, y = 500000 + (i % 60) * 10, 5999600 + (i % 37) * 10
    return "poly(%s%d,2,[%d,%d,%d,%d],0,1,0,0,0,0,-1,-1,-1,0)%s\n" % (tag, i, x, y, x + 5, y + 7, end)
# 246 lines and, at 150, a group of p150, a nested group of p151 and p152, and p153: 250 objects.
recs = [poly("p", i) for i in range(150)]
recs += ["group(,[\n", poly("p", 150, ","), "group(,[\n", poly("p", 151, ","), poly("p", 152, ""),
         "],),\n", poly("p", 153, ""), "],).\n"]
recs += [poly("p", i) for i in range(154, 250)]
vector("objs", recs)
vector("hundred", [poly("h", i) for i in range(100)])
vector("big", [poly("b", i) for i in range(100000)])
vector("small", [poly("s", i) for i in range(7)])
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

# Batches of 100, 100, 50; exactly 100 gives one batch (the empty last one changes nothing).
run <<STEPS
$start
annot-load $work/objs.ksv
annot-wait
annot-files-dump
annot-load $work/hundred.ksv
annot-wait
annot-files-dump
exit
STEPS
[[ $(after annot-wait 1 | grep ^batch | tr '\n' ' ') == "batch 100 batch 100 batch 50 " ]] ||
    fail "batches: $(after annot-wait 1)"
[[ $(after annot-wait 2 | grep ^batch | tr '\n' ' ') == "batch 100 " ]] ||
    fail "hundred: $(after annot-wait 2)"
has "$(after annot-files-dump 1)" "annot-files-dump: kind 0 objects 250 items 250 modified 0 file $work/objs.ksv layer $work/objs.ksv"
order=$(after annot-files-dump 1 | sed -n "s/^obj: type 0 page 0 attrib 'p\([0-9]*\)'.*/\1/p" | tr '\n' ' ')
[[ $order == "$(seq -s ' ' 0 249) " ]] || fail "file order: $order"
has "$(after annot-files-dump 1)" "pt: 500300 5999620"
has "$(after annot-files-dump 2)" "annot-files-dump: kind 0 objects 100 items 100 modified 0 file $work/hundred.ksv layer $work/hundred.ksv"

# A second load during a long one: only the second file's objects; a save during a load is
# refused; closing during a load returns at once and the close finishes when the loader has
# stopped, a timer firing meanwhile.
run <<STEPS
$start
annot-load $work/big.ksv
annot-load $work/small.ksv
annot-busy
annot-wait
annot-files-dump
annot-load $work/big.ksv
annot-save-as 0 $work/during.ksv
annot-files-close
annot-ticks start
wait 600
annot-ticks
annot-wait
wait 500
annot-state
annot-busy
exit
STEPS
# Both loads are outstanding. The first load's thread stops at its next 100 objects once the
# second is asked for, so whether it still runs at this step is a matter of timing.
grep -qxE 'annot-busy: running [01] outstanding 2' <<<"$(after annot-busy 1)" ||
    fail "second load during a long one: $(after annot-busy 1)"
has "$(after annot-files-dump)" "annot-files-dump: kind 0 objects 7 items 7 modified 0 file $work/small.ksv layer $work/small.ksv"
[[ $(after annot-files-dump | grep -c "attrib 's") == 7 ]] || fail "second load: $(after annot-files-dump | head)"
has "$(after annot-save-as)" 'notice: The annotation file:\n'"$work/big.ksv"'\nis still being loaded.\n\nPlease save once it has been loaded.'
has "$(after annot-save-as)" "annot-save-as: 0"
[[ ! -e $work/during.ksv && ! -e $work/during ]] || fail "saved during a load"
has "$(after annot-files-close)" "annot-files-close: at once"
ticks=$(after "annot-ticks" 2 | sed -n 's/^annot-ticks: //p')
# A 20 ms timer over 0.6 s: a blocked event loop lets it fire at most once; a loaded machine
# may let it fire only a few times.
(( ticks >= 2 )) || fail "the timer stood still while the loader stopped: $ticks"
has "$(after annot-state 1)" "annot: closed"
has "$(after annot-busy 2)" "annot-busy: running 0 outstanding 0"

# Regions: "field" as a polygon in map coordinates (the All and Class regions skipped).
run <<STEPS
$start
annot-load $work/fields.kss
annot-files-dump
exit
STEPS
dump=$(after annot-files-dump)
has "$dump" "annot-files-dump: kind 1 objects 1 items 1 modified 0 file $work/fields.kss layer $work/fields.kss"
has "$dump" "obj: type 4 page 0 attrib 'field' closed 1 width 2 colour 255 128 0 fill 0 pen 0 n 3"
printf '2.5 3\n20 3.25\n12.75 30\n' | gdaltransform "$work/ramp" >"$work/expected.txt"
grep '^pt:' <<<"$dump" | cut -d' ' -f2- | paste -d' ' - "$work/expected.txt" |
    awk '{ if ((($1 - $3) ^ 2 + ($2 - $4) ^ 2) > 1e-12) { print "vertex " NR ": " $0; bad = 1 } }
         END { exit bad }' || fail "region vertices differ from gdaltransform"

# The regions of a geodetic header whose units read degrees: its cells are taken in radians, so
# the vertices in the UTM window are where cs2cs puts the positions gdaltransform gives the cells
# of its geographic ENVI twin.
/usr/bin/python3 - "$work" <<'PY'
import sys
w = sys.argv[1]
open(f"{w}/geo.hdr", "w").write(open(f"{w}/ramp.hdr").read().replace(
    "{UTM, 1, 1, 500000, 6000000, 10, 10, 55, North, WGS-84}",
    "{Geographic Lat/Lon, 1, 1, 147.0, -35.0, 0.01, 0.005, WGS-84}"))
text = open(f"{w}/fields.kss").read().replace('"NUTM55"', '"GEODETIC"').replace(
    "CoordinateType\t= EN", 'CoordinateType\t= LL\n\t\tUnits\t= "degrees"').replace(
    "Xdimension\t= 10", "Xdimension\t= 0.01").replace("Ydimension\t= 10", "Ydimension\t= 0.005")
text = text.replace("Eastings\t= 500000", "Longitude\t= 147:00:00").replace(
    "Northings\t= 6000000", "Latitude\t= -35:00:00")
open(f"{w}/geofields.kss", "w").write(text)
PY
cp "$work/ramp" "$work/geo"
run <<STEPS
$start
annot-load $work/geofields.kss
annot-files-dump
exit
STEPS
printf '2.5 3\n20 3.25\n12.75 30\n' | gdaltransform "$work/geo" |
    cs2cs -f %.6f +proj=longlat +datum=WGS84 +to +proj=utm +zone=55 +datum=WGS84 >"$work/expected.txt"
dump=$(after annot-files-dump)
has "$dump" "annot-files-dump: kind 1 objects 1 items 1 modified 0 file $work/geofields.kss layer $work/geofields.kss"
grep '^pt:' <<<"$dump" | cut -d' ' -f2- | paste -d' ' - "$work/expected.txt" |
    awk '{ if ((($1 - $3) ^ 2 + ($2 - $4) ^ 2) > 1e-4) { print "vertex " NR ": " $0; bad = 1 } }
         END { exit bad }' || fail "geodetic region vertices differ from cs2cs"

# The loader chosen by name: an upper-case extension is a vector file, a name without one that
# does not read as a dataset header is a coverage.
cp "$work/objs.ksv" "$work/OBJS.KSV"; cp "$work/objs" "$work/OBJS"
run <<STEPS
$start
annot-load $work/OBJS.KSV
annot-wait
annot-files-dump
annot-load $work/nocover
idle
annot-files-dump
exit
STEPS
grep -q "^annot-files-dump: kind 0 objects 250 " <<<"$(after annot-files-dump 1)" || fail "upper case: $(after annot-files-dump 1 | head -1)"
grep -q "^annot-files-dump: kind 2 " <<<"$(after annot-files-dump 2)" || fail "coverage: $(after annot-files-dump 2 | head -1)"
grep -q "^notice: The ARC/INFO coverage is not valid $work/nocover" "$work/out.txt" ||
    fail "no coverage warning"
echo "PASS"
