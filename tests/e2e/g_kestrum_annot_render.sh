#!/usr/bin/env bash
# A box, a filled polygon and a poly line drawn in the editor and saved with Save: the saved
# vector file drawn by ksm_psgen and rendered by Ghostscript paints, within one pixel, the pixels
# gdal_rasterize -at burns from the editor's own objects written as GeoJSON (but for the mitre
# of the polygon's sharp apex, 2 pixels).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkarender.XXXXXX")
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
    'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n'
    '\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tDataFile\t= "%s/ramp"\n' % w + space +
    '\tRasterInfo Begin\n\t\tCellType\t= IEEE4ByteReal\n'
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
PY

after() { # the lines printed by the n-th step that starts with $1
    awk -v s="step: $1" -v n="${2:-1}" '
        index($0, "step: ") == 1 { on = (index($0, s) == 1) ? (++k == n) : 0; next }
        on' "$work/out.txt"
}
mkdir "$work/out"
"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open vector
idle
annot-objects add box 500100 5999900 500200 5999800
annot-objects add polygon 500300 5999900 500400 5999900 500350 5999700
annot-objects add poly 500050 5999600 500500 5999650 500600 5999550
annot-fill 1 1
annot-save $work/out/notes.ksv
annot-files-dump
exit
STEPS
grep -qxF "status: Annotation: Created File $work/out/notes.ksv" <<<"$(after annot-save)" ||
    fail "not saved: $(after annot-save)"

# The editor's objects as GeoJSON: outlines as lines, the filled polygon as a polygon.
after annot-files-dump >"$work/dump.txt"
/usr/bin/python3 - "$work/objects.geojson" "$work/dump.txt" <<'PY' || fail "dump: $(cat "$work/dump.txt")"
import json, sys
features, current = [], None
for line in open(sys.argv[2]):
    w = line.split()
    if w and w[0] == "obj:":
        current = {"type": int(w[2]), "fill": int(w[w.index("fill") + 1]), "pts": []}
        features.append(current)
    elif w and w[0] == "pt:":
        current["pts"].append([float(w[1]), float(w[2])])
    elif w and w[0] == "corners:" and not current["pts"]:
        x1, y1, x2, y2 = map(float, w[1:5])
        current["pts"] = [[x1, y1], [x2, y1], [x2, y2], [x1, y2]]
out = []
for f in features:
    ring = f["pts"] + ([f["pts"][0]] if f["type"] in (1, 4) else [])
    geometry = ({"type": "Polygon", "coordinates": [ring]} if f["fill"] == 1 else
                {"type": "LineString", "coordinates": ring})
    out.append({"type": "Feature", "properties": {}, "geometry": geometry})
assert [f["type"] for f in features] == [1, 4, 0], features
json.dump({"type": "FeatureCollection", "features": out}, open(sys.argv[1], "w"))
PY
gdal_rasterize -q -at -burn 1 -init 0 -ot Byte -of ENVI -te 500000 5999520 500640 6000000 \
    -ts 640 480 "$work/objects.geojson" "$work/burned" || fail "gdal_rasterize"

# The saved file drawn as the window's link would draw it, and rendered.
KSM_OVERLAY_COLOR=000000 "$KESTRUM_BIN/ksm_psgen" POSTSCRIPT WGS84 NUTM55 EN METERS 0 500000 \
    6000000 500640 5999520 640 480 72 72 "$work/out/notes.ksv|$work/ramp.alg" \
    >"$work/notes.ps" 2>"$work/psgen.err" || fail "ksm_psgen: $(cat "$work/psgen.err")"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r72 -g640x480 -dGraphicsAlphaBits=1 \
    -sOutputFile="$work/notes.pgm" "$work/notes.ps" || fail "gs"

/usr/bin/python3 - "$work/burned" "$work/notes.pgm" <<'PY' || fail "pictures differ"
import sys
W, H = 640, 480
burned = open(sys.argv[1], "rb").read()
pgm = open(sys.argv[2], "rb").read()
# P5 header: magic, width, height, maximum (comments between), then one byte a pixel.
import re
m = re.match(rb"P5(?:\s+|#[^\n]*\n)+(\d+)(?:\s+|#[^\n]*\n)+(\d+)(?:\s+|#[^\n]*\n)+(\d+)\s", pgm)
assert m and int(m.group(1)) == W and int(m.group(2)) == H, pgm[:80]
pixels = pgm[m.end():]
a = {(i % W, i // W) for i in range(W * H) if burned[i]}
b = {(i % W, i // W) for i in range(W * H) if pixels[i] < 128}
assert len(a) > 2000 and len(b) > 2000, (len(a), len(b))
def near(p, s):
    return any((p[0] + dx, p[1] + dy) in s for dx in (-1, 0, 1) for dy in (-1, 0, 1))
far_a = [p for p in a if not near(p, b)]
far_b = [p for p in b if not near(p, a)]
# The one exception: a stroke's mitre at the polygon's sharp apex reaches 2 pixels beyond it.
def near2(p, s):
    return any((p[0] + dx, p[1] + dy) in s for dx in range(-2, 3) for dy in range(-2, 3))
assert not far_a, (len(a), len(b), far_a[:5])
assert len(far_b) <= 4 and all(near2(p, a) and abs(p[0] - 350) <= 2 for p in far_b), far_b
print("painted", len(a), len(b))
PY
echo "PASS"
