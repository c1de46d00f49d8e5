#!/usr/bin/env bash
# The File menu of the installed main program driven as a person does, under Xvfb with openbox:
# menus opened with Alt+F and an item's own letter, names typed into the choosers, windows found
# by title, pictures read back from the screen.
# - File > Open of a native ".kss" dataset and of a GeoTIFF shows each with a picture equal to
#   GDAL's reading of the dataset through the installed pseudocolour table; no ".kss" is added to
#   the names. The GeoTIFF's path, typed into the chooser, holds blanks and letters outside ASCII
#   ("dir with spaces/Olinda São Paulo ç.tif"). A file that does not parse stays out of the File
#   History.
# - File > Add to Current Surface adds a dataset to the window's algorithm (File > Save As writes
#   it with both datasets).
# - File > Save As over an existing dataset header asks first; Cancel leaves the header as it was.
# - File > Save as Dataset on the Landsat natural-colour example asks for the name with its own
#   chooser and writes a dataset whose cells equal numpy's stretch of GDAL's reading of the bands.
# - The File History reaches the store at once: after the program is killed and started again,
#   Alt+F and 1 open the last file.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
here=$(cd "$(dirname "$0")" && pwd)
prog="$KESTRUM_BIN/g_kestrum"
stars="$KESTRUM/../sample-data/stars"
source "$(dirname "$0")/work_folder.bash"
work_folder gkfile
# No tip of the day to take the focus when it comes up.
"$KESTRUM_TEST_BIN/ksmguig_probe" pref-save-int "Show tips at startup 7.1" 0 >/dev/null 2>&1
unset QT_QPA_PLATFORM
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -f $stars/L7_ETMs.tif ]] || fail "sample data missing: $stars (run scripts/get-sample-data)"

# Two 8-bit rasters over the full range of the table, a native one and a GeoTIFF with another
# pattern; a dataset header to be kept; an algorithm that does not parse; the natural-colour
# example over its converted data.
tif="$work/dir with spaces/Olinda São Paulo ç.tif"
mkdir "$work/dir with spaces"
/usr/bin/python3 - "$work" "$tif" <<'PY'
import sys
import numpy as np
from osgeo import gdal, osr
w = sys.argv[1]
y, x = np.mgrid[0:128, 0:256]
ramp = x.astype(np.uint8)
waves = ((x * 7 + y * 13) % 256).astype(np.uint8)
waves[0, 0], waves[0, 1] = 0, 255
ramp.tofile(f"{w}/ramp")
space = ('\tCoordinateSpace Begin\n\t\tDatum\t= "WGS84"\n\t\tProjection\t= "NUTM55"\n'
         '\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n')
open(f"{w}/ramp.kss", "w").write(
    'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n'
    '\tByteOrder\t= LSBFirst\n' + space + '\tRasterInfo Begin\n'
    '\t\tCellType\t= Unsigned8BitInteger\n'
    '\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n\t\t\tYdimension\t= 10\n\t\tCellInfo End\n'
    '\t\tNrOfLines\t= 128\n\t\tNrOfCellsPerLine\t= 256\n\t\tRegistrationCoord Begin\n'
    '\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 6000000\n\t\tRegistrationCoord End\n'
    '\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n')
