#!/usr/bin/env bash
# Save As Dataset of an RGB algorithm over a generated three-band U8 dataset with an ENVI twin:
# the RGB output of identity layers equals the source bands; greyscale and a formula's data
# values equal gdal_calc.py's over the twin; the null-value, name and directory checks; an
# existing output asked about; Stop part way; the window closed while its job writes.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gksaveas.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v gdal_calc.py >/dev/null || fail "gdal_calc.py missing"
cp "$KESTRUM_TEST_DATA"/editors/u8.kss "$KESTRUM_TEST_DATA"/editors/rgb.alg "$work/"
mkdir "$work/big" "$work/out.kss"
# A small dataset and its ENVI twin; a large one (same extents, 8 m cells) to stop part way.
/usr/bin/python3 - "$work" <<'PY'
import sys, numpy as np
w = sys.argv[1]
rng = np.random.default_rng(11)
rng.integers(0, 256, (120, 3, 160), dtype=np.uint8).tofile(w + "/u8")  # by line, then band
open(w + "/u8.hdr", "w").write("ENVI\nsamples = 160\nlines = 120\nbands = 3\nheader offset = 0\n"
                               "file type = ENVI Standard\ndata type = 1\ninterleave = bil\nbyte order = 0\n")
rng.integers(0, 256, (1500, 3, 2000), dtype=np.uint8).tofile(w + "/big/u8")
PY
sed -e 's/= 100$/= 8/' -e 's/NrOfLines\t= 120/NrOfLines\t= 1500/' \
    -e 's/NrOfCellsPerLine\t= 160/NrOfCellsPerLine\t= 2000/' "$work/u8.kss" >"$work/big/u8.kss"
cp "$work/rgb.alg" "$work/big/"
grep -q "NrOfLines	= 1500" "$work/big/u8.kss" || fail "big header: $(cat "$work/big/u8.kss")"
# The same dataset in a raw space (metres from the top-left corner) and its algorithm.
mkdir "$work/raw"
cp "$work/u8" "$work/raw/u8"
/usr/bin/python3 - "$work" <<'PY'
import sys, re
w = sys.argv[1]
space = '\tCoordinateSpace Begin\n\t\tDatum\t= "RAW"\n\t\tProjection\t= "RAW"\n\t\tCoordinateType\t= RAW\n\tCoordinateSpace End\n'
k = open(w + "/u8.kss").read()
k = re.sub(r"\tCoordinateSpace Begin.*?CoordinateSpace End\n", space, k, flags=re.S)
k = re.sub(r"RegistrationCoord Begin.*?RegistrationCoord End", "RegistrationCoord Begin\n\t\t\tMetersX\t= 0\n\t\t\tMetersY\t= 0\n\t\tRegistrationCoord End", k, flags=re.S)
open(w + "/raw/u8.kss", "w").write(k)
a = open(w + "/rgb.alg").read()
a = re.sub(r"\tCoordinateSpace Begin.*?CoordinateSpace End\n", space, a, count=1, flags=re.S)
a = re.sub(r"TopLeftCorner Begin.*?TopLeftCorner End", "TopLeftCorner Begin\n\t\tMetersX\t= 0\n\t\tMetersY\t= 0\n\tTopLeftCorner End", a, flags=re.S)
a = re.sub(r"BottomRightCorner Begin.*?BottomRightCorner End", "BottomRightCorner Begin\n\t\tMetersX\t= 16000\n\t\tMetersY\t= 12000\n\tBottomRightCorner End", a, flags=re.S)
open(w + "/raw/rgb.alg", "w").write(a)
PY
# A layer whose transform bends at the middle of the input range: (127.5, 63.75).
sed -e '0,/NumberOfPoints\t= 2/s//NumberOfPoints\t= 3/' \
    -e '0,/Points\t= {0 0 1 1}/s//Points\t= {0 0 0.5 0.25 1 1}/' "$work/rgb.alg" >"$work/tr.alg"
grep -q "0.5 0.25" "$work/tr.alg" || fail "tr.alg: $(cat "$work/tr.alg")"
ln -s u8.kss "$work/link.kss"
ln -s u8.kss "$work/big/link.kss"
cp "$work/u8.kss" "$work/other.kss"
cp "$work/u8" "$work/other"
cp "$work/u8.kss" "$work/u8.kss.before"
cp "$work/u8" "$work/u8.before"
cp "$work/big/u8.kss" "$work/big/u8.kss.before"

