#!/usr/bin/env bash
# The DesignJet filters' plot files read back by decoders of HP-GL/2 and HP RTL and by libtiff's
# PackBits (tests/e2e/hardcopy_designjet.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/hardcopy_designjet.py"
