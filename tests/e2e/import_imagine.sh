#!/usr/bin/env bash
# imp_erdasimg on IMAGINE files that GDAL writes, against GDAL's own reading of them
# (tests/e2e/import_imagine.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/import_imagine.py"
