#!/usr/bin/env bash
# The geocoding wizard's Rectify page and output extents dialog, through the main program's
# probe: the size, lines and cells of rotation outputs with default and custom extents and of
# compressed outputs by their ratio; a polynomial input's lines and cells against GDAL's warp of
# the same control points; cell sizes of a "GEODETIC" output space typed as d:m:s.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkgeor.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$KESTRUM_SOURCE_DIR/tests/e2e/geocode_tree.sh"
cd "$work"
export PYTHONPATH="$KESTRUM_SOURCE_DIR/tests/e2e"

/usr/bin/python3 - "$work" <<'PY'
import math, sys
from geocode_data import dataset, warp_dataset
w = sys.argv[1]
dataset(w, "rot32", 32, 32, ("WGS84", "NUTM55", "EN"), (500000.0, 6000000.0), (1.0, 1.0), 55)
# A 400 x 300 raw grid whose control points are a 20 degree rotation of 10 m cells.
a = math.radians(20)
def to_map(c, l):
    return (500000 + 10 * (c * math.cos(a) + l * math.sin(a)),
            6000000 + 10 * (c * math.sin(a) - l * math.cos(a)))
points = [(c, l) + to_map(c, l) for c in (0, 100, 200, 300, 400) for l in (0, 75, 150, 225, 300)]
open(w + "/points.txt", "w").write("\n".join("%r %r %r %r" % p for p in points))
warp_dataset(w, "poly", 400, 300, "Polynomial", points, ("WGS84", "NUTM55", "EN"))
# The same scan with control points in latitude and longitude.
ll = [(c, l, 147.0 + c / 4000.0, -42.0 + l / 4000.0) for c in (0, 200, 400) for l in (0, 150, 300)]
warp_dataset(w, "geo", 400, 300, "Polynomial", ll, ("WGS84", "GEODETIC", "LL"))
PY

size() { # the three texts of the page
    echo "text geocode_dialog geocode_rectify_size"
    echo "text geocode_dialog geocode_rectify_lines"
    echo "text geocode_dialog geocode_rectify_cells"
}
corners() { # custom corners: top-left x y, bottom-right x y
    echo "press geocode_rectify_edit_extents"
    echo "press geocode_extents_custom"
    echo "field geocode_output_extents_east_tl $1"
    echo "field geocode_output_extents_north_tl $2"
    echo "field geocode_output_extents_east_br $3"
    echo "field geocode_output_extents_north_br $4"
    echo "press geocode_extents_ok"
    size
}
{
    echo "cb geocode_tool_cb"
    echo "press geocode_input_file"
    echo "chooser-ok $work/rot32.kss"
    echo "press geocode_mode_rotate"
    echo "tab 3"
    size
    corners 500000 6000000 500025 5999959
    corners 500000 6000000 501024 5998976
    echo "press geocode_rectify_output_file"
    echo "chooser-ok $work/r1.kwv"
    corners 500000 6000000 508192 5994880
    echo geo-focus
    echo "field geocode_rectify_output_kwv_ratio 0"
    size
    echo "field geocode_rectify_output_kwv_ratio 300"
    size
    echo geo-state
    echo "press geocode_input_file"
    echo "chooser-ok $work/poly.kss"
    echo "tab 5"
    size
    echo "press geocode_input_file"
    echo "chooser-ok $work/geo.kss"
    echo "tab 5"
    echo "field geocode_rectify_cellx 0:0:30"
    echo "field geocode_rectify_celly 0.008333"
    echo geo-state
    echo "tab 4"
    echo "tab 5"
    echo "text geocode_dialog geocode_rectify_cellx"
    echo "text geocode_dialog geocode_rectify_celly"
    echo "text geocode_dialog geocode_rectify_units"
} | "$probe" >out.txt 2>err.txt || fail "probe: $(err_report err.txt)"

# GDAL's warp of the same points: the output size of a first-order transformation.
gcps=$(awk '{printf " -gcp %s %s %s %s", $1, $2, $3, $4}' points.txt)
# shellcheck disable=SC2086
gdal_translate -q -of VRT -a_srs EPSG:32755 $gcps poly poly_gcp.vrt
gdalwarp -q -of VRT -order 1 -t_srs EPSG:32755 -tr 10 10 poly_gcp.vrt poly_warp.vrt
gdalinfo -json poly_warp.vrt >poly_warp.json

/usr/bin/python3 - "$work" <<'PY'
import json, math, sys
from checks import check, finish, step_blocks
w = sys.argv[1]
lines = open(w + "/out.txt").read().splitlines()
texts = [l.split(" = ", 1)[1] for l in lines if l.startswith("text: ")]
check(not [l for l in lines if l.startswith("notice:")], "no notices: %s" %
      [l for l in lines if l.startswith("notice:")])
def triple(i):
    return texts[3 * i:3 * i + 3]
check(triple(0) == ["1024.00  Bytes", "32", "32"], "32 x 32 rotation: %s" % triple(0))
check(triple(1)[0] == "1.00  KB" and triple(1)[1:] == ["41", "25"], "25 x 41 custom: %s" % triple(1))
check(triple(2) == ["1024.00  KB", "1024", "1024"], "1024 x 1024 custom: %s" % triple(2))
check(triple(3) == ["2.00  MB", "5120", "8192"], ".kwv ratio 20: %s" % triple(3))
check(triple(4)[0] == "40.00  MB", ".kwv ratio 0: %s" % triple(4))
check(triple(5)[0] == "930.91  KB", ".kwv ratio 300 kept in 8 bits: %s" % triple(5))
size = json.load(open(w + "/poly_warp.json"))["size"]
got = [int(texts[3 * 6 + 1]), int(texts[3 * 6 + 2])]
check(abs(got[0] - size[1]) <= 1 and abs(got[1] - size[0]) <= 1,
      "polynomial lines, cells %s against GDAL's %s" % (got, size[::-1]))
states = step_blocks(lines, "geo-state")
cell = next(l for l in states[1] if l.startswith("geo-cell: ")).split()[1:]
check(abs(float(cell[0]) - 30 / 3600 * math.pi / 180) < 1e-18, "0:0:30 in radians: %s" % cell[0])
check(cell[0] == "0.0001454441043328608" or abs(float(cell[0]) - 1.454441043328608e-4) < 1e-19,
      "stored as 1.454441043328608e-4: %s" % cell[0])
check(abs(float(cell[1]) - math.radians(0.008333)) < 1e-15, "0.008333 in radians: %s" % cell[1])
check(texts[-3:] == ["0:0:30.0", "0.008333000", "Decimal Degrees or degrees:minutes:seconds."],
      "shown again as typed: %s" % texts[-3:])
finish()
PY
