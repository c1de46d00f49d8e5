#!/usr/bin/env bash
# The new-annotation dialog: opened when the algorithm has no annotation layer; with a layer shown
# its datum, projection and extents are the algorithm's and stay; with every layer off a chosen
# vector header fills them (corners in the wrong order swapped with a warning, latitudes and
# longitudes with 10 decimals), an invalid datum/projection pair is refused without adding a
# layer, empty extents fields give (0, 0) and (1000, 1000), ordered north up in an EN space, and
# the window settles; OK adds one annotation layer and edits it; Cancel asks before unsaved edits
# are dropped.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkanew.XXXXXX")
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
space = ('\tCoordinateSpace Begin\n\t\tDatum\t= "%s"\n\t\tProjection\t= "%s"\n'
         '\t\tCoordinateType\t= %s\n\tCoordinateSpace End\n')
utm = space % ("WGS84", "NUTM55", "EN")
open(f"{w}/ramp.kss", "w").write(
    'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n'
    '\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tDataFile\t= "%s/ramp"\n' % w + utm +
    '\tRasterInfo Begin\n\t\tCellType\t= IEEE4ByteReal\n'
    '\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n\t\t\tYdimension\t= 10\n\t\tCellInfo End\n'
    '\t\tNrOfLines\t= 48\n\t\tNrOfCellsPerLine\t= 64\n\t\tRegistrationCoord Begin\n'
    '\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 6000000\n\t\tRegistrationCoord End\n'
    '\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n')
def alg(name, off):
    open(f"{w}/{name}.alg", "w").write(
        'Algorithm Begin\n\tVersion\t= "7.1"\n\tName\t= "ramp"\n' + utm +
        '\tTopLeftCorner Begin\n\t\tEastings\t= 500000\n\t\tNorthings\t= 6000000\n'
        '\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tEastings\t= 500640\n'
        '\t\tNorthings\t= 5999520\n\tBottomRightCorner End\n\tOutputWidth\t= 640\n'
        '\tSurface Begin\n\t\tName\t= "ramp"\n\t\tColorMode\t= PSEUDO\n\t\tStream Begin\n'
        '\t\t\tType\t= Pseudo\n' + ('\t\t\tTurnedOff\t= Yes\n' if off else '') +
        '\t\t\tDataset\t= "ramp.kss"\n\t\t\tStreamInput Begin\n'
        '\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n\t\t\tFormula Begin\n'
        '\t\t\t\tFormula\t= "I1"\n\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n'
        '\t\t\t\t\tBandNumber\t= 1\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n'
        '\t\tStream End\n\tSurface End\nAlgorithm End\n')
alg("ramp", False)
alg("off", True)
geo = open(f"{w}/ramp.alg").read().replace(utm, space % ("WGS84", "GEODETIC", "LL"))
geo = geo.replace("Eastings\t= 500000", "Longitude\t= 147:00:00").replace(
    "Northings\t= 6000000", "Latitude\t= -35:00:00").replace(
    "Eastings\t= 500640", "Longitude\t= 147:30:00").replace(
    "Northings\t= 5999520", "Latitude\t= -35:30:00")
open(f"{w}/geo.alg", "w").write(geo)
open(f"{w}/geo_off.alg", "w").write(geo.replace("\t\t\tType\t= Pseudo\n",
                                                "\t\t\tType\t= Pseudo\n\t\t\tTurnedOff\t= Yes\n"))
raw = open(f"{w}/off.alg").read().replace(utm, space % ("RAW", "RAW", "RAW"))
raw = raw.replace("Eastings", "MetersX").replace("Northings", "MetersY").replace(
    '"ramp.kss"', '"raw.kss"').replace("6000000", "0").replace("5999520", "480").replace(
    "500640", "640").replace("500000", "0")
open(f"{w}/raw.alg", "w").write(raw)
open(f"{w}/raw.kss", "w").write(open(f"{w}/ramp.kss").read().replace(utm, space % (
    "RAW", "RAW", "RAW")).replace("Eastings", "MetersX").replace("Northings", "MetersY").replace(
    "6000000", "0").replace("500000", "0"))
