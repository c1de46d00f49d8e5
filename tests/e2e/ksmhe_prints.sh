#!/usr/bin/env bash
# The hardcopy engine against GDAL and netpbm: a PPM print through hc_ppm and hc_numfile equals
# gdal_translate's reading; the three strips of a 2-inch print at 300 dpi (256, 256 and 88 dots)
# side by side equal GDAL's nearest reduction; landscape equals pamflip -r90; -G 2,2,2 follows the
# gamma table; a stereo pair moves every pixel by its shift.
set -euo pipefail
for tool in gdal_translate pamfile pamflip; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps)"; exit 1; }
done
exec /usr/bin/python3 "$(dirname "$0")/ksmhe_prints.py"
