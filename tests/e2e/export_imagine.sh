#!/usr/bin/env bash
# exp_erdasimg against GDAL's HFA driver (tests/e2e/export_imagine.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/export_imagine.py"
