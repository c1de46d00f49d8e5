#!/usr/bin/env bash
# The shape import dialog through its probe (tests/e2e/shapeimportgui.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/shapeimportgui.py"
