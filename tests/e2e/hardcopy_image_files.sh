#!/usr/bin/env bash
# The image-file filters (PPM, BMP, TIFF, TGA, CGM) judged by netpbm, libtiff and GDAL
# (tests/e2e/hardcopy_image_files.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/hardcopy_image_files.py"
