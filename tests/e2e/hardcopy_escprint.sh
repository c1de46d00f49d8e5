#!/usr/bin/env bash
# The ESC colour ink-jet filters' jobs read back by a decoder of their records and by libtiff's
# PackBits (tests/e2e/hardcopy_escprint.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/hardcopy_escprint.py"
