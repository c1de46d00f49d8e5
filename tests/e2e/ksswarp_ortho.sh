#!/usr/bin/env bash
# Rectification through the installed ksswarp, judged by GDAL, PROJ and numpy (see the script).
exec /usr/bin/python3 "$KESTRUM_SOURCE_DIR/tests/ksswarp/ortho_e2e.py"
