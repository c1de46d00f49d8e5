#!/usr/bin/env bash
# The PostScript and EPS filters rendered by stock Ghostscript (tests/e2e/hardcopy_postscript.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/hardcopy_postscript.py"
