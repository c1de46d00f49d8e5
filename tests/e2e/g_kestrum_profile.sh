#!/usr/bin/env bash
# The Cell Profile window in pointer mode over a 3-band Int16 dataset (UTM 55, 10 m cells) with
# a null value, an ENVI twin for GDAL and a classified third band: every band's value and the
# 3 x 3 neighbours of band 1 equal what gdallocationinfo reads at the cell ("(null)" for the null
# value and outside the dataset), class 3 shows its name, a position half a cell left of the
# dataset reads no value of cell 0, averaging 2, 4 and 9 plots 5, another pointer mode disables
# the window; a sensor header of 800, 500 and 650 places bands 2, 3 and 1 from left to right with
# a reference spectrum on the same axis, and one with a band "Blue" is refused.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
here=$(cd "$(dirname "$0")" && pwd)
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkprof.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
command -v gdallocationinfo >/dev/null || { echo "FAIL: gdallocationinfo is missing" >&2; exit 1; }

# 6 x 5 cells from (500000, 6000000): band 1 holds 2, 4, 9 in the first three cells of line 0,
# band 2 the null value -9999 at cell 3 of line 2, band 3 (x + y) mod 5 with class 3 "Water".
/usr/bin/python3 - "$work" <<'PY'
import struct, sys
w = sys.argv[1]
def b1(x, y): return [2, 4, 9][x] if y == 0 and x < 3 else 100 * y + 7 * x - 300
def b2(x, y): return -9999 if (x, y) == (3, 2) else -20 * x + 11 * y
def b3(x, y): return (x + y) % 5
with open(f"{w}/prof3", "wb") as f:
    for y in range(5):
        for band in (b1, b2, b3):
            f.write(struct.pack("<6h", *[band(x, y) for x in range(6)]))
open(f"{w}/prof3.hdr", "w").write(
    "ENVI\nsamples = 6\nlines = 5\nbands = 3\nheader offset = 0\nfile type = ENVI Standard\n"
    "data type = 2\ninterleave = bil\nbyte order = 0\ndata ignore value = -9999\n"
    "map info = {UTM, 1, 1, 500000, 6000000, 10, 10, 55, North, WGS-84}\n")
space = ('\tCoordinateSpace Begin\n\t\tDatum\t= "WGS84"\n\t\tProjection\t= "NUTM55"\n'
         '\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n')
bands = "".join('\t\tBandId Begin\n\t\t\tValue\t= "%s"\n\t\tBandId End\n' % v
                for v in ("Red", "Near infrared", "classified"))
open(f"{w}/prof3.kss", "w").write(
    'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n'
    '\tByteOrder\t= LSBFirst\n' + space + '\tRasterInfo Begin\n'
    '\t\tCellType\t= Signed16BitInteger\n\t\tNullCellValue\t= -9999\n'
    '\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n\t\t\tYdimension\t= 10\n\t\tCellInfo End\n'
    '\t\tNrOfLines\t= 5\n\t\tNrOfCellsPerLine\t= 6\n\t\tRegistrationCoord Begin\n'
    '\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 6000000\n\t\tRegistrationCoord End\n'
    '\t\tNrOfBands\t= 3\n' + bands +
    '\t\tRegionInfo Begin\n\t\t\tType\t= Class\n\t\t\tRegionName\t= "Water"\n'
    '\t\t\tClassNumber\t= 3\n\t\tRegionInfo End\n\tRasterInfo End\nDatasetHeader End\n')
