#!/usr/bin/env bash
# The installed radar programs against numpy and skimage (see the script).
exec /usr/bin/python3 "$KESTRUM_SOURCE_DIR/tests/radar/programs_e2e.py"
