#!/usr/bin/env bash
# The geocoding wizard's frame and Start page, through the main program's probe: the page
# sequence of every mode before any input, the guard on moving on, an input whose warp type is
# unset taking the kind chosen before it (polynomial, saved so; map to map), and the refusals (vector input, a read-only file, an
# algorithm over two datasets, map to map over a RAW dataset); one dataset under two spellings is
# accepted; the orthorectification warning comes once per header.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkgeo.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || { chmod -R u+w "$work"; rm -rf "$work"; }' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

cd "$work"
PYTHONPATH="$KESTRUM_SOURCE_DIR/tests/e2e" /usr/bin/python3 - "$work" <<'PY'
import sys
from geocode_data import dataset, algorithm
w = sys.argv[1]
dataset(w, "raw32", 32, 32)
dataset(w, "rgb", 16, 16)
dataset(w, "other", 16, 16)
dataset(w, "ro", 16, 16)
dataset(w, "utm", 20, 10, ("WGS84", "NUTM55", "EN"), (500000.0, 6000000.0), (10.0, 10.0), 55)
algorithm(w + "/same.alg", ["rgb.kss", "./rgb.kss"])
algorithm(w + "/two.alg", ["rgb.kss", "other.kss"])
open(w + "/map.ksv", "w").write("vector\n")
PY
chmod 0444 ro.kss

modes="poly trian rotate maptomap ortho otho_advanced point_reg"
{
    echo "cb geocode_tool_cb"
    echo geo-state
    echo "tab 3"
    echo geo-state
    for m in $modes; do
        echo "press geocode_mode_$m"
        echo geo-state
    done
    echo "press geocode_mode_trian"
    echo "press geocode_input_file"
    echo "geo-filter *.* All Files "
    echo "chooser-ok $work/map.ksv"
    echo "chooser-ok $work/ro.kss"
    echo "chooser-ok $work/two.alg"
    echo "chooser-ok $work/same.alg"
    echo geo-state
    echo "press geocode_mode_poly"
    echo "press geocode_input_file"
    echo "chooser-ok $work/raw32.kss"
    echo geo-state
    echo "press save"
    echo "press geocode_mode_maptomap"
    echo "tab 2"
    echo geo-state
    echo "press geocode_input_file"
    echo "chooser-ok $work/utm.kss"
    echo geo-state
    echo "press geocode_mode_ortho"
    echo "tab 2"
    echo "tab 1"
    # The Ortho Setup page needs its heights and a camera to let the user on.
    echo "press geocode_ortho_setup_use_height"
    echo "press geocode_dem_cam_file"
    echo "chooser-ok $KESTRUM/cameras_and_sensors/generic_metric_23cm.cam"
    echo "tab 3"
    echo geo-state
    # Closing with changes asks; Cancel keeps the wizard, No closes it; Cancel never asks.
    echo "press geocode_mode_rotate"
    echo "tab 2"
    echo "field geocode_rotate_angle 3"
    echo "press ok"
    echo "answer cancel"
    echo geo-state
    echo "press ok"
    echo "answer no"
    echo geo-state
    echo "cb geocode_tool_cb"
    echo "press geocode_input_file"
    echo "chooser-ok $work/utm.kss"
    echo "press geocode_mode_rotate"
    echo "tab 2"
    echo "field geocode_rotate_angle 4"
    echo "press cancel"
    echo geo-state
} | "$probe" >out.txt 2>err.txt || fail "probe: $(err_report err.txt)"

PYTHONPATH="$KESTRUM_SOURCE_DIR/tests/e2e" /usr/bin/python3 - "$work" <<'PY'
import sys
from checks import check, finish, step_blocks
w = sys.argv[1]
lines = open(w + "/out.txt").read().splitlines()
states = step_blocks(lines, "geo-state")
tabs = lambda s: [l[len("geo-tab: "):].replace(" current", "") for l in s if l.startswith("geo-tab: ")]
current = lambda s: [l[len("geo-tab: "):-len(" current")] for l in s if l.endswith(" current")]
value = lambda s, tag: next((l[len(tag) + 2:] for l in s if l.startswith(tag + ": ")), None)
titles = ["Start", "Ortho Setup", "Fiducial Point Edit", "Exterior Orientation Setup", "GCP Setup",
          "Polynomial Setup", "Triangulation Setup", "GCP Edit", "Map to Map Setup",
          "Coordinate System Setup", "Registration Point Edit", "Rotation Setup", "Rectify"]
