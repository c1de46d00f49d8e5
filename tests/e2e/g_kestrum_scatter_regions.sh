#!/usr/bin/env bash
# Scatter regions: a box drawn on the scattergram of an image window's dataset adds a
# Classification layer "Scatter region" to the window's algorithm whose formula reads back the
# box's limits exactly, the saved algorithm marks it "IsScattergramRegion", and the window marks
# exactly the cells where gdal_calc.py finds both bands inside the box; a clone shows the same
# region, and closing the first of three scattergrams (two of this dataset, one of another)
# leaves every region's mirrors and ids in place. A region colour chosen while the box is
# selected recolours it, its mirror and its layer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
here=$(cd "$(dirname "$0")" && pwd)
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkscreg.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
command -v gdal_calc.py >/dev/null || { echo "FAIL: gdal_calc.py is missing" >&2; exit 1; }

# Two 2-band U8 datasets of 320 x 256 cells (the window's size), "two" and "other".
/usr/bin/python3 - "$work" <<'PY'
import sys
import numpy as np
w = sys.argv[1]
y, x = np.mgrid[0:256, 0:320]
for name, k in (("two", 1), ("other", 5)):
    b1 = ((x * 3 + y * k) % 256).astype(np.uint8)
    b2 = ((y * 2 + x // 3) % 256).astype(np.uint8)
    np.stack([b1, b2], axis=1).tofile(f"{w}/{name}")
    open(f"{w}/{name}.hdr", "w").write(
        "ENVI\nsamples = 320\nlines = 256\nbands = 2\nheader offset = 0\n"
        "file type = ENVI Standard\ndata type = 1\ninterleave = bil\nbyte order = 0\n")
    open(f"{w}/{name}.kss", "w").write(
        'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n'
        '\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n'
        '\t\tDatum\t= "RAW"\n\t\tProjection\t= "RAW"\n\t\tCoordinateType\t= RAW\n'
        '\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n'
        '\t\tNrOfLines\t= 256\n\t\tNrOfCellsPerLine\t= 320\n\t\tNrOfBands\t= 2\n'
        '\tRasterInfo End\nDatasetHeader End\n')
PY

"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || { echo "FAIL: probe: $(err_report "$work/err.txt")" >&2; exit 1; }
window-at 0 0 320 256
cb dataset_load_cb
chooser-ok $work/two.kss
idle
cb scatter_cb
idle
scatter-size 300 300
scatter-box 40 60 120 200
scatter
cb refresh_cb
idle
dump $work/window.ppm
cb save_alg_as_cb
chooser-ok $work/saved.alg
scatter-cmd clone_button
scatter
scatter-current 0
scatter-colour 0 200 40
scatter
scatter-cmd clone_button
scatter-open $work/other.kss
scatter-box 10 10 50 50
scatter
scatter-close 0
scatter
STEPS

# The box the first scattergram drew, and gdal_calc's cells inside it.
read -r a b c d < <(grep -m1 '^  region' "$work/out.txt" | sed 's/.* box \([^ ]*\) \([^ ]*\) \([^ ]*\) \([^ ]*\) .*/\1 \2 \3 \4/')
gdal_calc.py --quiet -A "$work/two" --A_band 1 -B "$work/two" --B_band 2 --type Byte \
    --calc="(A>$a)*(A<$b)*(B>$c)*(B<$d)" --outfile "$work/mask.tif"
/usr/bin/python3 "$here/g_kestrum_scatter_regions.py" "$work"
