#!/usr/bin/env bash
# The vector imports of text points, lines and wells, DLG-3 files, ARC/INFO coverages (judged by
# OGR) and AS2482 coded data (tests/e2e/import_legacy_vectors.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/import_legacy_vectors.py"