open(f"{w}/prof3.alg", "w").write(
    'Algorithm Begin\n\tVersion\t= "7.1"\n\tName\t= "prof3"\n' + space +
    '\tTopLeftCorner Begin\n\t\tEastings\t= 500000\n\t\tNorthings\t= 6000000\n'
    '\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tEastings\t= 500060\n'
    '\t\tNorthings\t= 5999950\n\tBottomRightCorner End\n\tOutputWidth\t= 120\n'
    '\tSurface Begin\n\t\tName\t= "prof3"\n\t\tColorMode\t= PSEUDO\n\t\tStream Begin\n'
    '\t\t\tType\t= Pseudo\n\t\t\tDataset\t= "prof3.kss"\n\t\t\tStreamInput Begin\n'
    '\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n\t\t\tFormula Begin\n'
    '\t\t\t\tFormula\t= "I1"\n\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n'
    '\t\t\t\t\tBandNumber\t= 1\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n'
    '\t\tStream End\n\tSurface End\nAlgorithm End\n')
def sensor(name, values):
    ids = "".join('\t\tBandId Begin\n\t\t\tValue\t= "%s"\n\t\tBandId End\n' % v for v in values)
    open(f"{w}/{name}.kss", "w").write(
        'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n'
        '\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n'
        '\t\tDatum\t= "RAW"\n\t\tProjection\t= "RAW"\n\t\tCoordinateType\t= RAW\n'
        '\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n'
        '\t\tNrOfBands\t= %d\n' % len(values) + ids + '\tRasterInfo End\nDatasetHeader End\n')
sensor("shuffled", ["800", "500", "650"])
sensor("named", ["450", "550", "Blue"])
open(f"{w}/reference.txt", "w").write("# a reference spectrum\n500,-150\n650 -50\n800\t0\n")
PY

# Cells (column line) to read, each as a pointer press at the cell's centre.
cells="1 1
3 2
1 2
0 0
5 4"
{
    echo "window-at 0 0 240 200"
    echo "open $work/prof3.alg"
    echo "idle"
    echo "cb set_mode_pointer_cb"
    echo "cb profile_cb"
    while read -r x y; do
        echo "pointer-at press $((500005 + 10 * x)) $((5999995 - 10 * y))"
        echo "profile"
    done <<<"$cells"
    # Half a cell left of cell 0 of line 1.
    echo "pointer-at drag 499995 5999985"
    echo "profile"
    # Signature 2, averaging the band-1 values 2, 4 and 9; a release reads nothing.
    echo "press signature_2"
    echo "press signature_average"
    for x in 0 1 2; do echo "pointer-at press $((500005 + 10 * x)) 5999995"; done
    echo "pointer-at release 500045 5999955"
    echo "plot"
    # Wavelengths of a sensor whose bands are listed 800, 500, 650, and a reference spectrum.
    echo "press setup"
    echo "press use_wavelength"
    echo "press sensor_file_button"
    echo "chooser-ok $work/shuffled.kss"
    echo "press use_ref_spectrum_1"
    echo "press ref_spectrum_file_button_1"
    echo "chooser-ok $work/reference.txt"
    echo "plot"
    echo "press sensor_file_button"
    echo "chooser-ok $work/named.kss"
    echo "pref-get \"cellprofile_wavelength_filename\""
    echo "cb set_mode_roam_cb"
    echo "pointer-at drag 500015 5999985"
    echo "profile"
} >"$work/steps.txt"
"$probe" <"$work/steps.txt" >"$work/out.txt" 2>"$work/err.txt" ||
    { echo "FAIL: probe: $(err_report "$work/err.txt")" >&2; exit 1; }

# GDAL's values of every band at each cell and of band 1 at its eight neighbours.
while read -r x y; do
    for dy in -1 0 1; do
        for dx in -1 0 1; do
            cx=$((x + dx)) cy=$((y + dy))
            if ((cx < 0 || cy < 0 || cx >= 6 || cy >= 5)); then
                echo "outside"
            else
                gdallocationinfo -valonly "$work/prof3" "$cx" "$cy" | tr '\n' ' '
                echo
            fi
        done
    done
done <<<"$cells" >"$work/gdal.txt"

/usr/bin/python3 "$here/g_kestrum_profile.py" "$work/out.txt" "$work/gdal.txt" "$cells" "$work"
