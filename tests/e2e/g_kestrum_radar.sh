#!/usr/bin/env bash
# The radar front ends of the main program through its probe (see the script).
exec /usr/bin/python3 "$KESTRUM_SOURCE_DIR/tests/radar/front_ends_e2e.py"
