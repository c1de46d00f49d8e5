#!/usr/bin/env bash
# imp_ccttape on an LGSOWG CCT set written from the record layout, as a disk copy and on tape
# images, judged by GDAL's CEOS driver (tests/e2e/import_ccttape.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/import_ccttape.py"
