#!/usr/bin/env bash
# The raster exporters' common switches and checks (tests/e2e/export_framework.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/export_framework.py"
