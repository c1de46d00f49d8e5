#!/usr/bin/env bash
# Bitmaps, portable anymaps and raster translator files imported and judged by GDAL and netpbm
# (tests/e2e/import_pictures.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/import_pictures.py"
