#!/usr/bin/env bash
# ksswarp's dialog mode through its test probe and the installed ksswarp (see the script).
exec /usr/bin/python3 "$KESTRUM_SOURCE_DIR/tests/ksswarp/dialog_e2e.py"
