#!/usr/bin/env bash
# The satellite, seismic and older image imports (tests/e2e/import_legacy_images.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/import_legacy_images.py"
