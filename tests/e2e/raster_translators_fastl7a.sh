#!/usr/bin/env bash
# Landsat 7 Fast-L7A scenes made from the real L7_ETMs.tif, read through the Fast-L7A translator
# and judged by GDAL's FAST driver (tests/e2e/raster_translators_fastl7a.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/raster_translators_fastl7a.py"
