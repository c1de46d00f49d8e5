#!/usr/bin/env bash
# The point extractor plug-ins against awk, ogrinfo and gdal2xyz (tests/e2e/point_extractors.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/point_extractors.py"
