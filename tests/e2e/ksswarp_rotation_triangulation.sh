#!/usr/bin/env bash
# Rectification through the installed ksswarp, judged by GDAL, numpy and scipy (see the script).
exec /usr/bin/python3 "$KESTRUM_SOURCE_DIR/tests/ksswarp/rotation_triangulation_e2e.py"
