#!/usr/bin/env bash
# The PCL printers, the four-line and three-head colour printers and the raster plotter, their
# jobs read back by decoders of their languages and PCL's mode 2 also by libtiff's PackBits
# (tests/e2e/hardcopy_pcl_printers.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/hardcopy_pcl_printers.py"
