#!/usr/bin/env bash
# Sent hardcopy control files through the installed engine, traced with strace: stages that name
# other programs of the suite or words that leave the print's folder are refused before anything
# starts; every shipped control file prints what its own programs make of the engine's stream;
# an EPS file layer prints as Ghostscript draws the file (tests/e2e/ksmhe_control_safety.py).
set -euo pipefail
for tool in strace gdal_translate gs; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps)"; exit 1; }
done
exec /usr/bin/python3 "$(dirname "$0")/ksmhe_control_safety.py"
