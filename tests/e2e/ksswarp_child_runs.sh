#!/usr/bin/env bash
# The installed ksswarp as a child, under kill requests, failures and small memory (see the script).
exec /usr/bin/python3 "$KESTRUM_SOURCE_DIR/tests/ksswarp/child_runs_e2e.py"
