#!/usr/bin/env bash
# The object layer's balancing engine, balancer and mosaicker through the probe program and the
# installed ksm_runalg, judged by numpy and python evaluations (tests/e2e/ng_balance.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/ng_balance.py"
