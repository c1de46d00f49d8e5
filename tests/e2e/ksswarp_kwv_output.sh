#!/usr/bin/env bash
# Wavelet-compressed output of the installed ksswarp, judged by GDAL and numpy (see the script).
exec /usr/bin/python3 "$KESTRUM_SOURCE_DIR/tests/ksswarp/kwv_output_e2e.py"
