#!/usr/bin/env bash
# The geocoding wizard's GCP setup page and the loading of its CORRECTED algorithm, through the
# main program's probe: the digitizer chosen without a session and images chosen without a path
# are refused, a CORRECTED dataset that is the UNCORRECTED one is refused, a saved CORRECTED
# path that no longer loads gives the page's two notices and leaves no path, and a usable
# CORRECTED dataset gives an empty RAW GCP space its projection, datum and type.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkgeos.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$KESTRUM_SOURCE_DIR/tests/e2e/geocode_tree.sh"
cd "$work"
export PYTHONPATH="$KESTRUM_SOURCE_DIR/tests/e2e"

/usr/bin/python3 - "$work" <<'PY'
import sys
from geocode_data import dataset, warp_dataset
w = sys.argv[1]
warp_dataset(w, "scan", 40, 30, "Polynomial", [], ("RAW", "RAW", "RAW"))
gone = f'\t\t\tChooseGcpsFromImage\t= Yes\n\t\t\tGcpsChosenFrom\t= "{w}/gone.kss"\n'
warp_dataset(w, "saved", 40, 30, "Polynomial", [], ("RAW", "RAW", "RAW"), extra=gone)
dataset(w, "map", 50, 50, ("WGS84", "NUTM55", "EN"), (321000.0, 5810000.0), (10.0, 10.0), 55)
PY

{
    echo "cb geocode_tool_cb"
    echo "press geocode_input_file"
    echo "chooser-ok $work/scan.kss"
    echo "tab 3"
    echo "press geocode_gcp_setup_digitizer"
    echo "tab 4"
    echo "geo-state"
    echo "press geocode_gcp_setup_digitizer"
    echo "press geocode_gcp_setup_image"
    echo "tab 4"
    echo "geo-state"
    echo "press geocode_gcp_setup_alg"
    echo "chooser-ok $work/scan.kss"
    echo "tab 4"
    echo "geo-state"
    echo "press geocode_gcp_setup_alg"
    echo "chooser-ok $work/map.kss"
    echo "geo-state"
    echo "press geocode_input_file"
    echo "chooser-ok $work/saved.kss"
    echo "tab 4"
    echo "geo-state"
    echo "tab 4"
} | "$probe" >out.txt 2>err.txt || fail "probe: $(err_report err.txt)"

/usr/bin/python3 - "$work" <<'PY'
import re, sys
w = sys.argv[1]
out = open(f"{w}/out.txt").read()
steps = out.split("step: ")
failures = []
def check(ok, what):
    if not ok:
        failures.append(what)
def notices(i):
    return re.findall(r"^notice: (.*)$", steps[i], re.M)
def at(text, n=0):
    return [i for i, s in enumerate(steps) if s.startswith(text)][n]
states = [s for s in steps if s.startswith("geo-state")]
digitizer = ("You have selected to use the digitizer for entering GCPs, but it has not yet been set "
             "up. You will need to set up the digitizer before using it to select GCPs.")
no_path = ("You have chosen to rectify your image to another algorithm or dataset, but have not "
           "selected one. You must select one before continuing.")
check(digitizer in notices(at("tab 4", 0)), "digitizer refusal")
check("3) GCP Setup current" in states[0], "stays on the page")
check(no_path in notices(at("tab 4", 1)), "no path refusal")
check("3) GCP Setup current" in states[1], "stays on the page without a path")
same = ("Error: the dataset to pick GCPs for, in the UNCORRECTED algorithm, is also used in the "
        "CORRECTED algorithm. Make sure the CORRECTED algorithm does not use the dataset you wish "
        "to pick GCPs for.")
check(same in notices(at(f"chooser-ok {w}/scan.kss", 1)), "the UNCORRECTED dataset refused")
check(no_path in notices(at("tab 4", 2)), "a refused dataset is not kept")
check("geo-out-space: WGS84 NUTM55 2" in states[3], f"space from the map: {states[3][-300:]}")
first = ("You have chosen to pick GCPs based on an algorithm, but there was as error loading the "
         "previously saved algorithm name, or an error finding the algorithm. Please choose "
         "another before continuing.")
second = "There was an error loading the corrected algorithm. Please choose another."
n = notices(at("tab 4", 3))
check(first in n and second in n and n.index(second) == n.index(first) + 1 and len(n) == 3,
      f"the two notices after the loader's: {n}")
check("3) GCP Setup current" in states[4], "stays after a failed load")
check(no_path in notices(at("tab 4", 4)), f"the path is gone: {notices(at('tab 4', 4))}")
if failures:
    print("\n".join("FAIL: " + f for f in failures), file=sys.stderr)
    sys.exit(1)
PY
echo ok