d = gdal.GetDriverByName("GTiff").Create(sys.argv[2], 256, 128, 1, gdal.GDT_Byte)
d.SetGeoTransform((500000, 10, 0, 6000000, 0, -10))
srs = osr.SpatialReference()
srs.ImportFromEPSG(32755)
d.SetProjection(srs.ExportToWkt())
d.GetRasterBand(1).WriteArray(waves)
d = None
open(f"{w}/broken.alg", "w").write("Algorithm Begin\n\tthis is not an algorithm\n")
PY
cp "$work/ramp.kss" "$work/keep.kss"
cp "$KESTRUM/examples/olinda_natural.alg" "$work/"
"$KESTRUM/../tools/real_examples" "$stars" "$work" >/dev/null || fail "real_examples"

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Run under the X server: $1 the program, $2 the work folder, $3 "first" or "again", $4 the
# GeoTIFF.
set -euo pipefail
prog=$1 w=$2 run=$3 tif=$4
source "$KESTRUM_SOURCE_DIR/tests/e2e/window_waits.bash"
screen() { xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$w/screen.png" || true; }
start_main_window
image_title='^\*\*\* 1 : .* \*\*\*$'

if [[ $run == again ]]; then
    # The history's first entry, by its number.
    menu alt+f
    xdotool key 1
    window '^\*\*\* 1 : olinda_natural\.alg \*\*\*$' >/dev/null
    echo "history opened"
    exit 0
fi

choose alt+f o '^Open$' "$w/ramp.kss"
image=$(window "$image_title")
gone '^Open$'
# Drawn once the window has been fitted to the dataset's 2:1 (it opened square).
for _ in $(seq 1 600); do
    [[ $(xwininfo -id "$image" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w / h }') == 2 ]] &&
        break
    sleep 0.1
done
sleep 1
shot "$image" "$w/kss.ppm"
choose alt+f o '^Open$' "$tif"
gone '^Open$'
sleep 1
shot "$image" "$w/tif.ppm" "$w/kss.ppm"
choose alt+f c '^Add into Current Surface' "$w/ramp.kss"
sleep 3
choose alt+f a '^Save As\.\.\.$' "$w/added.alg"
for _ in $(seq 1 100); do [[ -s $w/added.alg ]] && break; sleep 0.1; done

# Save As over a dataset header: the question (a dialog titled as the program), answered Cancel
# (Escape).
before=$(notices)
choose alt+f a '^Save As\.\.\.$' "$w/keep.kss"
asked=$(new_notice "$before") || { echo "no question before replacing keep.kss" >&2; exit 1; }
echo "asked: $(xdotool getwindowname "$asked")"
answer "$asked" Escape

# Save as Dataset on the natural colours: its chooser, then the dataset dialog's OK.
choose alt+f o '^Open$' "$w/olinda_natural.alg"
natural=$(window '^\*\*\* 1 : olinda_natural\.alg \*\*\*$')
choose alt+f d '^Save As Dataset$' "$w/natural_out.kss"
dialog=$(window '^Save As Kestrum Dataset$')
active "$dialog"
sleep 0.5
xdotool key Return
for _ in $(seq 1 600); do
    [[ -s $w/natural_out.kss && -s $w/natural_out ]] && break
    sleep 0.1
done
sleep 2
echo "saved"
SESSION

# A file that does not parse, opened as the Open chooser does: it stays out of the history.
QT_QPA_PLATFORM=offscreen "$KESTRUM_TEST_BIN/g_kestrum_probe" >"$work/broken.out" 2>&1 <<STEPS ||
open $work/broken.alg
idle
STEPS
    fail "probe: $(err_report "$work/broken.out")"
grep -q "File Hist" "$work/registry/user/registry" && fail "the file that did not parse is in the history"

session() { # $1: first or again
    bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1280x1024x24" \
        bash "$KESTRUM_SOURCE_DIR/tests/e2e/under_openbox.bash" bash \
        "$work/session.sh" "$prog" "$work" "$1" "$tif" >"$work/$1.out" 2>"$work/$1.err" ||
        { err_report "$work/$1.err" 20; fail "$1 session failed"; }
}
session first
grep -q '^saved$' "$work/first.out" || fail "the first session did not finish"

# The pictures against GDAL through the installed pseudocolour table, at the window's size.
lut_reference() { # $1 the dataset, $2 the window's picture, $3 the reference picture
    read -r ww wh < <(head -c 20 "$2" | sed -n 2p)
    gdal_translate -q -of PNM -r nearest -outsize "$ww" "$wh" "$1" "$work/grey.pgm"
    /usr/bin/python3 - "$KESTRUM/lut/pseudocolor.lut" "$work/grey.pgm" "$3" <<'PY'
import sys
import numpy as np
rows, inside = [], False
for line in open(sys.argv[1]):
    if "{" in line:
        inside = True
    elif "}" in line:
        inside = False
    elif inside and line.split():
        rows.append([int(v) for v in line.split()[1:4]])
table = (np.array(rows) >> 8).astype(np.uint8)
data = open(sys.argv[2], "rb").read().split(maxsplit=4)
w, h = int(data[1]), int(data[2])
grey = np.frombuffer(data[4][:w * h], np.uint8).reshape(h, w)
with open(sys.argv[3], "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (w, h) + table[grey].tobytes())
PY
}
for kind in kss tif; do
    src=$([[ $kind == kss ]] && echo "$work/ramp" || echo "$tif")
    if [[ $kind == kss ]]; then
        printf 'ENVI\nsamples = 256\nlines = 128\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\ndata type = 1\ninterleave = bsq\nbyte order = 0\n' \
            >"$work/ramp.hdr"
    fi
    lut_reference "$src" "$work/$kind.ppm" "$work/$kind.ref.ppm"
    read -r share odd < <(/usr/bin/python3 "$here/window_matches.py" "$work/$kind.ppm" \
        "$work/$kind.ref.ppm")
    /usr/bin/python3 -c "import sys; sys.exit(0 if float('$share') >= 0.99 else 1)" ||
        fail "$kind: $share of the window's pixels are GDAL's"
    [[ $odd == 0 ]] || fail "$kind: $odd pixels are no neighbour's value"
done

# Added to the surface: the saved algorithm reads both datasets.
grep -qF "$(basename "$tif")" "$work/added.alg" && grep -q "ramp.kss" "$work/added.alg" ||
    fail "the added dataset is not in the algorithm: $(grep Dataset "$work/added.alg")"
grep -q '^asked: ' "$work/first.out" || fail "no question before replacing keep.kss"
cmp -s "$work/ramp.kss" "$work/keep.kss" || fail "keep.kss was replaced after Cancel"
ls "$work"/*.kss.kss "$work/dir with spaces"/*.kss 2>/dev/null && fail "a name was given another extension"

# The saved natural colours: bands 3, 2, 1 as red, green and blue, stretched by the example's
# limits.
/usr/bin/python3 - "$work/natural_out.kss" "$stars/L7_ETMs.tif" <<'PY' || fail "the saved dataset"
import re
import sys
import numpy as np
from osgeo import gdal
header = open(sys.argv[1]).read()
def field(name):
    return int(re.search(name + r"\s*=\s*(\d+)", header).group(1))
w, h, bands = field("NrOfCellsPerLine"), field("NrOfLines"), field("NrOfBands")
assert "Unsigned8BitInteger" in header, "cell type"
assert bands == 3, f"{bands} bands written, not the three the RGB surface shows"
data = np.fromfile(sys.argv[1][:-4], np.uint8).reshape(h, bands, w)
etm = gdal.Open(sys.argv[2]).ReadAsArray()
assert (w, h) == (etm.shape[2], etm.shape[1]), ((w, h), etm.shape)
def stretch(v, lo, hi):
    c = np.clip(v.astype(np.float64), max(np.ceil(lo), 0), min(hi, 255))
    slope = 255.0 / (hi - lo)
    return np.clip(np.floor(slope * c + (0 - lo * slope) + 0.5), 0, 255).astype(np.uint8)
# The bands are named after the layers (the stack written from its bottom up).
names = re.findall(r'BandId Begin\s*Value\s*=\s*"([^"]*)"', header)
limits = {"Red": (3, 30, 125), "Green": (2, 40, 110), "Blue": (1, 55, 120)}
assert sorted(names) == sorted(limits), names
for k, name in enumerate(names):
    b, lo, hi = limits[name]
    wrong = np.count_nonzero(data[:, k, :] != stretch(etm[b - 1], lo, hi))
    assert wrong == 0, f"band {name}: {wrong} cells differ from numpy"
PY

# The history: in the store, without the file that did not parse; after a restart, entry 1.
grep -q '^"File Hist fspec1"=.*olinda_natural\.alg' "$work/registry/user/registry" ||
    fail "no history entry in the store: $(grep 'File Hist' "$work/registry/user/registry")"
session again
grep -q '^history opened$' "$work/again.out" || fail "the history did not survive the restart"
echo OK