def vector(name, sp, tl, br, keys=("Eastings", "Northings")):
    open(f"{w}/{name}", "w").write("poly(a,2,[%s,%s,%s,%s],0,1,0,0,0,0,-1,-1,-1,0).\n" % (*tl, *br))
    open(f"{w}/{name}.ksv", "w").write(
        'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= None\n'
        '\tDataType\t= Vector\n\tByteOrder\t= LSBFirst\n' + sp + '\tVectorInfo Begin\n'
        '\t\tType\t= KSVEC\n\t\tFileFormat\t= ASCII\n\t\tExtents Begin\n'
        '\t\t\tTopLeftCorner Begin\n\t\t\t\t%s\t= %s\n\t\t\t\t%s\t= %s\n'
        '\t\t\tTopLeftCorner End\n\t\t\tBottomRightCorner Begin\n\t\t\t\t%s\t= %s\n'
        '\t\t\t\t%s\t= %s\n\t\t\tBottomRightCorner End\n\t\tExtents End\n'
        '\tVectorInfo End\nDatasetHeader End\n' % (keys[0], tl[0], keys[1], tl[1], keys[0], br[0],
                                                 keys[1], br[1]))
vector("right", utm, ("500100", "5999900"), ("500300", "5999700"))
# Top-left below and right of bottom-right.
vector("reversed", utm, ("500300", "5999700"), ("500100", "5999900"))
vector("ll", space % ("WGS84", "GEODETIC", "LL"), ("147:00:00", "-35:00:00"),
       ("147:30:00", "-35:30:00"), ("Longitude", "Latitude"))
PY

