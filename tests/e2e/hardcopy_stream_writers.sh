#!/usr/bin/env bash
# The stream writers and pass-through programs judged by netpbm and dd
# (tests/e2e/hardcopy_stream_writers.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/hardcopy_stream_writers.py"
