#!/usr/bin/env bash
# Every writer killed, or failing, at each of its calls on the output's folder leaves the old set
# or the new one (tests/e2e/crash_campaign.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/crash_campaign.py"
