#!/usr/bin/env bash
# Classes, means and 95 % ellipses on the scattergram: a polygon "Water" selected in the image
# window becomes class 1 of the scattergram's class layer (a name holding a single quote is left
# out with a two-line warning) and its cells take the region's colour; the means and ellipses of
# the selection and of an ellipse dataset whose region "Water" covers a block of cells agree with
# numpy's means and covariances of that block (gdal_translate); the saved vector file holds the
# marker's and the ellipse's objects in order; a second save asks before overwriting. Ellipses
# drawn with limits far below them lie beyond any integer position and still draw.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
here=$(cd "$(dirname "$0")" && pwd)
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gksmean.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
command -v gdal_translate >/dev/null || { echo "FAIL: gdal_translate is missing" >&2; exit 1; }

# A 2-band U8 dataset of 320 x 256 cells with a block of its own, correlated values at cells
# 40..79, lines 30..69; "ell" is the same data with the region "Water" over the block.
/usr/bin/python3 - "$work" <<'PY'
import sys
import numpy as np
w = sys.argv[1]
y, x = np.mgrid[0:256, 0:320]
b1 = ((x * 3 + y) % 256).astype(np.uint8)
b2 = ((y * 2 + x // 3) % 256).astype(np.uint8)
rng = np.random.default_rng(1)
block = 100 + rng.normal(0, 8, (40, 40))
b1[30:70, 40:80] = block.clip(0, 255).astype(np.uint8)
b2[30:70, 40:80] = (60 + 0.5 * (block - 100) + rng.normal(0, 5, (40, 40))).clip(0, 255).astype(np.uint8)
np.stack([b1, b2], axis=1).tofile(f"{w}/two")
open(f"{w}/two.hdr", "w").write(
    "ENVI\nsamples = 320\nlines = 256\nbands = 2\nheader offset = 0\n"
    "file type = ENVI Standard\ndata type = 1\ninterleave = bil\nbyte order = 0\n")
head = ('DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n%s'
        '\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n'
        '\t\tDatum\t= "RAW"\n\t\tProjection\t= "RAW"\n\t\tCoordinateType\t= RAW\n'
        '\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n'
        '\t\tNrOfLines\t= 256\n\t\tNrOfCellsPerLine\t= 320\n\t\tNrOfBands\t= 2\n%s'
        '\tRasterInfo End\nDatasetHeader End\n')
open(f"{w}/two.kss", "w").write(head % ("", ""))
water = ('\t\tRegionInfo Begin\n\t\t\tType\t= Polygon\n\t\t\tRegionName\t= "Water"\n'
         '\t\t\tRGBcolour Begin\n\t\t\t\tRed\t= 0\n\t\t\t\tGreen\t= 0\n\t\t\t\tBlue\t= 65535\n'
         '\t\t\tRGBcolour End\n\t\t\tSubRegion\t= { 40 30 80 30 80 70 40 70 }\n'
         '\t\tRegionInfo End\n')
open(f"{w}/ell.kss", "w").write(head % ('\tDataFile\t= "two"\n', water))
PY
gdal_translate -q -of ENVI -srcwin 40 30 40 40 "$work/two" "$work/block"

"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || { echo "FAIL: probe: $(err_report "$work/err.txt")" >&2; exit 1; }
window-at 0 0 320 256
cb dataset_load_cb
chooser-ok $work/two.kss
idle
cb scatter_cb
idle
scatter-lut SOLID COLOR
scatter-size 256 256
annot-region a'b colour 200 0 0 10 10 30 10 30 30 10 30
annot-region Water colour 0 0 255 40 30 80 30 80 70 40 70
scatter
scatter-save $work/classes.kss
scatter-cmd show_ellipses
scatter
scatter-cmd show_ellipses
scatter-cmd ellipse_dataset_button
chooser-ok $work/ell.kss
scatter
scatter-save $work/classes.kss no
scatter-save $work/means.kss
annot-region
scatter
scatter-cmd show_ellipses
field x_min_text -10000000
idle
field x_max_text -10000000
idle
STEPS
/usr/bin/python3 "$here/g_kestrum_scatter_means.py" "$work"
