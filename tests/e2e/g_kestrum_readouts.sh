#!/usr/bin/env bash
# The read-outs of one point in every window that shows it, over a UTM 55 dataset turned by 30
# degrees in an unturned window and over a latitude/longitude dataset: the Geoposition dialog's
# corners in cells and degrees, the position window's cell, latitude and longitude, easting and
# northing, the Cell Profile's values, and a traverse saved across the cells, against GDAL's
# cells and values of a twin with the same geotransform, cs2cs and numpy's bilinear values.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
here=$(cd "$(dirname "$0")" && pwd)
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkread.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"

/usr/bin/python3 "$here/g_kestrum_readouts.py" make "$work"
for case in turned geographic; do
    "$probe" <"$work/steps_$case.txt" >"$work/out_$case.txt" 2>"$work/err_$case.txt" ||
        { echo "FAIL: probe on $case: $(err_report "$work/err_$case.txt")" >&2; exit 1; }
done
/usr/bin/python3 "$here/g_kestrum_readouts.py" check "$work"
