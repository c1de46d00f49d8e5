#!/usr/bin/env bash
# exp_translator through the raster translators, the system's own format and the compressor, with
# GDAL as the judge (tests/e2e/exp_translator.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/exp_translator.py"
