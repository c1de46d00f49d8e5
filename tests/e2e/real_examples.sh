#!/usr/bin/env bash
# The real example imagery: the converter's datasets through the installation's Olinda algorithms
# equal numpy's computation from GDAL's reading of the source files.
exec /usr/bin/python3 "$(dirname "$0")/real_examples.py"
