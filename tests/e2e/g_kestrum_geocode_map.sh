#!/usr/bin/env bash
# The geocoding wizard's map-to-map mode, through the main program's probe: a UTM zone 55
# dataset reprojected into zone 56; the default extents against PROJ's cs2cs images of the
# input's corners and border, the extents dialog's latitudes and longitudes against cs2cs, the
# refusal of a RAW output datum, the tolerance's range, the command line with and without the
# approximation, and custom extents of a latitude/longitude output that survive a save.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkgeom.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$KESTRUM_SOURCE_DIR/tests/e2e/geocode_tree.sh"
cd "$work"
export PYTHONPATH="$KESTRUM_SOURCE_DIR/tests/e2e"
export FAKE_KSSWARP_LOG="$work/args.log" FAKE_KSSWARP_PROGRESS=100 FAKE_KSSWARP_HOLD=1.2

/usr/bin/python3 - "$work" <<'PY'
import sys
from geocode_data import dataset
dataset(sys.argv[1], "utm", 100, 100, ("WGS84", "NUTM55", "EN"), (700000.0, 6000000.0),
        (30.0, 30.0), 55)
PY

{
    echo "cb geocode_tool_cb"
    echo "press geocode_input_file"
    echo "chooser-ok $work/utm.kss"
    echo "press geocode_mode_maptomap"
    echo "tab 2"
    echo "press geocode_maptomap_proj_button"
    echo "list-pick NUTM56"
    echo "tab 3"
    echo geo-state
    echo "press geocode_rectify_edit_extents"
    for t in latt_tl long_tl latt_br long_br; do
        echo "text geocode_output_extents geocode_output_extents_$t"
    done
    echo "press geocode_extents_cancel"
    echo "tab 2"
    echo geo-focus
    echo "field geocode_maptomap_tolerance 150"
    echo "text geocode_dialog geocode_maptomap_tolerance"
    echo "press geocode_maptomap_datum_button"
    echo "list-pick RAW"
    echo "tab 3"
    echo "press geocode_maptomap_datum_button"
    echo "list-pick WGS84"
    echo "tab 3"
    echo "press geocode_rectify_output_file"
    echo "chooser-ok $work/m.tif"
    echo "press geocode_rectify_start"
    echo "wait-rectify 60"
    echo "tab 2"
    echo "press geocode_maptomap_optimize"
    echo "tab 3"
    echo "press geocode_rectify_output_file"
    echo "chooser-ok $work/m2.tif"
    echo "press geocode_rectify_start"
    echo "wait-rectify 60"
    # A latitude/longitude output with custom extents, saved and read again.
    echo "tab 2"
    echo "geo-menu geocode_maptomap_coord2 1"
    echo "tab 3"
    echo "press geocode_rectify_edit_extents"
    echo "press geocode_extents_custom"
    echo "field geocode_output_extents_east_tl 200000.5"
    echo "field geocode_output_extents_north_tl 6010000.25"
    echo "field geocode_output_extents_east_br 203000.75"
    echo "field geocode_output_extents_north_br 6007000.125"
    echo "press geocode_extents_ok"
    echo geo-state
    echo "press save"
    echo "press geocode_input_file"
    echo "chooser-ok $work/utm.kss"
    echo geo-state
} | "$probe" >out.txt 2>err.txt || fail "probe: $(err_report err.txt)"

# The input's corners and 404 points of its border (cell edges), projected by cs2cs.
/usr/bin/python3 - >border.txt <<'PY'
x0, y0, c = 700000.0, 6000000.0, 30.0
pts = []
for k in range(101):
    pts += [(x0 + c * k, y0), (x0 + c * k, y0 - 100 * c), (x0, y0 - c * k), (x0 + 100 * c, y0 - c * k)]
print("\n".join("%r %r" % p for p in pts))
PY
cs2cs -f %.6f +proj=utm +zone=55 +datum=WGS84 +to +proj=utm +zone=56 +datum=WGS84 \
    <border.txt >border56.txt
