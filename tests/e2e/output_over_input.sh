#!/usr/bin/env bash
# Import and export programs refuse an output that would be their own input
# (tests/e2e/output_over_input.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/output_over_input.py"
