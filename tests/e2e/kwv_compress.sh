#!/usr/bin/env bash
# The console compressor: a JPEG 2000 output gdalinfo reads, its reports, -show, -h and a refused
# ratio, with their exit statuses (tests/e2e/kwv_compress.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/kwv_compress.py"
