#!/usr/bin/env bash
# The GDAL translator reads what GDAL reads (tests/e2e/raster_translators_gdal_read.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/raster_translators_gdal_read.py"
