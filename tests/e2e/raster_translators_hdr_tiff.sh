#!/usr/bin/env bash
# The ".hdr" translator and its TIFF reader read what GDAL reads
# (tests/e2e/raster_translators_hdr_tiff.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/raster_translators_hdr_tiff.py"
