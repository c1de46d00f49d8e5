#!/usr/bin/env bash
# Compiled formulae end to end: an algorithm that asks for compilation gives the same bands
# compiled and interpreted, equal to gdal_calc.py, with a user function of the installation's
# usercode/formula/linux; no build file is left; a library beside the datasets is never loaded.
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/compiled_formula.py"
