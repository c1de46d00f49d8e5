#!/usr/bin/env bash
# exp_pnm, exp_xyz, exp_ascii and exp_geosoft against GDAL and netpbm (tests/e2e/export_grids.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/export_grids.py"
