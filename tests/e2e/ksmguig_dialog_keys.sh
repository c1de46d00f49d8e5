#!/usr/bin/env bash
# The keyboard in the GUI glue library's dialogs under Xvfb with a window manager and xdotool:
# Return, Escape, Tab, End and typed letters (tests/e2e/ksmguig_dialog_keys.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/ksmguig_dialog_keys.py"
