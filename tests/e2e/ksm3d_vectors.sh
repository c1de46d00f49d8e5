#!/usr/bin/env bash
# Vector overlays on the Olinda terrain, seen from the top: the red polyline of a .ksv in UTM 25
# south is drawn within 2 pixels of numpy's projection of its points at the terrain height under
# them plus 10; turning the vector layer off changes pixels only inside the projected box of the
# dataset's objects grown by 3 pixels; an object with fill 25 and line style 30, numbers beyond
# the pattern and style tables, is filled solid (the probe runs under AddressSanitizer).
set -euo pipefail
probe="$KESTRUM_TEST_BIN/ksm3d_probe"
data="$KSMTMP/../olinda3d"
work=$(mktemp -d "$KSMTMP/e2e-ksm3d-vectors-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
"$KESTRUM_SOURCE_DIR/scripts/make_olinda_3d.sh" "$data"
run() { env -u DISPLAY -u KSM3D_XDPI_OVERRIDE -u KSM3D_YDPI_OVERRIDE -u KSM3D_SHOWFRATE "$@"; }

cat >"$work/marks.ksv" <<'KSV'
DatasetHeader Begin
	Version		= "7.1"
	Name		= "marks.ksv"
	DataSetType	= None
	DataType	= Vector
	ByteOrder	= LSBFirst
	CoordinateSpace Begin
		Datum		= "WGS84"
		Projection	= "SUTM25"
		CoordinateType	= EN
		Units		= "METERS"
		Rotation	= 0:0:0.0
	CoordinateSpace End
	VectorInfo Begin
		Type		= KSVEC
		FileFormat	= ASCII
		Extents Begin
			TopLeftCorner Begin
				Eastings	= 289000
				Northings	= 9120000
			TopLeftCorner End
			BottomRightCorner Begin
				Eastings	= 298500
				Northings	= 9111000
			BottomRightCorner End
		Extents End
	VectorInfo End
DatasetHeader End
KSV
cat >"$work/marks" <<'OBJ'
poly(,4,[289500,9119000,293000,9116000,296000,9117500,298000,9113000],0,2,0,0,0,0,255,0,0,0).
polygon(,4,[290000,9113500,292000,9113500,292000,9111500,290000,9111500],7,1,0,0,0,0,255,0).
box(,294000,9114000,295500,9112500,0,1,0,0,0,255,0).
point(,291000,9118000,0,255,255,0,0).
oval(,296500,9119500,297500,9118500,0,1,0,0,255,255,0).
poly(,4,[293000,9119800,295000,9119800,295000,9118600,293000,9118600],30,1,0,0,0,25,0,255,255,0).
OBJ
# The algorithm with the dataset as a vector layer of its surface, on and off.
for state in No Yes; do
    /usr/bin/python3 - "$data/olinda.alg" "$work/marks.ksv" "$state" >"$work/vec_$state.alg" <<'PY'
import sys
text = open(sys.argv[1]).read()
layer = f"""\t\tStream Begin
\t\t\tType\t= DynamicLink
\t\t\tTurnedOff\t= {sys.argv[3]}
\t\t\tDataset\t= "{sys.argv[2]}"
\t\t\tFilterProgramName\t= "ksmps_ksvec"
\t\t\tLinkType\t= TrueColour
\t\t\tFileExtent\t= ".ksv"
\t\t\tInitialisationProgram\t= "ksminit_kss"
\t\t\tRGBcolour Begin
\t\t\t\tRed\t= 65535
\t\t\t\tGreen\t= 65535
\t\t\t\tBlue\t= 65535
\t\t\tRGBcolour End
\t\tStream End
"""
at = text.rindex("\tSurface End")
sys.stdout.write(text[:at] + layer + text[at:])
PY
done
setup=(open 480 360 d3-roundtrip - "$work/block.txt" top set-proj 1 lights off)
run "$probe" "${setup[@]}" process "$work/vec_No.alg" 255 idle header surface-matrix 0 \
    dump "$work/on.ppm" >"$work/on.txt" 2>"$work/on.err" || { cat "$work/on.err"; fail "probe"; }
run "$probe" "${setup[@]}" process "$work/vec_Yes.alg" 255 idle dump "$work/off.ppm" >/dev/null
# The terrain heights under the polyline's points, from the DEM as the surface holds them.
printf '%s\n' "289500 9119000" "293000 9116000" "296000 9117500" "298000 9113000" >"$work/xy.txt"
gdallocationinfo -valonly -geoloc "$data/dem" <"$work/xy.txt" >"$work/z.txt"
/usr/bin/python3 - "$work" <<'PY'
import sys
import numpy as np
w = sys.argv[1]
out = open(f"{w}/on.txt").read().split("\n")
get = lambda key: next(l.split() for l in out if l.startswith(key + " "))
M = np.array([float(v) for v in get("matrix")[1:]]).reshape(4, 4).T
vp = [int(v) for v in get("viewport")[1:]]
W, H = vp[2], vp[3]
read = lambda n: np.frombuffer(open(f"{w}/{n}.ppm", "rb").read()[-W * H * 3:],
                               np.uint8).reshape(H, W, 3).astype(int)
on, off = read("on"), read("off")
def project(x, y, z):
    c = M @ [x, y, z, 1]
    n = c[:3] / c[3]
    return vp[0] + (n[0] + 1) / 2 * W, H - (vp[1] + (n[1] + 1) / 2 * H)
xy = [list(map(float, l.split())) for l in open(f"{w}/xy.txt")]
zs = [float(v) for v in open(f"{w}/z.txt").read().split()]
line = np.array([project(x, y, z + 10) for (x, y), z in zip(xy, zs)])
red = (on[..., 0] >= 200) & (on[..., 1] <= 60) & (on[..., 2] <= 60) & (np.abs(on - off).sum(2) > 0)
ys, xs = np.nonzero(red)
def distance(px, py):
    best = np.inf
    for (ax, ay), (bx, by) in zip(line[:-1], line[1:]):
        d = np.array([bx - ax, by - ay])
        t = np.clip(np.dot([px - ax, py - ay], d) / d.dot(d), 0, 1)
        best = min(best, np.hypot(px - ax - t * d[0], py - ay - t * d[1]))
    return best
far = [distance(x + 0.5, y + 0.5) for x, y in zip(xs, ys)]
print(f"red polyline: {len(xs)} pixels, farthest {max(far):.2f} pixels from numpy's line")
if len(xs) < 100 or max(far) > 2:
    sys.exit(1)
# Everything the layer changes lies in the objects' projected box, grown by 3 pixels.
corners = [project(x, y, 0) for x in (289000, 298500) for y in (9111000, 9120000)]
cx, cy = zip(*corners)
ys, xs = np.nonzero(np.abs(on - off).sum(2) > 0)
inside = (xs >= min(cx) - 3) & (xs <= max(cx) + 3) & (ys >= min(cy) - 3) & (ys <= max(cy) + 3)
print(f"the layer changes {len(xs)} pixels, {int((~inside).sum())} outside the objects' box")
if not inside.all() or len(xs) == 0:
    sys.exit(1)
# Fill 25 beyond the pattern table: filled solid in its colour (a pattern would cover about
# half), where the terrain does not rise through it.
(x0, y0), (x1, y1) = project(293000, 9119800, 0), project(295000, 9118600, 0)
patch = on[int(y0) + 2:int(y1) - 1, int(x0) + 2:int(x1) - 1]
cyan = ((patch[..., 0] <= 30) & (patch[..., 1] >= 225) & (patch[..., 2] >= 225)).mean()
print(f"the fill 25 object: {100 * cyan:.0f} % of its inside in its colour")
if cyan < 0.8:
    sys.exit(1)
PY
echo ok
