#!/usr/bin/env bash
# The ECS, CPS-1 and SVS grid imports against numpy's decoding of the same bytes
# (tests/e2e/import_legacy_grids.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/import_legacy_grids.py"
