#!/usr/bin/env bash
# imp_erdaslan and imp_pcidsk on files that GDAL writes, against GDAL's reading of them
# (tests/e2e/import_lan_pcidsk.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/import_lan_pcidsk.py"