sequences = {1: [5, 4, 7, 12], 2: [6, 4, 7, 12], 3: [11, 12], 4: [8, 12], 5: [1, 2, 4, 7, 12],
             6: [1, 2, 3, 12], 7: [9, 10]}
expect = lambda m: ["%d) %s" % (i + 1, titles[p]) for i, p in enumerate([0] + sequences[m])]
check(tabs(states[0]) == expect(2), "before input: the triangulation sequence %s" % tabs(states[0]))
check(value(states[0], "geo-title") == "Geocoding Wizard - Step 1 of 5", "first title")
guard = step_blocks(lines, "tab")[0]
check("notice: You must select an input dataset or algorithm before proceeding." in guard,
      "moving on without input is refused: %s" % guard)
check(current(states[1]) == ["1) Start"], "the wizard stays on the Start page")
for m in range(1, 8):
    check(tabs(states[1 + m]) == expect(m), "mode %d shows %s" % (m, tabs(states[1 + m])))
    check(value(states[1 + m], "geo-mode") == "%d dirty 0" % m, "no input: the mode is kept")
chosen = step_blocks(lines, "chooser-ok")
check(chosen[0] == ["notice: You cannot use an KSV (vector) dataset for input to the Geocode Tool."],
      "vector input refused: %s" % chosen[0])
check(chosen[1] == ["notice: Cannot geocode: %s/ro.kss:\\n\\nThis file is read-only" % w],
      "read-only file refused: %s" % chosen[1])
check(chosen[2] == ["notice: This algorithm contains more than one dataset.\\nPlease choose "
                    "another algorithm or dataset."], "two datasets refused: %s" % chosen[2])
check(chosen[3] == [], "one dataset under two names accepted: %s" % chosen[3])
check(value(states[9], "geo-warp") is not None, "the algorithm's input is held")
check(tabs(states[10]) == expect(1), "WarpType 0 becomes polynomial: %s" % tabs(states[9]))
check(value(states[10], "geo-title") == "Geocoding Wizard - Step 1 of 5", "polynomial title")
check(value(states[10], "geo-warp").startswith("type 1 "), "WarpType 1 held")
saved = open(w + "/raw32.kss").read()
check("WarpType\t= Polynomial" in saved, "Save writes WarpType = Polynomial")
raw = step_blocks(lines, "tab")[1]
check(raw == ["notice: This image is in a RAW coordinate space. Map to Map rectification requires "
              "an image in a non RAW coordinate space"], "map to map over RAW refused: %s" % raw)
check(current(states[11]) == ["1) Start"], "stays on Start after the RAW refusal")
ortho = "notice: This image appears to have been geocoded already. Orthorectification requires " \
        "a RAW scanned air photo that has not been previously corrected to achieve optimal results."
moves = step_blocks(lines, "tab")[2:]
check(moves[0] == [ortho], "ortho warning on the first move: %s" % moves[0])
check([l for l in moves[2] if l.startswith("notice: ")] == [],
      "no second ortho warning for the same header: %s" % moves[2])
# An input never geocoded takes the kind of rectification chosen before it (map to map here).
check(tabs(states[12]) == expect(4) and value(states[12], "geo-warp").startswith("type 4 "),
      "the chosen map to map stays: %s" % tabs(states[12]))
check(current(states[13]) == ["3) Fiducial Point Edit"], "the warning does not stop the user")
question = ("notice: You have made changes to the information contained in the input dataset."
            "\\nDo you wish to save your changes before exiting?")
closing = step_blocks(lines, "press")
check(sum(question in b for b in closing) == 2, "OK with changes asks each time")
check(value(states[14], "geo-open") == "yes", "Cancel keeps the wizard open")
check(value(states[15], "geo-open") == "no", "No closes it")
check(value(states[16], "geo-open") == "no" and not any(question in b for b in closing[-1:]),
      "Cancel closes without asking")
finish()
PY
