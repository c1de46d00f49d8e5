#!/usr/bin/env bash
# Datasets saved through the writing translators are what other tools read
# (tests/e2e/raster_translators_write.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/raster_translators_write.py"
