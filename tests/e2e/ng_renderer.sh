#!/usr/bin/env bash
# The object layer's renderer through the probe program on the real Landsat 7 subset, judged by
# gdal_translate and numpy (tests/e2e/ng_renderer.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/ng_renderer.py"
