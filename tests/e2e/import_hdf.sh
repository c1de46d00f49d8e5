#!/usr/bin/env bash
# HDF products (a MODIS tile, an ASTER scene, a raster image with a palette, a Landsat 7 L1G
# product) through imp_hdf and the HDF translator, against GDAL's HDF4 reading of the same data
# sets (tests/e2e/import_hdf.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/import_hdf.py"
