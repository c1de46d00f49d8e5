#!/usr/bin/env bash
# USGS DOQ files of both header versions written from their layouts, read through the DOQ
# translator and judged by GDAL's DOQ1 and DOQ2 drivers (tests/e2e/raster_translators_doq.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/raster_translators_doq.py"
