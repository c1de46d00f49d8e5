#!/usr/bin/env bash
# Prints of two strips into files through the shipped colour PostScript control file, from the
# print window and with each program that copies the filter's output into a named file: every
# strip reaches a numbered file of its own, Ghostscript's rendering of the files side by side is
# GDAL's reduction of the picture, and a strip whose file cannot be written ends the print
# abnormally (tests/e2e/hardcopy_strip_files.py).
set -euo pipefail
for tool in gs gdal_translate; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps)"; exit 1; }
done
exec /usr/bin/python3 "$(dirname "$0")/hardcopy_strip_files.py"
