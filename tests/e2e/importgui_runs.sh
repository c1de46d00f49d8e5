#!/usr/bin/env bash
# The import front end runs the test import program: the argument list, progress, messages,
# questions and answers, the end statuses, Stop and the raw-raster set-up
# (tests/e2e/importgui_runs.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/importgui_runs.py"
