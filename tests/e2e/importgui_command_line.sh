#!/usr/bin/env bash
# The import front end's command line: switch errors end it before any window opens; -H and -V
# hide the groups they name (tests/e2e/importgui_command_line.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/importgui_command_line.py"
