#!/usr/bin/env bash
# exp_netpbm and hc_netpbm through netpbm's converters (tests/e2e/export_netpbm.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/export_netpbm.py"
