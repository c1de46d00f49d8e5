#!/usr/bin/env bash
# The DGN import and its map-composition links against ogr2ogr, ogrinfo, Ghostscript and netpbm
# (tests/e2e/import_dgn.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/import_dgn.py"
