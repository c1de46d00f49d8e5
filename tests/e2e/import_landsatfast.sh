#!/usr/bin/env bash
# imp_landsatfast on EOSAT Fast Format revision C products written from the record layout, on
# disk and on a tape image, judged by GDAL's FAST driver (tests/e2e/import_landsatfast.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/import_landsatfast.py"
