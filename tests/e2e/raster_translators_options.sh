#!/usr/bin/env bash
# The JPEG, NITF and GeoTIFF options dialogs offscreen (tests/e2e/raster_translators_options.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/raster_translators_options.py"
