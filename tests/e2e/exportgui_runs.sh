#!/usr/bin/env bash
# The export front end runs export programs: the real PNM export, the test program's argument
# list, questions and answers, end statuses, hidden widgets and refused programs
# (tests/e2e/exportgui_runs.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/exportgui_runs.py"
