#!/usr/bin/env bash
# The gridding program against gdal_grid's linear interpolation (tests/e2e/ksm_grid_linear.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/ksm_grid_linear.py"
