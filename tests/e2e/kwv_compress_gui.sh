#!/usr/bin/env bash
# The compressor's dialog front end: a compression with its progress captions and completion
# report, a stopped one that leaves no output, -show and a refused input
# (tests/e2e/kwv_compress_gui.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/kwv_compress_gui.py"
