#!/usr/bin/env bash
# Prints through the installed engine with the shipped control files of the plotters and printers
# that take their own languages; the jobs the control files' programs leave are read back by the
# languages' decoders (tests/e2e/hardcopy_control_files.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/hardcopy_control_files.py"
