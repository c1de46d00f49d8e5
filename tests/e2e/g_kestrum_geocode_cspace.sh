#!/usr/bin/env bash
# The geocoding wizard's output coordinate space dialog, through the main program's probe:
# the GCPs' CORRECTED space changed from NUTM55 eastings and northings to latitude and longitude
# with Yes (every point against PROJ's cs2cs), No (the numbers stay), Cancel (nothing changes),
# the same space in other letter case (no question), and a RAW space changed with points (the
# incompatibility notice, and the space still changes); loaded points and a new space without
# points mark the input header changed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkgeoc.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$KESTRUM_SOURCE_DIR/tests/e2e/geocode_tree.sh"
cd "$work"
export PYTHONPATH="$KESTRUM_SOURCE_DIR/tests/e2e"

/usr/bin/python3 - "$work" <<'PY'
import sys
from geocode_data import warp_dataset
w = sys.argv[1]
for n in "abcf":
    warp_dataset(w, n, 400, 300, "Polynomial", [], ("WGS84", "NUTM55", "EN"))
warp_dataset(w, "d", 400, 300, "Polynomial", [], ("wgs84", "nutm55", "EN"))
warp_dataset(w, "e", 400, 300, "Polynomial", [], ("RAW", "RAW", "RAW"))
lines = []
for i, (c, l) in enumerate([(12, 8), (380, 15), (200, 150), (25, 290), (390, 280)]):
    e, n = 321000.0 + 0.98 * c + 0.05 * l, 5810000.0 - 0.03 * c - 1.01 * l
    lines.append(f'"P{i + 1}" Yes No {c} {l} {e!r} {n!r} 12.5\n')
lines.append('"empty" No No 5 5 -1000000 -1000000 0\n')
open(f"{w}/points.gcp", "w").write("".join(lines))
PY

change() { # opens the dialog from the GCP setup page and picks a space
    echo "press geocode_gcp_setup_change_cspace"
    echo "press geocode_cspace_datum"
    echo "list-pick $1"
    echo "press geocode_cspace_proj"
    echo "list-pick $2"
    echo "option geocode_cspace_csystype $3"
    echo "press geocode_cspace_ok"
}
{
    echo "cb geocode_tool_cb"
    for n in a b c d e f; do
        echo "press geocode_input_file"
        echo "chooser-ok $work/$n.kss"
        [[ $n == f ]] || echo "gcp-read $work/points.gcp"
        echo "tab 3"
        case $n in
        a) change WGS84 GEODETIC 2; echo "answer yes" ;;
        b) change WGS84 GEODETIC 2; echo "answer no" ;;
        c) change WGS84 GEODETIC 2; echo "answer cancel"; echo "snapshot geocode_output_cspace \"$work/cspace.png\""; echo "press geocode_cspace_cancel" ;;
        d) change WGS84 NUTM55 1 ;;
        e) change WGS84 NUTM55 1; echo "answer yes" ;;
        f) change WGS84 GEODETIC 2 ;;
        esac
        echo "gcp-points"
        echo "geo-state"
    done
} | "$probe" >out.txt 2>err.txt || fail "probe: $(err_report err.txt)"

/usr/bin/python3 - "$work" <<'PY'
import math, re, subprocess, sys
w = sys.argv[1]
out = open(f"{w}/out.txt").read()
runs = out.split("step: chooser-ok ")[1:]
failures = []
def check(ok, what):
    if not ok:
        failures.append(what)
def points(run):
    ps = []
    for l in run.splitlines():
        if l.startswith("gcp: "):
            f = l[5:].split("|")
            ps.append((f[0], f[1] == "1", list(map(float, f[4].split())), float(f[5])))
    return ps
def space(run):
    return re.search(r"^geo-out-space: (\S+) (\S+) (\d)", run, re.M).groups()
question = "Convert ground control points?"
original = points(runs[2])  # Cancel: the numbers as loaded
check(len(original) == 6, "six points")

a = runs[0]
check(question in a, "a question before converting")
check(space(a) == ("WGS84", "GEODETIC", "3"), f"new space {space(a)}")
stdin = "".join(f"{p[2][0]!r} {p[2][1]!r}\n" for p in original[:5])
proj = subprocess.run(["cs2cs", "-f", "%.12f", "+proj=utm", "+zone=55", "+datum=WGS84", "+to",
                       "+proj=longlat", "+datum=WGS84"], input=stdin, capture_output=True,
                      text=True, check=True).stdout.split("\n")
for p, line in zip(points(a)[:5], proj):
    lon, lat = map(float, line.split()[:2])
    check(abs(p[2][0] - math.radians(lon)) < 1e-9 and abs(p[2][1] - math.radians(lat)) < 1e-9,
          f"{p[0]}: {p[2]} cs2cs {math.radians(lon)} {math.radians(lat)}")
    check(p[3] == 12.5, f"{p[0]} height {p[3]}")
check(points(a)[5][2] == [-1000000.0, -1000000.0], "a point without a position stays")

b = runs[1]
check(space(b) == ("WGS84", "GEODETIC", "3"), f"No changes the space: {space(b)}")
check([p[2] for p in points(b)] == [p[2] for p in original], "No keeps the numbers")
check(space(runs[2]) == ("WGS84", "NUTM55", "2"), f"Cancel changes nothing: {space(runs[2])}")
d = runs[3]
check(question not in d and space(d) == ("wgs84", "nutm55", "2"), "same space: no question")
e = runs[4]
check("not compatible with the old CORRECTED map projection/datum" in e, "incompatible notice")
check(space(e) == ("WGS84", "NUTM55", "2"), f"RAW changed: {space(e)}")
check([p[2] for p in points(e)] == [p[2] for p in original], "RAW points left as they were")
# Without points the space changes at once; the input header then counts as changed.
f = runs[5]
check(question not in f and space(f) == ("WGS84", "GEODETIC", "3"), f"no points: {space(f)}")
check(re.search(r"^geo-mode: \d+ dirty 1$", f, re.M), "a new space marks the input changed")
for run in runs[:5]:
    check(re.search(r"^geo-mode: \d+ dirty 1$", run, re.M), "loaded points mark the input changed")
if failures:
    print("\n".join("FAIL: " + f for f in failures), file=sys.stderr)
    sys.exit(1)
PY
echo ok