/usr/bin/python3 - "$work" <<'PY'
import subprocess, sys
from checks import check, finish, step_blocks
w = sys.argv[1]
lines = open(w + "/out.txt").read().splitlines()
states = step_blocks(lines, "geo-state")
def extents(state):
    v = next(l for l in state if l.startswith("geo-warp: ")).split()
    return [float(x) for x in v[-4:]]
tlx, tly, brx, bry = extents(states[0])
pts = [tuple(map(float, l.split()[:2])) for l in open(w + "/border56.txt")]
corners = [pts[0], pts[1], pts[400], pts[403]]
# Within a millimetre: the two libraries' projections agree to well below that.
for x, y in corners:
    check(tlx - 1e-3 <= x <= brx + 1e-3 and bry - 1e-3 <= y <= tly + 1e-3,
          "corner %r %r inside the extents %r" % (x, y, (tlx, tly, brx, bry)))
xs, ys = [p[0] for p in pts], [p[1] for p in pts]
cell = next(l for l in states[0] if l.startswith("geo-cell: ")).split()[1:]
cx, cy = float(cell[0]), float(cell[1])
for got, want, c in ((tlx, min(xs), cx), (brx, max(xs), cx), (tly, max(ys), cy), (bry, min(ys), cy)):
    check(abs(got - want) <= 2 * c, "extent %r within two cells of %r" % (got, want))
texts = [l.split(" = ", 1)[1] for l in lines if l.startswith("text: ")]
ll = subprocess.run(["cs2cs", "-f", "%.9f", "+proj=utm", "+zone=56", "+datum=WGS84", "+to",
                     "+proj=longlat", "+datum=WGS84"], input="%r %r\n%r %r\n" % (tlx, tly, brx, bry),
                    capture_output=True, text=True, check=True).stdout.split("\n")
def dms(text):
    sign = -1 if text[-1] in "SW" else 1
    d, m, s = (float(p) for p in text[:-1].split(":"))
    return sign * (d + m / 60 + s / 3600)
for i, corner in enumerate(ll[:2]):
    lon, lat = (float(v) for v in corner.split()[:2])
    check(abs(dms(texts[2 * i]) - lat) * 3600 <= 0.01, "latitude %s vs %r" % (texts[2 * i], lat))
    check(abs(dms(texts[2 * i + 1]) - lon) * 3600 <= 0.01, "longitude %s vs %r" % (texts[2 * i + 1], lon))
check(texts[4] == "5.0000", "tolerance 150 reset: %s" % texts[4])
raw = step_blocks(lines, "tab")
check(any("notice: You cannot reproject a map to a RAW coordinate space, datum or projection."
          "\\nPlease choose another set of output coordinate space parameters." in b for b in raw),
      "a RAW output datum is refused")
runs = [l.split("\0")[:-1] for l in open(w + "/args.log", "rb").read().decode().split("\n") if l]
check(len(runs) == 2, "two programs started: %d" % len(runs))
check(runs[0] == ["-X", "dummyport", "-v", "-tmap", "-pNUTM56 ", "-dWGS84", "-e5.000000",
                  "-qTiffCompression=none", w + "/utm.kss", w + "/m.tif"], "with the tolerance: %s" % runs[0])
check(runs[1][3:7] == ["-tmap", "-pNUTM56 ", "-dWGS84", "-z"], "without it: %s" % runs[1])
before, after = extents(states[1]), extents(states[2])
check(before == [200000.5, 6010000.25, 203000.75, 6007000.125], "custom extents held: %s" % before)
check(all(abs(a - b) <= 1e-6 for a, b in zip(before, after)), "read back %s" % after)
check(any(l.startswith("geo-out-space: WGS84 NUTM56 3") for l in states[2]), "LL output space kept")
finish()
PY
