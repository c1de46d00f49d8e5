#!/usr/bin/env bash
# The raw and text raster importers against GDAL's readings of the Landsat sample
# (tests/e2e/import_raw_text.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/import_raw_text.py"