"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 320 256
open $work/rgb.alg
idle
# rgb
saveas "$work/rgb.kss" mode 1 size 160 120
# grey
saveas "$work/grey.kss" mode 4 size 160 120
# null-fraction
saveas "$work/n1.kss" mode 4 size 160 120 null 2.5
# null-negative
saveas "$work/n2.kss" mode 4 size 160 120 null -1
# directory
saveas "$work/out.kss" mode 3 size 160 120
# no-directory
saveas "$work/missing/o.kss" mode 1 size 160 120
# no-extension
saveas "$work/plain" mode 4 size 160 120
# keep
saveas "$work/rgb.kss" mode 4 size 160 120 no
# colour-table
saveas "$work/table.kss" mode 2 size 160 120
# tif
saveas "$work/copy.tif" mode 3 size 160 120 null 7 translator .tif drop
# sum
cb formula_open_cb
frm-text INPUT1+INPUT2
frm-cmd apply_button
saveas "$work/sum.kss" mode 3 type 8 size 160 120 drop
# over-input
saveas "$work/u8.kss" mode 3 type 8 size 160 120 yes
# over-data
saveas "$work/u8.alt" mode 3 type 8 size 160 120 yes
# over-link
saveas "$work/link.kss" mode 1 size 160 120 yes
# over-formula-dataset
frm-text INPUT1+NRROWS(D1)*0
frm-cmd apply_button
frm-dataset 1 $work/other.kss
saveas "$work/other.kss" mode 3 type 8 size 160 120 yes
# transform
cb close_current_dest_cb
window-at 0 0 320 256
open $work/tr.alg
idle
saveas "$work/tr.kss" mode 3 type 9 size 160 120 null 7
# raw
cb close_current_dest_cb
window-at 0 0 320 256
open $work/raw/rgb.alg
idle
saveas "$work/raw_out.hdr" mode 1 size 160 120 translator .hdr world-file
# big
cb close_current_dest_cb
window-at 0 0 320 256
open $work/big/rgb.alg
idle
# stop
saveas "$work/stopped.kss" mode 1 size 2000 1500 stop-at 5
# close
saveas "$work/closed.kss" mode 1 size 2000 1500 close-at 5
# stop-over-link
window-at 0 0 320 256
open $work/big/rgb.alg
idle
saveas "$work/big/link.kss" mode 3 type 8 size 2000 1500 stop-at 5 yes
state
STEPS
out="$work/out.txt"
part() { awk -v p="step: # $1" '$0 == p {on = 1; next} /^step: # / {on = 0} on' "$out"; }
has() { part "$1" | grep -qxF -- "$2" || fail "$1: no line \"$2\": $(part "$1")"; }
hasnt() { ! part "$1" | grep -qF -- "$2" || fail "$1: a line \"$2\": $(part "$1")"; }
complete() { has "$1" "notice: Save As Dataset \"$2\" Complete"; }

# RGB of identity layers: the data file is the source's bands, byte for byte.
complete rgb "$work/rgb.kss"
has rgb "saveas: running 0 percent 100 stopped 0"
cmp "$work/rgb" "$work/u8" || fail "rgb output differs from the source bands"
grep -q 'Value		= "Red"' "$work/rgb.kss" || fail "rgb header: $(cat "$work/rgb.kss")"

# Greyscale: (77 red + 150 green + 29 blue) / 256, as gdal_calc.py computes it over the twin.
complete grey "$work/grey.kss"
gdal_calc.py --quiet -A "$work/u8" --A_band=1 -B "$work/u8" --B_band=2 -C "$work/u8" --C_band=3 \
    --calc="(77*A.astype(int)+150*B.astype(int)+29*C.astype(int))//256" --type=Byte \
    --format=ENVI --outfile="$work/grey_gdal" >/dev/null
cmp "$work/grey" "$work/grey_gdal" || fail "grey output differs from gdal_calc.py"

has null-fraction "notice: Bad output null value (2.5), contains fractional portion when output type is an integer"
has null-negative "notice: Null value (-1.000000) < minimum (0.000000) for specified output type"
complete null-negative "$work/n2.kss"
# A directory as name, or a name in a missing directory: the notice, and nothing written.
has directory "notice: Specified output file is a directory ($work/out.kss)"
hasnt directory "Complete"
[[ -z $(ls -A "$work/out.kss") ]] || fail "directory: something was written into it"
[[ ! -e $work/out ]] || fail "directory: a data file was written"
has no-directory "notice: $work/missing is not a directory"
hasnt no-directory "Complete"
has no-extension "notice: Invalid output file specification: $work/plain"
complete no-extension "$work/plain"
# An existing output: asked; No leaves it as it was.
has keep "question: Output file:\"$work/rgb.kss\" exists. Do you want to overwrite?"
hasnt keep "Complete"
cmp "$work/rgb" "$work/u8" || fail "keep: the output changed"
hasnt colour-table "Complete"
[[ ! -e $work/table.kss ]] || fail "colour-table: written without a translator"

# Data values of INPUT1+INPUT2 over bands 1 and 2 in 4-byte reals: the Red layer's band (the
# stack is written in dataset order, last layer first) equals gdal_calc.py's cell for cell.
complete sum "$work/sum.kss"
gdal_calc.py --quiet -A "$work/u8" --A_band=1 -B "$work/u8" --B_band=2 \
    --calc="A.astype(numpy.float32)+B" --type=Float32 --format=ENVI --outfile="$work/sum_gdal" >/dev/null
