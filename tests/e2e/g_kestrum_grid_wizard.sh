#!/usr/bin/env bash
# The gridding wizard through the main program's probe (tests/e2e/g_kestrum_grid_wizard.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/g_kestrum_grid_wizard.py"
