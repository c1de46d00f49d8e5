#!/usr/bin/env bash
# The layer chooser of annotation: an algorithm of two surfaces whose only annotation layer is
# the first of the first surface lists one row, number 4, a vector file; choosing it opens
# annotation on that layer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkachoose.XXXXXX")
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
# Two surfaces of two layers each; the only annotation layer is the first of the first surface
# (number 4: surfaces and layers count from the last).
link = ('\t\tStream Begin\n\t\t\tType\t= DynamicLink\n\t\t\tDescription\t= "Notes"\n'
        '\t\t\tDataset\t= "%s/objs.ksv"\n\t\t\tFilterProgramName\t= "ksmps_ksvec"\n'
        '\t\t\tEditProgram\t= "ksm_vec"\n\t\tStream End\n') % w
alg = open(f"{w}/ramp.alg").read()
surface = alg[alg.index("\tSurface Begin"):alg.index("\tSurface End") + len("\tSurface End\n")]
first = surface.replace("\t\tStream Begin", link + "\t\tStream Begin", 1)
open(f"{w}/two.alg", "w").write(alg.replace(surface, first + surface.replace(
    "\t\tStream End\n", "\t\tStream End\n" + surface[surface.index("\t\tStream Begin"):
                                                         surface.index("\t\tStream End") + 13], 1)))
PY

after() { # the lines printed by the n-th step that starts with $1
    awk -v s="step: $1" -v n="${2:-1}" '
        index($0, "step: ") == 1 { on = (index($0, s) == 1) ? (++k == n) : 0; next }
        on' "$work/out.txt"
}
"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 640 480
open $work/two.alg
idle
annot-chooser
annot-chooser ok
idle
annot-state
exit
STEPS
[[ $(after "annot-chooser" 1) == "annot-chooser: open"$'\n'"row: 4 Vector File|objs.ksv" ]] ||
    fail "rows: $(after "annot-chooser" 1)"
grep -qx "annot-chooser: closed" <<<"$(after "annot-chooser ok")" || fail "not closed"
grep -qx "status: Annotation: Opening annotation on layer 4" <<<"$(after "annot-chooser ok")" ||
    fail "status: $(after "annot-chooser ok")"
grep -q "^annot: kind 0 .* layer Notes " <<<"$(after annot-state)" || fail "state: $(after annot-state)"
echo "PASS"
