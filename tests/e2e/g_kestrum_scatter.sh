#!/usr/bin/env bash
# The scattergram of a 2-band U8 dataset of 512 x 512 cells in solid colour: the saved 3-band
# dataset is black exactly on the bins where numpy.histogram2d of gdal_translate's nearest
# resampling to the drawing area's size counts cells, white elsewhere, for a drawing area wider
# than the 256 values (one bin per value) and one narrower (one bin per pixel column); a maximum
# typed below its minimum is refused and leaves the limits as they were. A save whose dataset
# cannot be written shows the library's text and writes no algorithm naming it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
here=$(cd "$(dirname "$0")" && pwd)
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkscat.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
command -v gdal_translate >/dev/null || { echo "FAIL: gdal_translate is missing" >&2; exit 1; }

/usr/bin/python3 - "$work" <<'PY'
import sys
import numpy as np
w = sys.argv[1]
y, x = np.mgrid[0:512, 0:512]
b1 = ((x * 7 + y * 3) % 200 + (x // 64) * 7).astype(np.uint8)
b2 = ((y * 5 - x * 2) % 150 + 60).astype(np.uint8)
np.stack([b1, b2], axis=1).tofile(f"{w}/two")
open(f"{w}/two.hdr", "w").write(
    "ENVI\nsamples = 512\nlines = 512\nbands = 2\nheader offset = 0\nfile type = ENVI Standard\n"
    "data type = 1\ninterleave = bil\nbyte order = 0\n")
open(f"{w}/two.kss", "w").write(
    'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n'
    '\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n\t\tDatum\t= "RAW"\n'
    '\t\tProjection\t= "RAW"\n\t\tCoordinateType\t= RAW\n\tCoordinateSpace End\n'
    '\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n\t\tNrOfLines\t= 512\n'
    '\t\tNrOfCellsPerLine\t= 512\n\t\tNrOfBands\t= 2\n\tRasterInfo End\nDatasetHeader End\n')
PY

{
    echo "scatter-open $work/two.kss"
    # Region annotation starts with the new annotation dialog, confirmed as it stands.
    echo "annot-new ok"
    echo "state"
    echo "scatter-lut SOLID COLOR"
    echo "scatter-size 400 300"
    echo "scatter-cmd display_button"
    echo "scatter-save $work/wide.kss"
    echo "scatter"
    echo "scatter-size 200 180"
    echo "scatter-cmd display_button"
    echo "scatter-save $work/narrow.kss"
    echo "scatter"
    echo "scatter-save $work/adir.kss"
    echo "field x_max_text -5"
    echo "scatter"
    echo "text scatter_image x_max_text"
} >"$work/steps.txt"
# A directory in the dataset's place: the save fails and writes neither vectors nor algorithm.
mkdir "$work/adir.kss"
"$probe" <"$work/steps.txt" >"$work/out.txt" 2>"$work/err.txt" ||
    { echo "FAIL: probe: $(err_report "$work/err.txt")" >&2; exit 1; }

# Opened with no image window, the scattergram opens one and starts region annotation on it (the
# new annotation dialog confirmed).
grep -qx "annotating 1" "$work/out.txt" && grep -qx "current: 1" "$work/out.txt" ||
    { echo "FAIL: no annotated image window after opening: $(grep -E '^(window|current)' "$work/out.txt")" >&2; exit 1; }

# The areas the two pictures were computed at, and GDAL's nearest resampling to each.
mapfile -t areas < <(grep '^scatter 0' "$work/out.txt" | sed 's/.* area \([0-9]*\) \([0-9]*\) .*/\1 \2/')
((${#areas[@]} == 3)) || { echo "FAIL: ${#areas[@]} scatter lines" >&2; cat "$work/out.txt" >&2; exit 1; }
for i in 0 1; do
    read -r w h <<<"${areas[$i]}"
    gdal_translate -q -of ENVI -outsize "$w" "$h" -r nearest "$work/two" "$work/gdal$i"
done
/usr/bin/python3 "$here/g_kestrum_scatter.py" "$work" "${areas[0]}" "${areas[1]}"
