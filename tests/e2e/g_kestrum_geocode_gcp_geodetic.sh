#!/usr/bin/env bash
# The CORRECTED GCP ZOOM window over a latitude/longitude algorithm ("GEODETIC", radians) when no
# control point places it: it opens around the algorithm's top-left corner, 40 cells of the scan
# on each side, as GDAL's geotransform of the map's EPSG:4326 twin puts that corner.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkgeoll.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$KESTRUM_SOURCE_DIR/tests/e2e/geocode_tree.sh"
cd "$work"
export PYTHONPATH="$KESTRUM_SOURCE_DIR/tests/e2e"

/usr/bin/python3 - "$work" <<'PY'
import sys
from geocode_data import warp_dataset
w = sys.argv[1]
warp_dataset(w, "scan", 400, 300, "Polynomial", [], ("WGS84", "GEODETIC", "LL"))
# The map: 60 x 50 cells of 0.001 degrees from 144.97 E, 37.02 S, and an algorithm over it in
# latitude and longitude.
space = ('\tCoordinateSpace Begin\n\t\tDatum\t= "WGS84"\n\t\tProjection\t= "GEODETIC"\n'
         "\t\tCoordinateType\t= LL\n\tCoordinateSpace End\n")
open(f"{w}/map", "wb").write(bytes((x * 7 + y * 3) % 256 for y in range(50) for x in range(60)))
open(f"{w}/map.kss", "w").write(
    'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n'
    "\tByteOrder\t= LSBFirst\n" + space +
    "\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n\t\tNrOfLines\t= 50\n"
    "\t\tNrOfCellsPerLine\t= 60\n\t\tNrOfBands\t= 1\n\t\tRegistrationCoord Begin\n"
    "\t\t\tLatitude\t= -37:1:12\n\t\t\tLongitude\t= 144:58:12\n\t\tRegistrationCoord End\n"
    "\t\tCellInfo Begin\n\t\t\tXdimension\t= 0.001\n\t\t\tYdimension\t= 0.001\n"
    "\t\tCellInfo End\n\tRasterInfo End\nDatasetHeader End\n")
open(f"{w}/map.hdr", "w").write("ENVI\nsamples = 60\nlines = 50\nbands = 1\nheader offset = 0\n"
                                "data type = 1\ninterleave = bsq\nbyte order = 0\n")
open(f"{w}/map.alg", "w").write(
    'Algorithm Begin\n\tVersion\t\t= "7.1"\n\tName\t\t= "map"\n' + space +
    "\tTopLeftCorner Begin\n\t\tLatitude\t= -37:1:12\n\t\tLongitude\t= 144:58:12\n"
    "\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tLatitude\t= -37:4:12\n"
    "\t\tLongitude\t= 145:1:48\n\tBottomRightCorner End\n\tSurface Begin\n"
    "\t\tColorMode\t= PSEUDO\n\t\tStream Begin\n\t\t\tType\t\t= Pseudo\n"
    f'\t\t\tDataset\t\t= "{w}/map.kss"\n\t\tStream End\n\tSurface End\nAlgorithm End\n')
PY
gdal_translate -q -a_srs EPSG:4326 -a_ullr 144.97 -37.02 145.03 -37.07 map twin.tif

{
    echo "cb geocode_tool_cb"
    echo "press geocode_input_file"
    echo "chooser-ok $work/scan.kss"
    echo "tab 2"
    echo "tab 3"
    echo "press geocode_gcp_setup_image"
    echo "press geocode_gcp_setup_alg"
    echo "chooser-ok $work/map.alg"
    echo "tab 4"
    echo "idle"
    echo "idle"
    echo "window-state CORRECTED GCP ZOOM"
    echo "press cancel"
    echo "answer no"
} | "$probe" >out.txt 2>err.txt || fail "probe: $(err_report err.txt)"

/usr/bin/python3 - "$work" <<'PY'
import math, sys
from osgeo import gdal
w = sys.argv[1]
out = open(f"{w}/out.txt").read()
states = [l for l in out.splitlines() if l.startswith("window: CORRECTED GCP ZOOM|")]
if not states:
    sys.exit("FAIL: no CORRECTED GCP ZOOM window:\n" + out[-2000:])
v = {k: list(map(float, rest.split()))
     for k, rest in (f.split(" ", 1) for f in states[-1][len("window: "):].split("|")[1:])}
# The centre is the map's cell of the algorithm's top-left corner, (0, 0); the scan's cells are 1
# across and down, the map's 0.001 degrees counted as 100 (x 100000): 0.4 map cells each side.
gt = gdal.Open(f"{w}/twin.tif").GetGeoTransform()
lon = gt[0] + gt[1] * -0.4 + gt[2] * -0.4
lat = gt[3] + gt[4] * -0.4 + gt[5] * -0.4
got = [math.degrees(c) for c in v["tl"]]
if abs(got[0] - lon) > 1e-9 or abs(got[1] - lat) > 1e-9:
    sys.exit(f"FAIL: the zoom window's top-left corner is {got}, GDAL puts cell (-0.4, -0.4) at "
             f"{[lon, lat]}")
print("ok")
PY