after() { # the lines printed by the n-th step that starts with $1
    awk -v s="step: $1" -v n="${2:-1}" '
        index($0, "step: ") == 1 { on = (index($0, s) == 1) ? (++k == n) : 0; next }
        on' "$work/out.txt"
}
has() { grep -qxF -- "$2" <<<"$1" || fail "expected '$2' in:
$1"; }
hasnt() { ! grep -qxF -- "$2" <<<"$1" || fail "did not expect '$2' in:
$1"; }
run() {
    "$probe" >"$work/out.txt" 2>"$work/err.txt" || fail "probe: $(err_report "$work/err.txt")"
}

# A layer shown: the algorithm's space and extents, fixed; a chosen file leaves them; OK adds one
# annotation layer on the file and edits it.
run <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-chooser
annot-new file $work/ll.ksv
annot-new mode 1
annot-new mode 0
annot-new file $work/right.ksv
annot-new ok
idle
annot-layers
annot-state
exit
STEPS
has "$(after annot-chooser)" "annot-chooser: closed"
first=$(after "annot-new file" 1)
has "$first" "annot-new: open kind 0 free 0 layers 1"
has "$first" "new-datum: WGS84 proj NUTM55"
has "$first" "new-extents: 500000.000 6000000.000 500640.000 5999520.000"
has "$(after "annot-new mode 1")" "new-file: $work/ramp.kss"
has "$(after "annot-new mode 1")" "annot-new: open kind 1 free 0 layers 1"
has "$(after "annot-new mode 0")" "new-file: "
has "$(after "annot-new ok")" "annot-new: closed kind 0 free 0 layers 2"
grep -q "^layer: 12 .*|ksm_vec|$work/right.ksv current$" <<<"$(after annot-layers)" ||
    fail "layer: $(after annot-layers)"
grep -q "^annot: kind 0 " <<<"$(after annot-state)" || fail "state: $(after annot-state)"

# Every layer off: the chosen header fills datum, projection and extents. Empty extents fields in
# an EN space give the top-left (0, 1000) and the bottom-right (1000, 0), so that the window is
# north up and is drawn to its end.
run <<STEPS
window-at 0 0 640 480
open $work/off.alg
idle
annot-chooser
annot-new file $work/reversed.ksv
annot-new file $work/ll.ksv
annot-new file $work/right.ksv
annot-new-proj RAW
annot-new ok
annot-new-proj NUTM55
annot-new mode 0
annot-new field tl_x
annot-new field tl_y
annot-new field br_x
annot-new field br_y x
annot-new ok
annot-layers
settled
exit
STEPS
reversed=$(after "annot-new file" 1)
has "$reversed" "annot-new: open kind 0 free 1 layers 1"
has "$reversed" "annot-new-file: 1"
has "$reversed" 'notice: The vector file loaded has incorrect extents information.\n\nThe top left and bottom right corner appear to be specified incorrectly.\n\nPlease validate the dataset extents.\n'
has "$reversed" "new-extents: 500100.000 5999900.000 500300.000 5999700.000"
ll=$(after "annot-new file" 2)
has "$ll" "new-datum: WGS84 proj GEODETIC"
hasnt "$ll" 'notice: The vector file loaded has incorrect extents information.\n\nThe top left and bottom right corner appear to be specified incorrectly.\n\nPlease validate the dataset extents.\n'
has "$(after "annot-new file" 3)" "new-extents: 500100.000 5999900.000 500300.000 5999700.000"
bad=$(after "annot-new ok" 1)
has "$bad" 'notice: An invalid datum/projection combination has been selected.\nPlease try again.'
has "$bad" "annot-new: open kind 0 free 1 layers 1"
good=$(after "annot-new ok" 2)
has "$good" "annot-new: closed kind 0 free 1 layers 2"
has "$good" "new-alg: 0 1000 1000 0"
grep -q "^layer: 12 .*|ksm_vec|- current$" <<<"$(after annot-layers)" ||
    fail "layer: $(after annot-layers)"
has "$(after settled)" "settled: 1"

# An algorithm in latitudes and longitudes: its extents with 10 decimals.
run <<STEPS
window-at 0 0 640 480
open $work/geo.alg
annot-new open
exit
STEPS
/usr/bin/python3 - "$(after "annot-new open")" <<'PY' || fail "LL extents: $(after "annot-new open")"
import re, sys
lines = sys.argv[1].splitlines()
shown = [l for l in lines if l.startswith("new-extents: ")][0].split()[1:]
alg = [float(v) for v in [l for l in lines if l.startswith("new-alg: ")][0].split()[1:]]
assert all(re.fullmatch(r"-?\d+\.\d{10}", v) for v in shown), shown
assert all(abs(float(v) - e) <= 5e-11 for v, e in zip(shown, alg)), (shown, alg)
PY

# An algorithm in latitudes and longitudes whose only layer is off: empty extents fields give the
# top-left (0, 1000) and the bottom-right (1000, 0), and the window settles.
run <<STEPS
window-at 0 0 640 480
open $work/geo_off.alg
idle
annot-chooser
annot-new field tl_x
annot-new field tl_y
annot-new field br_x
annot-new field br_y x
annot-new ok
settled
exit
STEPS
has "$(after "annot-new ok")" "annot-new: closed kind 0 free 1 layers 2"
has "$(after "annot-new ok")" "new-alg: 0 1000 1000 0"
has "$(after settled)" "settled: 1"

# A coverage chosen for a RAW algorithm: its bounds as the extents, datum "AGD66" and projection
# "TMAMG54".
mkdir "$work/ws"
run <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open vector
idle
annot-objects add poly 500050 5999600 500500 5999650 500600 5999550
annot-save-as 2 dir=$work/ws|cov|2.5 point
exit
STEPS
[[ -d $work/ws/cov ]] || fail "no coverage: $(grep notice "$work/out.txt")"
run <<STEPS
window-at 0 0 640 480
open $work/raw.alg
annot-new open 2
annot-new file dir=$work/ws|cov|2.5 point
STEPS
cover=$(after "annot-new file")
has "$cover" "annot-new: open kind 2 free 1 layers 1"
has "$cover" "new-datum: AGD66 proj TMAMG54"
has "$cover" "new-file: $work/ws/cov"
grep -q "^new-extents: 500050\.000 5999650\.000 500600\.000 5999550\.000$" <<<"$cover" ||
    fail "coverage bounds: $cover"

# Cancel with unsaved edits asks first.
run <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open vector
idle
annot-objects add box 500100 5999900 500200 5999800
annot-new open
annot-new cancel
annot-state
exit
STEPS
has "$(after "annot-new cancel")" 'notice: The annotation system has updated the objects for this layer.\nDo you wish to select a file to save the changes into before exiting.'
has "$(after "annot-new cancel")" "annot-new: closed kind 0 free 0 layers 2"
grep -q "^annot: kind 0 " <<<"$(after annot-state)" || fail "closed unsaved: $(after annot-state)"
echo "PASS"
