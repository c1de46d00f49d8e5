#!/usr/bin/env bash
# imp_nlaps on NLAPS products written here, band sequential (judged by GDAL's NDF driver) and
# band interleaved (tests/e2e/import_nlaps.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/import_nlaps.py"
