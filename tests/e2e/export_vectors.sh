#!/usr/bin/env bash
# The vector exports against OGR and the written examples (tests/e2e/export_vectors.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/export_vectors.py"
