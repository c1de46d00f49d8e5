#!/usr/bin/env bash
# The shape-file import against ogr2ogr and ogrinfo (tests/e2e/import_shape.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/import_shape.py"
