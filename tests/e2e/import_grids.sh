#!/usr/bin/env bash
# The grid importers against GDAL's readings of the Olinda elevation sample and numpy's
# expectations (tests/e2e/import_grids.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/import_grids.py"
