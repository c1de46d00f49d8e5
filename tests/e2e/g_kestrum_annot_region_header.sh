#!/usr/bin/env bash
# The dataset header that region input and output of an algorithm take by default: a translated
# GeoTIFF without a header beside it gets one written there, georeferenced as gdalinfo reads the
# file, and kept once it exists; a classification layer's header goes before any raster layer; a
# native raster layer gives its own header; the translated layer that decides a surface search
# gives no header when its header cannot be written, rather than another surface's; the Load
# chooser of a region layer opens the dataset-header chooser on that default header; and an
# answer to the Load or the Save chooser returns the palette to the edit-points tool.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkaregion.XXXXXX")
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
    "map info = {UTM, 1, 1, 500010, 6000020, 10, 20, 55, North, WGS-84}\n")
space = ('\tCoordinateSpace Begin\n\t\tDatum\t= "WGS84"\n\t\tProjection\t= "NUTM55"\n'
         '\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n')
for name in ("native", "classes"):
    open(f"{w}/{name}.kss", "w").write(
        'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n'
        '\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tDataFile\t= "%s/ramp"\n' % w + space +
        '\tRasterInfo Begin\n\t\tCellType\t= IEEE4ByteReal\n'
        '\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n\t\t\tYdimension\t= 20\n\t\tCellInfo End\n'
        '\t\tNrOfLines\t= 48\n\t\tNrOfCellsPerLine\t= 64\n\t\tRegistrationCoord Begin\n'
        '\t\t\tEastings\t= 500010\n\t\t\tNorthings\t= 6000020\n\t\tRegistrationCoord End\n'
        '\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n')
def layer(dataset, kind):
    return ('\t\tStream Begin\n\t\t\tType\t= %s\n\t\t\tDataset\t= "%s"\n'
            '\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n'
            '\t\t\tFormula Begin\n\t\t\t\tFormula\t= "I1"\n\t\t\t\tFormulaArg Begin\n'
            '\t\t\t\t\tStreamInput\t= 1\n\t\t\t\t\tBandNumber\t= 1\n\t\t\t\tFormulaArg End\n'
            '\t\t\tFormula End\n\t\tStream End\n') % (kind, dataset)
def alg(name, surfaces):
    text = ('Algorithm Begin\n\tVersion\t= "7.1"\n\tName\t= "%s"\n' % name + space +
            '\tTopLeftCorner Begin\n\t\tEastings\t= 500010\n\t\tNorthings\t= 6000020\n'
            '\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tEastings\t= 500650\n'
            '\t\tNorthings\t= 5999060\n\tBottomRightCorner End\n\tOutputWidth\t= 640\n')
    for i, layers in enumerate(surfaces):
        text += '\tSurface Begin\n\t\tName\t= "s%d"\n\t\tColorMode\t= PSEUDO\n' % i
        text += "".join(layer(d, k) for d, k in layers) + '\tSurface End\n'
    open(f"{w}/{name}.alg", "w").write(text + 'Algorithm End\n')
alg("tif", [[("ramp.tif", "Pseudo")]])
alg("native", [[("native.kss", "Pseudo")]])
alg("classes", [[("classes.kss", "Classification")], [("native.kss", "Pseudo")]])
# The translated layer is in the current surface, searched before the others.
alg("after", [[("ramp.tif", "Pseudo")], [("native.kss", "Pseudo")]])
PY
gdal_translate -q -of GTiff "$work/ramp" "$work/ramp.tif"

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

# A translated current layer: its header is written beside it, then taken as it is.
run <<STEPS
window-at 0 0 640 480
open $work/tif.alg
idle
annot-region-header
annot-region-header
exit
STEPS
has "$(after annot-region-header 1)" "region-header: $work/ramp.kss"
has "$(after annot-region-header 2)" "region-header: $work/ramp.kss"
[[ -f $work/ramp.kss ]] || fail "no header written beside the GeoTIFF"
gdalinfo -json "$work/ramp.tif" >"$work/gdal.json"
/usr/bin/python3 - "$work" <<'PY' || fail "the written header is not georeferenced as gdalinfo reads the GeoTIFF"
import json, re, sys
w = sys.argv[1]
g = json.load(open(f"{w}/gdal.json"))
h = open(f"{w}/ramp.kss").read()
def value(name):
    return float(re.search(r"\b%s\s*=\s*(\S+)" % name, h).group(1))
t = g["geoTransform"]
want = {"Eastings": t[0], "Northings": t[3], "Xdimension": t[1], "Ydimension": -t[5],
        "NrOfCellsPerLine": g["size"][0], "NrOfLines": g["size"][1]}
bad = {k: (value(k), v) for k, v in want.items() if abs(value(k) - v) > 1e-9}
assert re.search(r'DataSetType\s*=\s*Translated', h), "not a translated header"
assert not bad, bad
PY

# A native current layer gives its own header; a classification layer's header (last surface
# first) goes before the raster layers of the current surface.
run <<STEPS
window-at 0 0 640 480
open $work/native.alg
idle
annot-region-header
open $work/classes.alg
idle
annot-region-header
exit
STEPS
has "$(after annot-region-header 1)" "region-header: $work/native.kss"
has "$(after annot-region-header 2)" "region-header: $work/classes.kss"

# The surface search: the translated layer that is found first decides. When its header cannot
# be written there is no default header (the native layer of another surface is not taken);
# once it can, it is written and given.
rm -f "$work/ramp.kss"
run <<STEPS
window-at 0 0 640 480
open $work/after.alg
idle
annot-open vector
idle
fail-io 1 $work
annot-region-header
fail-io 0 $work
annot-region-header
exit
STEPS
has "$(after annot-region-header 1)" "region-header: -"
has "$(after annot-region-header 2)" "region-header: $work/ramp.kss"
[[ $(ls "$work" | grep -c '^ramp\.kss') == 1 ]] || fail "a temporary header was left: $(ls "$work")"

# The Load chooser of a region layer without a file: the dataset-header chooser on the default
# header; of a vector layer: the vector-file chooser without a name.
run <<STEPS
window-at 0 0 640 480
open $work/native.alg
idle
annot-open region
idle
annot-load-chooser
open $work/tif.alg
idle
annot-open vector
idle
annot-load-chooser
annot-palette object 4
annot-load-chooser $work/none.ksv
annot-wait
annot-state
annot-palette object 1
annot-save $work/drawn.ksv
annot-state
exit
STEPS
has "$(after annot-load-chooser 1)" "annot-load-chooser: 1 name $work/native.kss"
has "$(after annot-load-chooser 2)" "annot-load-chooser: 0 name -"
# Answering the Load or the Save chooser returns a drawing tool to the edit-points tool: its
# mode palette entry, no object tool, the marquee.
has "$(after annot-palette 1)" "palette: mode -1 object 4 change -1 special -1 behaviour 0 flags 0 enabled 1"
has "$(after annot-state 1)" "palette: mode 4 object -1 change -1 special -1 behaviour 1 flags 0 enabled 1"
has "$(after annot-palette 2)" "palette: mode -1 object 1 change -1 special -1 behaviour 0 flags 0 enabled 1"
has "$(after annot-state 2)" "palette: mode 4 object -1 change -1 special -1 behaviour 1 flags 0 enabled 1"
grep -q " class 1 " <<<"$(after annot-state 2)" || fail "tool class: $(after annot-state 2)"
echo "PASS"
