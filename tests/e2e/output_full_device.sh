#!/usr/bin/env bash
# Exporters and hardcopy filters onto a full device: their failure, and nothing of the user's taken away
# (tests/e2e/output_full_device.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/output_full_device.py"
