#!/usr/bin/env bash
# The object layer's compressor through the probe program on the real Landsat 7 subset and small
# synthetic datasets, judged by gdalinfo, gdal_translate, opj_decompress and numpy
# (tests/e2e/ng_compress.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/ng_compress.py"
