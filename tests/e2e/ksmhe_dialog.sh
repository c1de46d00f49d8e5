#!/usr/bin/env bash
# The hardcopy engine's set-up dialog offscreen: the print window's child print equals the direct
# print, its arguments, the size items, the page-count question, stopping a print, and the device
# set-up's checks, saving and gamma items (tests/e2e/ksmhe_dialog.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/ksmhe_dialog.py"
