#!/usr/bin/env bash
# Off-screen 3-D views for the processing engine: ksm_runalg draws the Olinda algorithm in its
# 3-D view (colour fill, lights off) at 480 x 360, and the picture equals a numpy z-buffered
# Gouraud rasterisation of the off-screen surface's own samples through its whole-view set-up;
# those samples hold what GDAL reads from the DEM and the scene. Two strips read through the
# engine join into the one-strip picture; a small memory limit (render tiles of 32) changes
# next to nothing; no temporary PostScript file is left; without EGL the program fails with the
# renderer's text and writes no picture.
set -euo pipefail
probe="$KESTRUM_TEST_BIN/ksm3d_probe"
runalg="$KESTRUM_BIN/ksm_runalg"
data="$KSMTMP/../olinda3d"
work=$(mktemp -d "$KSMTMP/e2e-ksm3d-offscreen-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
"$KESTRUM_SOURCE_DIR/scripts/make_olinda_3d.sh" "$data"
run() { env -u DISPLAY -u KSM3D_XDPI_OVERRIDE -u KSM3D_YDPI_OVERRIDE -u KSM3D_PE_MAX_MEM "$@"; }

# The algorithm in a 3-D view: a fresh view's block with the lights off, 480 x 360.
run "$probe" open 480 360 lights off d3-roundtrip - "$work/block.txt" >/dev/null
sed -e 's/^\tSuperSampling/\tViewMode\t= Perspective3D\n\tOutputWidth\t= 480\n\tOutputHeight\t= 360\n&/' \
    -e "/^\tSurface Begin/e cat '$work/block.txt'" "$data/olinda.alg" >"$work/o3d.alg"
grep -q AllLightsOff "$work/o3d.alg" || fail "no 3-D block in the algorithm"

run "$runalg" "$work/o3d.alg" "$work/whole.ppm" >"$work/runalg.txt"
run "$probe" render-info "$work/o3d.alg" 480 360 >"$work/info.txt"
grep -qx 'lines 360 then -1' "$work/info.txt" || fail "render-info: $(head -3 "$work/info.txt")"
grep -E '^[0-9]+ [0-9]+ ' "$work/info.txt" >"$work/samples.txt"
awk 'NR % 7 == 0 {print $3, $4}' "$work/samples.txt" >"$work/xy.txt"
awk 'NR % 7 == 0' "$work/samples.txt" >"$work/some.txt"
gdallocationinfo -valonly -geoloc "$data/dem" <"$work/xy.txt" >"$work/dem.txt"
for b in 3 2 1; do
    gdallocationinfo -valonly -geoloc -b $b "$data/l7" <"$work/xy.txt" >"$work/b$b.txt"
done

/usr/bin/python3 - "$work" "$data" <<'PY'
import re, sys
import numpy as np
w, d = sys.argv[1], sys.argv[2]

# The samples against GDAL (those on a cell border of the DEM or the scene aside).
def grid(name):
    info = re.search(r"map info = \{([^}]*)\}", open(f"{d}/{name}.hdr").read()).group(1).split(",")
    return float(info[3]), float(info[4]), float(info[5])
def on_border(x, y):
    for ox, oy, size in (grid("dem"), grid("l7")):
        for v in ((x - ox) / size, (oy - y) / size):
            if abs(v - round(v)) < 1e-6:
                return True
    return False
some = [l.split() for l in open(f"{w}/some.txt")]
cols = [open(f"{w}/{n}.txt").read().split("\n") for n in ("dem", "b3", "b2", "b1")]
n = agree = 0
for i, s in enumerate(some):
    theirs = [c[i].strip() for c in cols]
    if "" in theirs or on_border(float(s[2]), float(s[3])) or s[8] != "255":
        continue
    n += 1
    agree += abs(float(theirs[0]) - float(s[4])) <= 1e-3 * max(1, abs(float(s[4]))) and \
        [int(float(t)) for t in theirs[1:]] == [int(v) for v in s[5:8]]
print(f"off-screen samples: {agree} of {n} agree with GDAL")
if n < 5000 or agree / n < 0.995:
    sys.exit(1)

# The picture against numpy: strip triangles (upper c, lower c, upper c + 1) and (lower c,
# upper c + 1, lower c + 1) of every row pair where all three corners hold data, each vertex where
# the mesh puts its sample, through the printed set-up and viewport.
out = open(f"{w}/info.txt").read().split("\n")
get = lambda key: next(l.split() for l in out if l.startswith(key + " "))
M = np.array([float(v) for v in get("matrix")[1:]]).reshape(4, 4).T
vp = [int(v) for v in get("viewport")[1:]]
s = np.array([[float(v) for v in l.split()[:9]] for l in open(f"{w}/samples.txt")])
side = int(s[:, 0].max()) + 1
g = np.zeros((side, side, 9))
s[:, 2:4] = [[float(v) for v in l.split()[12:14]] for l in open(f"{w}/samples.txt")]
g[s[:, 1].astype(int), s[:, 0].astype(int)] = s
x, y, h, rgb, a = g[..., 2], g[..., 3], g[..., 4], g[..., 5:8], g[..., 8]
data = a > 0
clip = np.einsum("ij,rcj->rci", M, np.stack([x, y, h, np.ones_like(h)], -1))
ndc = clip[..., :3] / clip[..., 3:]
wx = vp[0] + (ndc[..., 0] + 1) / 2 * vp[2]
wy = vp[1] + (ndc[..., 1] + 1) / 2 * vp[3]
wz = (ndc[..., 2] + 1) / 2
idx = np.arange(side * side).reshape(side, side)
u0, l0, u1, l1 = idx[:-1, :-1], idx[1:, :-1], idx[:-1, 1:], idx[1:, 1:]
tris = np.concatenate([np.stack([u0, l0, u1], -1).reshape(-1, 3),
                       np.stack([l0, u1, l1], -1).reshape(-1, 3)])
tris = tris[data.reshape(-1)[tris].all(1)]
X, Y, Z = wx.reshape(-1)[tris], wy.reshape(-1)[tris], wz.reshape(-1)[tris]
C = rgb.reshape(-1, 3)[tris]
W, H = vp[2], vp[3]
depth = np.full(W * H, np.inf)
colour = np.zeros((W * H, 3))
x0 = np.floor(X.min(1) - 0.5).astype(int)
y0 = np.floor(Y.min(1) - 0.5).astype(int)
span = int(max((X.max(1) - X.min(1)).max(), (Y.max(1) - Y.min(1)).max())) + 2
area = (X[:, 1] - X[:, 0]) * (Y[:, 2] - Y[:, 0]) - (X[:, 2] - X[:, 0]) * (Y[:, 1] - Y[:, 0])
keep = np.abs(area) > 1e-12
safe = np.where(keep, area, 1)
for dy in range(span + 1):
    for dx in range(span + 1):
        px, py = x0 + dx, y0 + dy
        cx, cy = px + 0.5, py + 0.5
        b0 = ((X[:, 1] - cx) * (Y[:, 2] - cy) - (X[:, 2] - cx) * (Y[:, 1] - cy)) / safe
        b1 = ((X[:, 2] - cx) * (Y[:, 0] - cy) - (X[:, 0] - cx) * (Y[:, 2] - cy)) / safe
        b2 = 1 - b0 - b1
        inside = keep & (b0 >= -1e-9) & (b1 >= -1e-9) & (b2 >= -1e-9) & \
            (px >= 0) & (py >= 0) & (px < W) & (py < H)
        if not inside.any():
            continue
        z = b0 * Z[:, 0] + b1 * Z[:, 1] + b2 * Z[:, 2]
        col = b0[:, None] * C[:, 0] + b1[:, None] * C[:, 1] + b2[:, None] * C[:, 2]
        at = (py * W + px)[inside]
        z, col = z[inside], col[inside]
        order = np.lexsort((z, at))
        at, z, col = at[order], z[order], col[order]
        first = np.r_[True, at[1:] != at[:-1]]
        at, z, col = at[first], z[first], col[first]
        nearer = z < depth[at]
        depth[at[nearer]] = z[nearer]
        colour[at[nearer]] = col[nearer]
ppm = open(f"{w}/whole.ppm", "rb").read()
pixels = np.frombuffer(ppm[-W * H * 3:], np.uint8).reshape(H, W, 3)[::-1].reshape(-1, 3)
agree = np.abs(pixels.astype(int) - np.round(colour)).max(1) <= 3
drawn = np.isfinite(depth).sum()
print(f"ksm_runalg: {100 * agree.mean():.3f} % of pixels agree within 3 levels "
      f"({drawn} drawn by numpy, {(pixels.max(1) > 0).sum()} in the picture)")
if agree.mean() < 0.995 or drawn < 0.2 * W * H:
    sys.exit(1)
PY

# Two strips of 180 lines join into the one-strip picture, all with render tiles of 32; the
# small memory limit changes at most 0.5 % of the default picture.
run KSM3D_PE_MAX_MEM=50000 "$probe" render "$work/o3d.alg" "$work/small.ppm" >"$work/small.txt"
run KSM3D_PE_MAX_MEM=20000 "$probe" render "$work/o3d.alg" "$work/top.ppm" 0 180 \
    render "$work/o3d.alg" "$work/bottom.ppm" 180 180 >"$work/strips.txt"
[[ $(tr '\n' ' ' <"$work/small.txt") == "tile 32 lines 360 then -1 " ]] ||
    fail "small limit: $(cat "$work/small.txt")"
[[ $(tr '\n' ' ' <"$work/strips.txt") == "tile 32 lines 180 then -1 tile 32 lines 180 then -1 " ]] ||
    fail "strips: $(cat "$work/strips.txt")"
pnmcat -tb "$work/top.ppm" "$work/bottom.ppm" >"$work/joined.ppm"
cmp -s "$work/joined.ppm" "$work/small.ppm" || fail "the strips do not join into the picture"
/usr/bin/python3 - "$work" <<'PY'
import sys
import numpy as np
w = sys.argv[1]
read = lambda n: np.frombuffer(open(f"{w}/{n}.ppm", "rb").read()[-480 * 360 * 3:],
                               np.uint8).reshape(360, 480, 3).astype(int)
changed = (np.abs(read("small") - read("whole")).max(2) > 0).mean()
print(f"render tiles of 32: {100 * changed:.3f} % of pixels differ from the default")
if changed > 0.005 or (read("small").max(2) > 0).sum() < 20000:
    sys.exit(1)
PY

# A dynamic-link layer draws through a temporary PostScript file, which goes with the view.
mkdir -m 700 "$work/run"
sed -n '/^cat >"$work\/marks.ksv"/,/^KSV$/p' "$KESTRUM_SOURCE_DIR/tests/e2e/ksm3d_vectors.sh" |
    sed '1d;$d' >"$work/marks.ksv"
echo 'poly(,3,[289500,9119000,293000,9116000,296000,9117500],0,2,0,0,0,0,255,0,0,0).' >"$work/marks"
/usr/bin/python3 - "$work/o3d.alg" "$work/marks.ksv" >"$work/vec.alg" <<'PY'
import sys
text = open(sys.argv[1]).read()
layer = (f'\t\tStream Begin\n\t\t\tType\t= DynamicLink\n\t\t\tDataset\t= "{sys.argv[2]}"\n'
         '\t\t\tFilterProgramName\t= "ksmps_ksvec"\n\t\t\tLinkType\t= TrueColour\n'
         '\t\t\tFileExtent\t= ".ksv"\n\t\t\tInitialisationProgram\t= "ksminit_kss"\n'
         '\t\tStream End\n')
at = text.rindex("\tSurface End")
sys.stdout.write(text[:at] + layer + text[at:])
PY
run XDG_RUNTIME_DIR="$work/run" "$runalg" "$work/vec.alg" "$work/vec.ppm" >/dev/null ||
    fail "ksm_runalg with a vector layer"
[[ -d $work/run/kestrum ]] || fail "no private temporary directory was used"
/usr/bin/python3 - "$work/vec.ppm" <<'PY'
import sys
import numpy as np
p = np.frombuffer(open(sys.argv[1], "rb").read()[-480 * 360 * 3:], np.uint8).reshape(-1, 3)
red = ((p[:, 0] > 200) & (p[:, 1] < 60) & (p[:, 2] < 60)).sum()
print(f"the draped polyline: {red} red pixels")
sys.exit(1 if red < 100 else 0)
PY
left=$(find "$work/run/kestrum" -name 'ksm3d_tmpps_*' | wc -l)
[[ $left == 0 ]] || fail "$left temporary PostScript files left"

# An engine failure while a tile is made (the DEM's data file is missing) fails the read with the
# engine's text and writes no picture; the next algorithm of the same run is drawn as before.
mkdir "$work/broken"
cp "$data/dem.kss" "$work/broken/"
sed "s|\"$data/dem.kss\"|\"$work/broken/dem.kss\"|" "$work/o3d.alg" >"$work/bad.alg"
grep -q broken "$work/bad.alg" || fail "no broken layer"
set +e
run "$runalg" "$work/bad.alg" "$work/bad.ppm" "$work/o3d.alg" "$work/again.ppm" \
    >"$work/bad.out" 2>"$work/bad.err"
status=$?
set -e
[[ $status == 1 && ! -e $work/bad.ppm ]] || fail "broken layer: status $status"
grep -qF "Cannot open file \"$work/broken/dem\"" "$work/bad.err" || fail "$(cat "$work/bad.err")"
cmp -s "$work/again.ppm" "$work/whole.ppm" || fail "the run after a failure drew another picture"

# Without EGL: status 1, the renderer's text, no picture (and no flat one instead).
set +e
run __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/vendor.json "$runalg" "$work/o3d.alg" \
    "$work/none.ppm" >"$work/none.out" 2>"$work/none.err"
status=$?
set -e
[[ $status == 1 ]] || fail "without EGL: status $status"
grep -qF "Failed to create context, exiting. (" "$work/none.err" ||
    fail "without EGL: $(cat "$work/none.err")"
[[ ! -e $work/none.ppm ]] || fail "without EGL a picture was written"
echo ok