/usr/bin/python3 - "$work" <<'PY' || fail "sum differs from gdal_calc.py"
import sys, re, numpy as np
w = sys.argv[1]
head = open(w + "/sum.kss").read()
assert "IEEE4ByteReal" in head, head
names = re.findall(r'BandId Begin\s+Value\s+= "([^"]*)"', head)
ours = np.fromfile(w + "/sum", dtype="<f4").reshape(120, len(names), 160)
red = ours[:, names.index("Red 1")]
want = np.fromfile(w + "/sum_gdal", dtype="<f4").reshape(120, 160)
assert (red == want).all(), "differ at %s" % (np.argwhere(red != want)[:3],)
PY

# Through a translator with world files asked for, a raw space cannot have one: the notice, and
# the dataset is still written.
has raw "notice: Cannot write world file for $work/raw_out.hdr due to RAW datum, projection and/or coordinate system type."
complete raw "$work/raw_out.hdr"
[[ -s $work/raw_out.hdr ]] || fail "raw: no header written"
ls "$work"/raw_out.* | grep -qv '\.hdr$' || fail "raw: no data written: $(ls "$work")"

# Stop part way: the warning names the output, the progress closes, no completion notice.
has stop "notice: Warning:  Stopped while writing to \"$work/stopped.kss\".\\nThis may be a partially written dataset\\n"
hasnt stop "Complete"
has stop "saveas: running 0 percent 100 stopped 1"
# The raster writer keeps an unfinished data file out of place.
[[ ! -e $work/stopped ]] || fail "stop: a partial data file was left in place"
# The window closed while its job wrote: the job was stopped and its worker awaited.
has close "saveas: window closed at 5%"
has close "notice: Warning:  Stopped while writing to \"$work/closed.kss\".\\nThis may be a partially written dataset\\n"
hasnt close "Complete"
# An output that is a dataset the algorithm reads, by its name, its data file, a link or a
# formula's dataset argument: the save
# is refused before it writes, and the input stays whole, also where a Stop would have left a
# new header over the old data.
for p in over-input over-data over-link over-formula-dataset stop-over-link; do
    hasnt $p "question:"
    hasnt $p "Complete"
done
source_notice() { has "$1" "notice: The file \"$2\" is a source dataset for the current Algorithm\\nPlease choose a different file name"; }
source_notice over-input "$work/u8.kss"
source_notice over-data "$work/u8.alt"
source_notice over-link "$work/link.kss"
source_notice stop-over-link "$work/big/link.kss"
has over-formula-dataset "frm-dataset-result: 1"
source_notice over-formula-dataset "$work/other.kss"
cmp "$work/other.kss" "$work/u8.kss.before" && cmp "$work/other" "$work/u8.before" ||
    fail "over-formula-dataset: the dataset changed"
cmp "$work/u8.kss" "$work/u8.kss.before" && cmp "$work/u8" "$work/u8.before" ||
    fail "over-input: the input dataset changed"
cmp "$work/big/u8.kss" "$work/big/u8.kss.before" || fail "stop-over-link: the input header changed"
[[ ! -e $work/u8.alt && ! -e $work/link && ! -e $work/big/link ]] || fail "over-input: files written"

# Through the GeoTIFF translator: gdalinfo reads the size, the cell size and the corner of the
# algorithm; the bands are the source's, cell for cell.
complete tif "$work/copy.tif"
/usr/bin/python3 - "$work" <<'PY' || fail "tif: differs from what gdalinfo and numpy read"
import sys, json, subprocess, numpy as np
from osgeo import gdal
w = sys.argv[1]
info = json.loads(subprocess.check_output(["gdalinfo", "-json", w + "/copy.tif"]))
assert info["size"] == [160, 120], info["size"]
assert np.allclose(info["geoTransform"], [300000, 100, 0, 6000000, 0, -100]), info["geoTransform"]
assert all(b["type"] == "Byte" for b in info["bands"]), info["bands"]
src = np.fromfile(w + "/u8", dtype=np.uint8).reshape(120, 3, 160)
out = gdal.Open(w + "/copy.tif").ReadAsArray()
got = sorted(out[i].tobytes() for i in range(3))
assert got == sorted(src[:, i].tobytes() for i in range(3)), "bands differ from the source"
PY

# Data values through a bent transform: numpy's interpolation over the same two segments; the
# header declares the null value.
complete transform "$work/tr.kss"
grep -qP '^\t\tNullCellValue\t= 7$' "$work/tr.kss" || fail "transform: header $(cat "$work/tr.kss")"
/usr/bin/python3 - "$work" <<'PY' || fail "transform: differs from numpy"
import sys, re, numpy as np
w = sys.argv[1]
head = open(w + "/tr.kss").read()
names = re.findall(r'BandId Begin\s+Value\s+= "([^"]*)"', head)
ours = np.fromfile(w + "/tr", dtype="<f8").reshape(120, len(names), 160)
band = np.fromfile(w + "/u8", dtype=np.uint8).reshape(120, 3, 160).astype(float)
want = np.interp(band[:, 0], [0, 127.5, 255], [0, 63.75, 255])
red = ours[:, names.index("Red 1")]
assert np.allclose(red, want, rtol=0, atol=1e-9), np.abs(red - want).max()
assert (ours[:, names.index("Green 2")] == band[:, 1]).all()
PY
echo OK
