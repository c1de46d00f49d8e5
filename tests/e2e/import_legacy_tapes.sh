#!/usr/bin/env bash
# The tape imports on tape images and disk files (tests/e2e/import_legacy_tapes.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/import_legacy_tapes.py"
