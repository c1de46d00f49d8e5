#!/usr/bin/env bash
# SAVE ... AS DATASET through the installed program against GDAL: an algorithm whose one layer
# reads band 2 of a generated three-band raster is saved as a dataset whose data file is
# gdal_translate's band 2 of the raster's ENVI twin, byte for byte; the layer's band count is
# gdalinfo's; GO ... MATCH matches the other layer of the current layer's type and stops for an
# algorithm that does not hold the current layer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
prog="$KESTRUM_BIN/g_kestrum"
work=$(mktemp -d "${KSMTMP:-/tmp}/gksave.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
# A test installation whose batch folder holds the installation's scripts and the test's, named
# bare: the program splits its -b argument at blanks, and the test's folder may hold one.
mkdir -p "$work/tree/batch"
for d in "$KESTRUM"/*; do [[ $(basename "$d") == batch ]] || ln -s "$d" "$work/tree/"; done
if [[ -d $KESTRUM/batch ]]; then cp "$KESTRUM"/batch/* "$work/tree/batch/"; fi
export KESTRUM="$work/tree"
run() { # script name; prints the status and the message
    set +e
    msg=$(timeout 600 "$prog" -b "$1" 2>&1)
    rc=$?
    set -e
    printf '%s %s\n' "$rc" "$(tail -1 <<<"$msg")"
}

/usr/bin/python3 - "$work/gen" <<'PY'
import sys
w, h, bands = 320, 256, 3
out = bytearray()
for y in range(h):
    for b in range(bands):
        out += bytes(((x * (b + 1) + y * 7 + (x * y) // 13) & 255) for x in range(w))
open(sys.argv[1], "wb").write(out)
open(sys.argv[1] + ".hdr", "w").write(
    "ENVI\nsamples = %d\nlines = %d\nbands = %d\nheader offset = 0\nfile type = ENVI Standard\n"
    "data type = 1\ninterleave = bil\nbyte order = 0\n" % (w, h, bands))
open(sys.argv[1] + ".kss", "w").write(
    "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n"
    "\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n"
    "\t\tCoordinateType\t= RAW\n\tCoordinateSpace End\n\tRasterInfo Begin\n"
    "\t\tCellType\t= Unsigned8BitInteger\n\t\tNrOfLines\t= %d\n\t\tNrOfCellsPerLine\t= %d\n"
    "\t\tNrOfBands\t= %d\n\tRasterInfo End\nDatasetHeader End\n" % (h, w, bands))
PY
cat >"$work/band2.alg" <<'ALG'
Algorithm Begin
	Version		= "7.1"
	Name		= "band2"
	CoordinateSpace Begin
		Datum		= "RAW"
		Projection	= "RAW"
		CoordinateType	= RAW
	CoordinateSpace End
	TopLeftCorner Begin
		MetersX	= 0
		MetersY	= 0
	TopLeftCorner End
	BottomRightCorner Begin
		MetersX	= 320
		MetersY	= 256
	BottomRightCorner End
	SuperSampling	= NearestNeighbour
	OutputWidth	= 320
	Surface Begin
		Name		= "band2"
		ColorMode	= DATASET
		Stream Begin
			Type		= Pseudo
			Dataset		= "gen.kss"
			StreamInput Begin
				StreamInputID	= 1
			StreamInput End
			Formula Begin
				Formula		= "I1"
				FormulaArg Begin
					StreamInput	= 1
					BandNumber	= 2
				FormulaArg End
			Formula End
		Stream End
	Surface End
Algorithm End
ALG
cat >"$work/tree/batch/save.ksb" <<KSB
\$a = LOAD ALGORITHM "$work/band2.alg"
SAVE \$a AS DATASET "$work/x.kss" UINT8 "none" 320 256
\$e = \$ERROR
EXIT 3 "saved " + \$e + " " + GET LAYER BAND COUNT
KSB
bands=$(gdalinfo -json "$work/gen" | /usr/bin/python3 -c 'import json,sys; print(len(json.load(sys.stdin)["bands"]))')
[[ $(run "save.ksb") == "3 saved 0 $bands" ]] || fail "save: $(run "save.ksb")"
gdal_translate -q -of ENVI -b 2 "$work/gen" "$work/ref"
cmp "$work/x" "$work/ref" || fail "save: the data differ from gdal_translate's band 2"
grep -q "NrOfBands	= 1" "$work/x.kss" || fail "save: header $(cat "$work/x.kss")"

# SAVE of an algorithm in latitude and longitude of "GEODETIC" that reaches beyond its dataset of
# 40 x 30 cells of 0.001 degrees from (146.5, -37.2): the file's corners are the data's.
/usr/bin/python3 - "$work" <<'PY'
import os, sys
sys.path.insert(0, os.path.join(os.environ["KESTRUM_SOURCE_DIR"], "tests", "ksswarp"))
import numpy as np
import warp_data as wd
w = sys.argv[1]
lon, lat, step = 146.5, -37.2, 0.001
wd.write_dataset(os.path.join(w, "geo.kss"), np.zeros((30, 40), np.uint8), "WGS84", "GEODETIC",
                 "LL", (step, step), (lon, lat))
text = open(os.path.join(w, "band2.alg")).read()
text = text[:text.index("\tCoordinateSpace Begin")] + wd.space_block("WGS84", "GEODETIC", "LL", 1) + \
    "\n" + wd.point_block("TopLeftCorner", lon - 0.01, lat + 0.01, "LL", 1) + "\n" + \
    wd.point_block("BottomRightCorner", lon + 0.06, lat - 0.05, "LL", 1) + "\n" + \
    text[text.index("\tSuperSampling"):].replace("gen.kss", "geo.kss").replace(
        "BandNumber\t= 2", "BandNumber\t= 1")
open(os.path.join(w, "wide.alg"), "w").write(text)
PY
printf '$a = LOAD ALGORITHM "%s/wide.alg"\nSAVE $a "%s/clipped.alg"\nEXIT 3 "saved " + $ERROR\n' \
    "$work" "$work" >"$work/tree/batch/clip.ksb"
[[ $(run "clip.ksb") == "3 saved 0" ]] || fail "clip: $(run "clip.ksb")"
got=$(sed -n '/^\tTopLeftCorner Begin/,/^\tBottomRightCorner End/p' "$work/clipped.alg" |
    awk '/itude/ {printf "%s %s ", $1, $3}')
[[ $got == "Latitude -37:12:0.0 Longitude 146:30:0.0 Latitude -37:13:48.0 Longitude 146:32:24.0 " ]] ||
    fail "clip: corners $got"
# Its default page holds the 0.07 degrees across on 8.5 inches of letter paper, at a scale of
# 0.07 times geod's 111319.491 metres a degree (+a=6378137 +b=6378137) over 215.9 millimetres; the
# page's 11 inches reach 0.07 * 11 / 8.5 degrees below the content's top at -37.19.
got=$(sed -n '/^\t\tPageExtents Begin/,/^\t\tPageExtents End/p' "$work/clipped.alg" |
    awk '/itude/ {printf "%s %s ", $1, $3}')
[[ $got == "Latitude -37:11:24.0 Longitude 146:29:24.0 Latitude -37:16:50.117647059 Longitude 146:33:36.0 " ]] ||
    fail "clip: page $got"
grep -q "^		Scale		= 36092.470" "$work/clipped.alg" || fail "clip: $(grep Scale "$work/clipped.alg")"

# GO ... MATCH: the current layer's histogram is given to the other layer of its type, whose
# transform then differs from the straight line it had; an algorithm that does not hold the
# current layer stops the script.
data="$KESTRUM_TEST_DATA/ksmde"
/usr/bin/python3 - "$work/band2.alg" "$work/two.alg" <<'PY'
import sys
text = open(sys.argv[1]).read().replace("ColorMode\t= DATASET", "ColorMode\t= PSEUDO")
stream = text[text.index("\t\tStream Begin"):text.index("\t\tStream End") + len("\t\tStream End\n")]
line = ("\t\t\tTransform Begin\n\t\t\t\tType\t= Linear\n\t\t\t\tMinimumInputValue\t= 0\n"
        "\t\t\t\tMaximumInputValue\t= 255\n\t\t\t\tMinimumOutputValue\t= 0\n"
        "\t\t\t\tMaximumOutputValue\t= 255\n\t\t\t\tLinearDef Begin\n\t\t\t\t\tNumberOfPoints\t= 2\n"
        "\t\t\t\t\tPoints\t= {0 0 1 1}\n\t\t\t\tLinearDef End\n\t\t\tTransform End\n")
first = stream.replace("\t\tStream End", line + "\t\tStream End")
second = first.replace("BandNumber\t= 2", "BandNumber\t= 3")
open(sys.argv[2], "w").write(text.replace(stream, first + second))
PY
cat >"$work/tree/batch/match.ksb" <<KSB
\$a = LOAD ALGORITHM "$work/two.alg"
GO \$a 320 256 MATCH
\$r = "" + \$ERROR
SAVE \$a "$work/matched.alg"
EXIT 4 "matched " + \$r
KSB
[[ $(run "match.ksb") == "4 matched 0" ]] || fail "match: $(run "match.ksb")"
# The two layers' curves: one (the current layer's) is still the straight line, the other not.
/usr/bin/python3 - "$work/matched.alg" <<'PY' || fail "match: $(grep -A3 LinearDef "$work/matched.alg")"
import re, sys
curves = [re.sub(r"\s+", " ", c).strip() for c in
          re.findall(r"LinearDef Begin(.*?)LinearDef End", open(sys.argv[1]).read(), re.S)]
straight = "NumberOfPoints = 2 Points = { 0.000000 0.000000 1.000000 1.000000 }"
sys.exit(0 if len(curves) == 2 and curves.count(straight) == 1 else 1)
PY
cat >"$work/tree/batch/nomatch.ksb" <<KSB
\$a = LOAD ALGORITHM "$data/rgb.alg"
\$b = LOAD ALGORITHM "$work/band2.alg"
GO \$a MATCH
EXIT 5
KSB
out=$(run "nomatch.ksb")
[[ $out == 1\ * && $out == *"Current Layer is not part of the Algorithm"* ]] || fail "nomatch: $out"
# SAVE AS VIRTUAL DATASET, then File > Open of the file: Openany.ksb shows the algorithm it
# holds, and the window is GDAL's picture of the data; a plain dataset opens with a default
# algorithm.
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
printf '$a = LOAD ALGORITHM "%s/rgb.alg"\nSAVE $a AS VIRTUAL DATASET "%s/virtual.kss"\nEXIT 0 "saved " + $ERROR\n' \
    "$data" "$work" >"$work/tree/batch/virtual.ksb"
out=$(timeout 600 "$probe" 2>"$work/virtual.err" <<STEPS
batch "$work/tree/batch/virtual.ksb"
window-at 0 0 320 256
open $work/virtual.kss
batch-wait
idle
dump $work/virtual.ppm
open $data/rgb.kss
batch-wait
exit
STEPS
) || fail "virtual: probe: $(err_report "$work/virtual.err")"
grep -qx "batch: job [0-9]* status 0 message saved 0" <<<"$out" || fail "virtual: $out"
[[ $(grep -c "^batch: Openany.ksb " <<<"$out") == 2 ]] || fail "virtual: not through Openany.ksb: $out"
! grep -q "Cannot open file" <<<"$out" || fail "virtual: $out"
gdal_translate -q -of PNM "$data/rgb" "$work/virtual_ref.ppm"
cmp <(ppmtoppm <"$work/virtual_ref.ppm") <(ppmtoppm <"$work/virtual.ppm") ||
    fail "virtual: the window differs from GDAL's picture"
# Openmosaic.ksb (the loader's road for adding a dataset to the current surface): the window's
# algorithm gains one layer of its current layer's type over the added dataset and is drawn.
printf '$w = WINDOW\n$a = COPY ALGORITHM FROM $w\nSAVE $a "%s/mosaic.alg"\nEXIT 0\n' "$work" \
    >"$work/tree/batch/mosaic_save.ksb"
out=$(timeout 600 "$probe" 2>"$work/mosaic.err" <<STEPS
window-at 0 0 320 256
open $data/rgb.alg
batch-wait
idle
batch Openmosaic.ksb "$work/gen.kss" FALSE
idle
batch "$work/tree/batch/mosaic_save.ksb"
exit
STEPS
) || fail "mosaic: probe: $(err_report "$work/mosaic.err")"
grep -q "^batch: job [0-9]* status 0 message $" <<<"$out" || fail "mosaic: $out"
! grep -q "status [1-9]" <<<"$out" || fail "mosaic: $out"
/usr/bin/python3 - "$work/mosaic.alg" "$work/gen.kss" <<'PY' || fail "mosaic: $(grep -n 'Stream Begin\|Dataset\|StreamType' "$work/mosaic.alg")"
import re, sys
text = open(sys.argv[1]).read()
streams = text.split("Stream Begin")[1:]
assert len(streams) == 4, len(streams)
types = [re.search(r"\bType\s*=\s*(\S+)", s).group(1) for s in streams]
added = [i for i, s in enumerate(streams) if '"gen.kss"' in s or sys.argv[2] in s]
assert len(added) == 1, added
others = [t for i, t in enumerate(types) if i != added[0]]
assert types[added[0]] in others, types
PY
# Open into New Surface (Openany.ksb with FALSE): the window keeps its algorithm, which gains a
# surface whose one layer reads the opened dataset.
out=$(timeout 600 "$probe" 2>"$work/newsurface.err" <<STEPS
window-at 0 0 320 256
open $data/rgb.alg
batch-wait
idle
open-new-surface $work/gen.kss
batch-wait
idle
batch "$work/tree/batch/mosaic_save.ksb"
exit
STEPS
) || fail "new surface: probe: $(err_report "$work/newsurface.err")"
grep -q "^batch: Openany.ksb $work/gen.kss FALSE" <<<"$out" || fail "new surface: $out"
! grep -q "status [1-9]" <<<"$out" || fail "new surface: $out"
/usr/bin/python3 - "$work/mosaic.alg" "$work/gen.kss" "$data/rgb.alg" <<'PY' || fail "new surface: $(grep -n 'Surface Begin\|Stream Begin\|Dataset' "$work/mosaic.alg")"
import sys
def surfaces(path):
    return [[s.split("Stream End")[0] for s in part.split("Stream Begin")[1:]]
            for part in open(path).read().split("Surface Begin")[1:]]
got, before = surfaces(sys.argv[1]), surfaces(sys.argv[3])
assert len(got) == len(before) + 1, (len(got), len(before))
new = [s for s in got if any("gen.kss" in t for t in s)]
assert len(new) == 1 and len(new[0]) == 1, new
assert sum(len(s) for s in got) == sum(len(s) for s in before) + 1
PY
# Go_Limits_99 (the algorithm window's button): the current window's current layer is clipped at
# 99 % and shown, so its colour reaches 0 and 255 more often and the others stay as they were.
out=$(timeout 600 "$probe" 2>"$work/limits.err" <<STEPS
window-at 0 0 320 256
open $data/rgb.alg
idle
dump $work/before.ppm
batch Go_Limits_99
idle
dump $work/after.ppm
exit
STEPS
) || fail "limits: probe: $(err_report "$work/limits.err")"
grep -qx "batch: job [0-9]* status 0 message " <<<"$out" || fail "limits: $out"
/usr/bin/python3 - "$work/before.ppm" "$work/after.ppm" <<'PY' || fail "limits: the window did not change as clipped"
import sys
def ppm(path):
    d = open(path, "rb").read()
    parts = d.split(maxsplit=4)
    w, h = int(parts[1]), int(parts[2])
    return parts[4][-w * h * 3:]
a, b = ppm(sys.argv[1]), ppm(sys.argv[2])
ends = lambda px, c: sum(1 for i in range(c, len(px), 3) if px[i] in (0, 255))
same = lambda c: all(a[i] == b[i] for i in range(c, len(a), 3))
sys.exit(0 if ends(b, 0) > ends(a, 0) and same(1) and same(2) else 1)
PY
echo "save: ok"
