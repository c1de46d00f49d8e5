#!/usr/bin/env bash
# The test import program on the import framework: datasets equal to what gdal_translate extracts,
# the usage text and refusals, the tagged conversation with a front end, and kill requests.
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/import_raw_bil.py"
