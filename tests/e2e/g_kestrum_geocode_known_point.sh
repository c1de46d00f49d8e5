#!/usr/bin/env bash
# The geocoding wizard's known-point registration, through the main program's probe: the
# projection "GEODETIC" makes the units natural, a rotation typed as d:m:s or decimal degrees is
# stored in radians and shown again in the form it was typed, a latitude typed as d:m:s in a
# latitude/longitude space is the registration's second field, and the saved header reads back.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkgeok.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"
export PYTHONPATH="$KESTRUM_SOURCE_DIR/tests/e2e"
/usr/bin/python3 -c "
from geocode_data import dataset
dataset('$work', 'scan', 40, 30)
"
{
    echo "cb geocode_tool_cb"
    echo "press geocode_input_file"
    echo "chooser-ok $work/scan.kss"
    echo "press geocode_mode_point_reg"
    echo "tab 2"
    echo "geo-shown port_label"
    echo "geo-shown geocode_coord_units"
    echo "press geocode_coord_proj_button"
    echo "list-pick GEODETIC"
    echo "geo-shown port_label"
    echo "geo-shown geocode_coord_units"
    echo "press geocode_coord_datum_button"
    echo "list-pick WGS84"
    echo "field geocode_coord_rotation 12:30:00"
    echo geo-state
    echo "tab 1"
    echo "tab 2"
    echo "text geocode_dialog geocode_coord_rotation"
    echo "field geocode_coord_rotation 12.5"
    echo "tab 1"
    echo "tab 2"
    echo "text geocode_dialog geocode_coord_rotation"
    echo "field geocode_coord_rotation 12:30:00"
    echo "geo-menu geocode_coord_sys 2"
    echo "tab 3"
    echo "text geocode_dialog geocode_reg_point_label_x"
    echo "field geocode_reg_east 33:52:00"
    echo "field geocode_reg_north 151.25"
    echo "field geocode_reg_cellx 3.5"
    echo "field geocode_reg_dimx 0:0:30"
    echo geo-state
    echo "press save"
    echo "press geocode_input_file"
    echo "chooser-ok $work/scan.kss"
    echo geo-state
} | "$probe" >out.txt 2>err.txt || fail "probe: $(err_report err.txt)"

/usr/bin/python3 - "$work" <<'PY'
import math, sys
from checks import check, finish, step_blocks
w = sys.argv[1]
lines = open(w + "/out.txt").read().splitlines()
check(not [l for l in lines if l.startswith("notice:")], "no notices: %s" %
      [l for l in lines if l.startswith("notice:")])
states = step_blocks(lines, "geo-state")
space = lambda s: next(l for l in s if l.startswith("geo-space: ")).split()[1:]
reg = lambda s: [float(v) for v in next(l for l in s if l.startswith("geo-reg: ")).split()[1:]]
first = space(states[0])
check(first[:2] == ["WGS84", "GEODETIC"] and first[3] == "natural", "GEODETIC: natural units: %s" % first)
check(abs(float(first[4]) - 0.2181661564992912) <= 1e-15, "12:30:00 in radians: %s" % first[4])
shown = [l.split()[1:] for l in lines if l.startswith("geo-shown: ")]
check(shown == [["port_label", "hidden"], ["geocode_coord_units", "shown"], ["port_label", "shown"],
                ["geocode_coord_units", "hidden"]],
      "the units menu, or for natural units the label that names them: %s" % shown)
texts = [l.split(" = ", 1)[1] for l in lines if l.startswith("text: ")]
check(texts[0] == "12:30:0.0", "shown as d:m:s again: %s" % texts[0])
check(texts[1] == "12.5000", "shown as decimals again: %s" % texts[1])
check(texts[2] == "Latitude:", "the first coordinate is the latitude: %s" % texts[2])
lat = 0.5910848400087463
typed = reg(states[1])
check(abs(typed[1] - lat) <= 1e-12, "33:52:00 is the latitude, second field: %r" % typed[1])
check(abs(typed[0] - math.radians(151.25)) <= 1e-12, "the longitude, first field: %r" % typed[0])
check(typed[2] == 3.5, "registration cell x: %r" % typed[2])
back = reg(states[2])
check(all(abs(a - b) <= 1e-12 for a, b in zip(typed, back)), "read back %s vs %s" % (back, typed))
again = space(states[2])
check(again[2] == "3" and abs(float(again[4]) - 0.2181661564992912) <= 1e-15,
      "the saved space reads back: %s" % again)
finish()
PY
