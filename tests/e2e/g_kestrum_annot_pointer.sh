#!/usr/bin/env bash
# Drawing with the pointer on an algorithm over a UTM 55 raster: a rectangle dragged on the
# canvas, a poly line of clicks ended by a double click near its first point, a point and an
# oval land where gdaltransform puts the gesture pixels of a GeoTIFF of the view; the status
# line names each new object; Ctrl presses begin nothing and their release is ignored; the
# oval tool shows a rubber band while dragging and the polygon tool none.
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkaptr.XXXXXX")
trap 'rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

# 64 x 48 cells of 10 m from (500000, 6000000), UTM 55, our header and an ENVI twin, and the
# algorithm over it.
PYTHONPATH="$(dirname "$0")" /usr/bin/python3 - "$work" <<'PY'
import struct, sys
from annot_fixture import ramp_alg
w = sys.argv[1]
with open(f"{w}/ramp", "wb") as f:
    for y in range(48):
        f.write(struct.pack("<64f", *[3 * x + 0.25 * y for x in range(64)]))
open(f"{w}/ramp.hdr", "w").write(
    "ENVI\nsamples = 64\nlines = 48\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\n"
    "data type = 4\ninterleave = bsq\nbyte order = 0\n"
    "map info = {UTM, 1, 1, 500000, 6000000, 10, 10, 55, North, WGS-84}\n")
space = ('\tCoordinateSpace Begin\n\t\tDatum\t= "WGS84"\n\t\tProjection\t= "NUTM55"\n'
         '\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n')
open(f"{w}/ramp.kss", "w").write(
    'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n'
    '\tByteOrder\t= LSBFirst\n' + space + '\tRasterInfo Begin\n\t\tCellType\t= IEEE4ByteReal\n'
    '\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n\t\t\tYdimension\t= 10\n\t\tCellInfo End\n'
    '\t\tNrOfLines\t= 48\n\t\tNrOfCellsPerLine\t= 64\n\t\tRegistrationCoord Begin\n'
    '\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 6000000\n\t\tRegistrationCoord End\n'
    '\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n')
def alg(name, links=""):
    ramp_alg(w, name, space, links)
alg("ramp")
PY

