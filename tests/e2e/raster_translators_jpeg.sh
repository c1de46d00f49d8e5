#!/usr/bin/env bash
# The JPEG writer and reader against cjpeg and djpeg (tests/e2e/raster_translators_jpeg.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/raster_translators_jpeg.py"
