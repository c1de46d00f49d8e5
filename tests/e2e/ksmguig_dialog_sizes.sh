#!/usr/bin/env bash
# Frames and sizes of the GUI glue library's windows under Xvfb with a window manager: the
# splash, and dialogs enlarged and shrunk (tests/e2e/ksmguig_dialog_sizes.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/ksmguig_dialog_sizes.py"
