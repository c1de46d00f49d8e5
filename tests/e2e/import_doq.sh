#!/usr/bin/env bash
# imp_doq on DOQ files of the fixed-format header, with the image in the file or in a JPEG
# companion, judged by GDAL's DOQ1 driver and by djpeg (tests/e2e/import_doq.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/import_doq.py"
