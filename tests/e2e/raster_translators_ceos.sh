#!/usr/bin/env bash
# CEOS CD-ROM scenes written from the record layout, read through the CEOS translator and
# judged by GDAL's CEOS driver and by the generator's values (tests/e2e/raster_translators_ceos.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/raster_translators_ceos.py"
