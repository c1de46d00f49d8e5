#!/usr/bin/env bash
# The imports of formats written here from their layouts: microBRIAN, CHARISMA and MapView files
# made with numpy, against the generator's own arrays (tests/e2e/import_authored.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/import_authored.py"
