#!/usr/bin/env bash
# The object layer's algorithms through the probe program on the real Landsat 7 subset, judged by
# gdal_translate, gdalinfo and numpy (tests/e2e/ng_algorithms.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/ng_algorithms.py"