after() { # the lines printed by the n-th step that starts with $1
    awk -v s="step: $1" -v n="${2:-1}" '
        index($0, "step: ") == 1 { on = (index($0, s) == 1) ? (++k == n) : 0; next }
        on' "$work/out.txt"
}
has() { grep -qxF -- "$2" <<<"$1" || fail "expected '$2' in:
$1"; }
run() {
    "$probe" >"$work/out.txt" 2>"$work/err.txt" || fail "probe: $(err_report "$work/err.txt")"
}

# Kit pressing and dragging use the item's pixels (y up; the shell reports the top-left corner
# of the pixel, GDAL line 479 - y); reports give canvas positions (GDAL line 480 - y).
run <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open
idle
annot-view
annot-canvas "$work/c0.ppm"
annot-palette object 1
annot-drag 100 300 200 250
annot-palette object 4
annot-report 0 300 100
annot-report 1 300 100
annot-report 0 350 150
annot-report 1 350 150
annot-report 0 400 100
annot-report 1 400 100
annot-report 3 303 100
annot-state
annot-report 3 302 102
annot-state
annot-palette object 5
annot-press 50 60
annot-palette object 0
annot-report 0 20 20
annot-palette object 1
annot-report 0 500 400
annot-report 0 550 350 2
annot-report 1 550 350
annot-report 1 600 300
annot-dump
annot-palette object 2
annot-canvas "$work/before.ppm"
annot-drag 300 300 400 250 0 hold
annot-canvas "$work/band.ppm"
pointer release 400 229
annot-canvas "$work/oval.ppm"
annot-palette object 3
annot-drag 100 100 200 50 0 hold
annot-canvas "$work/polygon.ppm"
exit
STEPS
has "$(after annot-drag 1)" "status: Annotation: Adding rectangle object at (100,301)"
has "$(after "annot-report 0 300 100")" "status: Annotation: Adding polyline object at (300,100)"
has "$(after "annot-report 0 20 20")" "status: Annotation: Adding text/variable text object at (20,20)"
has "$(after annot-press)" "status: Annotation: Adding point object at (50,61)"
! after "annot-report 0 550 350 2" | grep -q "^status:" || fail "a Ctrl press began an object"
grep -q "^tools: kind 0 class 5 " <<<"$(after annot-state 1)" || fail "3 pixels away closed the line"
grep -q "^tools: kind 0 class 4 " <<<"$(after annot-state 2)" || fail "2 pixels away left it open"
read -r _ tlx tly brx bry _ W H _ <<<"$(after annot-view)"
gdal_translate -q -of GTiff -outsize "$W" "$H" -a_srs EPSG:32655 -a_ullr "$tlx" "$tly" "$brx" "$bry" \
    "$work/ramp" "$work/view.tif"
# The rectangle (kit pixels), the line (reports), the point (kit), the rectangle between the
# first press and the release after the ignored one (reports).
printf '%s\n' "100 179" "200 229" "300 380" "350 330" "400 380" "50 419" "500 80" "600 180" |
    gdaltransform "$work/view.tif" >"$work/gdal.txt"
/usr/bin/python3 - "$work/gdal.txt" "$(after annot-dump)" <<'PY' || fail "objects against gdaltransform: $(after annot-dump)"
import sys
g = [tuple(map(float, l.split()[:2])) for l in open(sys.argv[1]) if l.strip()]
objects = {}
for line in sys.argv[2].splitlines():
    w = line.split()
    objects.setdefault(int(w[2]), []).append(w)
def near(a, b):
    return abs(a[0] - b[0]) < 1e-6 and abs(a[1] - b[1]) < 1e-6
def box(w):
    return (float(w[9]), float(w[10])), (float(w[11]), float(w[12]))
boxes = [box(w) for w in objects[1]]
assert len(boxes) == 2, boxes
for (a, b), want in zip(sorted(boxes), sorted([(g[0], g[1]), (g[6], g[7])])):
    assert near(a, want[0]) and near(b, want[1]), (a, b, want)
line = [tuple(map(float, p.split(","))) for p in objects[0][0][13:]]
assert len(line) == 3 and all(near(p, q) for p, q in zip(line, g[2:5])), line
point = objects[8][0]
assert near((float(point[6]), float(point[7])), g[5]), point
PY
# The oval's rubber band: complemented pixels while dragging, gone after the release (the new
# oval is selected, its frame complemented; the two share a few pixels); none for polygons.
/usr/bin/python3 - "$work" <<'PY' || fail "rubber bands"
import sys
w = sys.argv[1]
def ppm(name):
    d = open(f"{w}/{name}.ppm", "rb").read().split(maxsplit=4)
    return d[4]
base = ppm("c0")
def complemented(img):
    return {i for i in range(0, len(base), 3)
            if all(a + b == 255 for a, b in zip(base[i:i + 3], img[i:i + 3]))
            and base[i:i + 3] != img[i:i + 3]}
# (What was complemented before the drag, the handles of the selection, is no band.)
before = complemented(ppm("before"))
band = complemented(ppm("band")) - before
oval, polygon = complemented(ppm("oval")), ppm("polygon")
assert len(band) > 200, len(band)
assert len(band & oval) < 12, len(band & oval)
# The band a rectangle would draw from (100, 100) to (200, 50), away from the polygon's first
# point and its frame.
width = 640
edge = {(x, y) for x in range(100, 201) for y in (50, 100)} | \
       {(x, y) for x in (100, 200) for y in range(50, 101)}
edge = {3 * ((479 - y) * width + x) for x, y in edge if abs(x - 100) > 10 or abs(y - 100) > 10}
assert not complemented(polygon) & edge, "a polygon drag drew a band"
PY
echo "PASS"
