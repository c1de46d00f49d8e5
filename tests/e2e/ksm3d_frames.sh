#!/usr/bin/env bash
# The terrain a 3-D view draws, against numpy: once refinement has ended, the front buffer of the
# Olinda algorithm in colour fill without lights equals a z-buffered Gouraud rasterisation of
# the surface's own samples through the projection set-up the surface prints, and that set-up is
# the product of the camera, the fresh model matrix and the surface transform with the default
# height scale; lit from above, the grey Olinda terrain's shading follows gdaldem's hillshade of
# the same heights. Refinement ends at full detail with busy cleared; a budget override holds
# from the first pass; the frame-rate statistics are drawn over the frame; the last view hands
# the twelve speed statistics to the host.
set -euo pipefail
probe="$KESTRUM_TEST_BIN/ksm3d_probe"
data="$KSMTMP/../olinda3d"
work=$(mktemp -d "$KSMTMP/e2e-ksm3d-frames-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
"$KESTRUM_SOURCE_DIR/scripts/make_olinda_3d.sh" "$data"
run() { env -u DISPLAY -u KSM3D_XDPI_OVERRIDE -u KSM3D_YDPI_OVERRIDE -u KSM3D_SHOWFRATE \
    -u KSM3D_TCOUNT_SMOOTH "$@"; }
setup=(open 480 360 d3-roundtrip - "$work/block.txt" set-proj 1)

run "$probe" "${setup[@]}" lights off process "$data/olinda.alg" 255 idle stats header \
    surface-matrix 0 dump "$work/front.ppm" samples 1 transparency 40 destroy >"$work/out.txt"
read -r level n busy final < <(awk '/^level /{print $2, $4, $6, $NF}' "$work/out.txt")
[[ $level == "$n" && $busy == 0 && $final == 1 ]] ||
    fail "refinement ended at level $level of $n, busy $busy, final $final"
# A new transparency redraws one frame at the detail reached, without asking for a rebuild.
read -r changed reset tlevel tn < <(awk '/^transparency /{print $2, $4, $6, $8}' "$work/out.txt")
[[ $changed == 1 && $reset == 0 && $tlevel == "$tn" ]] ||
    fail "transparency: changed $changed, rebuild asked $reset, level $tlevel of $tn"
keys=$(awk '/^pref-save:/{print $2}' "$work/out.txt" | tr '\n' ' ')
[[ $keys == "KSM3D_WIRE_CTIME KSM3D_WIRE_RTIME KSM3D_WIRE_TCOUNT KSM3D_WIRE_TCOUNT_PER_FRAME KSM3D_POLY_CTIME KSM3D_POLY_RTIME KSM3D_POLY_TCOUNT KSM3D_POLY_TCOUNT_PER_FRAME KSM3D_TEXT_CTIME KSM3D_TEXT_RTIME KSM3D_TEXT_TCOUNT KSM3D_TEXT_TCOUNT_PER_FRAME " ]] ||
    fail "saved keys: $keys"
awk '/^pref-save:/ && $3 < 0 {bad = 1} END {exit bad}' "$work/out.txt" ||
    fail "a negative speed statistic"

/usr/bin/python3 - "$work" <<'PY'
import sys
import numpy as np
w = sys.argv[1]
out = open(f"{w}/out.txt").read().split("\n")
get = lambda key: next(l.split() for l in out if l.startswith(key + " "))
M = np.array([float(v) for v in get("matrix")[1:]]).reshape(4, 4).T  # column order
vp = [int(v) for v in get("viewport")[1:]]
ext = [float(v) for k, v in enumerate(get("extent")) if k in (1, 2, 4, 5)]
upm = float(get("units")[3])
rows = [l.split() for l in out if l[:1].isdigit() and " world " in l]
s = np.array([[float(v) for v in r[:9]] for r in rows])
side = int(s[:, 0].max()) + 1
grid = np.zeros((side, side, 9))
grid[s[:, 1].astype(int), s[:, 0].astype(int)] = s
x, y, h, rgb, a = grid[..., 2], grid[..., 3], grid[..., 4], grid[..., 5:8], grid[..., 8]
data = a > 0

# The set-up against the camera, the fresh model matrix and the surface transform.
def rx(d):
    c, s_ = np.cos(np.radians(d)), np.sin(np.radians(d))
    return np.array([[1, 0, 0, 0], [0, c, -s_, 0], [0, s_, c, 0], [0, 0, 0, 1]])
def rz(d):
    c, s_ = np.cos(np.radians(d)), np.sin(np.radians(d))
    return np.array([[c, -s_, 0, 0], [s_, c, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]])
def scale(a_, b, c):
    return np.diag([a_, b, c, 1.0])
def move(a_, b, c):
    t = np.eye(4); t[:3, 3] = [a_, b, c]; return t
def ortho(l, r, b, t, n, f):
    return np.array([[2 / (r - l), 0, 0, -(r + l) / (r - l)], [0, 2 / (t - b), 0, -(t + b) / (t - b)],
                     [0, 0, -2 / (f - n), -(f + n) / (f - n)], [0, 0, 0, 1]])
r = 480 / 360
P = ortho(-47 * r, 47 * r, -47, 47, -188, 103.4)
lo, hi = h[data].min(), h[data].max()
d = hi - lo
factor = 85 * upm / ext[0]
zscale = 8.5 / (d * factor) * 100
T = (scale(100, 100, 1) @ move(-0.5, 0.5, 0) @ scale(1 / ext[0], 1 / ext[1], factor)
     @ move(-ext[2], -ext[3], -(lo + hi) / 2) @ scale(1, 1, zscale / 100))
want = P @ rx(-75) @ rz(15) @ T
rel = np.abs(want - M).max() / np.abs(want).max()
print(f"set-up against numpy: largest difference {rel:.2e} of the largest entry")
if rel > 1e-4:
    print("FAIL: the set-up\n", M, "\n", want)
    sys.exit(1)

# The rasterisation: strip triangles (upper c, lower c, upper c + 1) and (lower c, upper c + 1,
# lower c + 1) of every row pair, only where all three corners hold data.
clip = np.einsum("ij,rcj->rci", M, np.stack([x, y, h, np.ones_like(h)], -1))
ndc = clip[..., :3] / clip[..., 3:]
wx = vp[0] + (ndc[..., 0] + 1) / 2 * vp[2]
wy = vp[1] + (ndc[..., 1] + 1) / 2 * vp[3]
wz = (ndc[..., 2] + 1) / 2
idx = np.arange(side * side).reshape(side, side)
u0, l0, u1, l1 = idx[:-1, :-1], idx[1:, :-1], idx[:-1, 1:], idx[1:, 1:]
tris = np.concatenate([np.stack([u0, l0, u1], -1).reshape(-1, 3),
                       np.stack([l0, u1, l1], -1).reshape(-1, 3)])
ok = data.reshape(-1)[tris].all(1)
tris = tris[ok]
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
for dy in range(span + 1):
    for dx in range(span + 1):
        px, py = x0 + dx, y0 + dy
        cx, cy = px + 0.5, py + 0.5
        b0 = ((X[:, 1] - cx) * (Y[:, 2] - cy) - (X[:, 2] - cx) * (Y[:, 1] - cy)) / np.where(keep, area, 1)
        b1 = ((X[:, 2] - cx) * (Y[:, 0] - cy) - (X[:, 0] - cx) * (Y[:, 2] - cy)) / np.where(keep, area, 1)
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
ours = open(f"{w}/front.ppm", "rb").read()
pixels = np.frombuffer(ours[-W * H * 3:], np.uint8).reshape(H, W, 3)[::-1].reshape(-1, 3)
theirs = np.round(colour)
agree = (np.abs(pixels.astype(int) - theirs).max(1) <= 3)
drawn = np.isfinite(depth).sum()
print(f"colour fill: {100 * agree.mean():.3f} % of pixels agree within 3 levels "
      f"({drawn} drawn by numpy, {(pixels.max(1) > 0).sum()} by the view)")
if agree.mean() < 0.995 or drawn < 0.2 * W * H:
    sys.exit(1)
PY

# Textured, without lights: the tiles' textures give the picture of the colour fill, texel for
# sample (nearest texels, where the fill shades between samples).
run "$probe" "${setup[@]}" lights off dmode 8 process "$data/olinda.alg" 255 idle \
    dump "$work/textured.ppm" >/dev/null
/usr/bin/python3 - "$work" <<'PY'
import sys
import numpy as np
w = sys.argv[1]
read = lambda n: np.frombuffer(open(f"{w}/{n}.ppm", "rb").read()[-480 * 360 * 3:],
                               np.uint8).reshape(360, 480, 3).astype(int)
fill, tex = read("front"), read("textured")
a, b = fill.max(2) > 0, tex.max(2) > 0
both = a & b
diff = np.abs(fill - tex)[both].mean()
print(f"textured: {b.sum()} pixels drawn ({a.sum()} in colour fill), "
      f"mean difference {diff:.2f} levels")
if abs(int(a.sum()) - int(b.sum())) > 0.01 * a.sum() or diff > 8:
    sys.exit(1)
PY

# Lit, from the top, the grey terrain: the shading at the samples' pixels follows gdaldem's
# hillshade of the sample heights at the view's vertical exaggeration.
sed -e 's/BandNumber\t= [321]/BandNumber\t= 1/' \
    -e 's|l7.kss|dem.kss|' -e 's/Formula\t= "I1"/Formula\t= "I1 * 0 + 128"/' \
    "$data/olinda.alg" >"$work/grey.alg"
# The height stream keeps its own formula.
/usr/bin/python3 - "$work/grey.alg" <<'PY'
import re, sys
p = sys.argv[1]
text = open(p).read()
first = text.index('Formula\t= "I1 * 0 + 128"')
text = text[:first] + 'Formula\t= "I1"' + text[first + len('Formula\t= "I1 * 0 + 128"'):]
open(p, "w").write(text)
PY
run "$probe" "${setup[@]}" top set-proj 1 lights on specular 0 0 0 process "$work/grey.alg" 255 idle \
    header surface-matrix 0 dump "$work/grey.ppm" samples 1 >"$work/grey.txt"
/usr/bin/python3 - "$work" <<'PY'
import subprocess, sys
import numpy as np
w = sys.argv[1]
out = open(f"{w}/grey.txt").read().split("\n")
get = lambda key: next(l.split() for l in out if l.startswith(key + " "))
M = np.array([float(v) for v in get("matrix")[1:]]).reshape(4, 4).T
vp = [int(v) for v in get("viewport")[1:]]
ext = [float(v) for k, v in enumerate(get("extent")) if k in (1, 2, 4, 5)]
rows = [l.split() for l in out if l[:1].isdigit() and " world " in l]
s = np.array([[float(v) for v in r[:9]] for r in rows])
side = int(s[:, 0].max()) + 1
grid = np.zeros((side, side, 9))
grid[s[:, 1].astype(int), s[:, 0].astype(int)] = s
h = grid[..., 4]
if not (grid[..., 5] == 128).all():
    print("FAIL: the drape is not grey"); sys.exit(1)
spacing = ext[0] / (side - 1)
exaggeration = 8.5 * ext[0] / (100 * (h.max() - h.min()))
h.astype(np.float32).tofile(f"{w}/h.raw")
open(f"{w}/h.hdr", "w").write(f"ENVI\nsamples = {side}\nlines = {side}\nbands = 1\n"
                              "header offset = 0\nfile type = ENVI Standard\ndata type = 4\n"
                              "interleave = bsq\nbyte order = 0\n"
                              f"map info = {{Arbitrary, 1, 1, 0, 0, {spacing}, {spacing}, 0}}\n")
subprocess.run(["gdaldem", "hillshade", "-q", "-alg", "ZevenbergenThorne", "-az", "45",
                "-alt", "35.26", "-z", str(exaggeration), "-compute_edges", "-of", "ENVI",
                f"{w}/h.raw", f"{w}/shade.raw"], check=True)
shade = np.fromfile(f"{w}/shade.raw", np.uint8).reshape(side, side).astype(float)
clip = np.einsum("ij,rcj->rci", M, np.stack([grid[..., 2], grid[..., 3], h, np.ones_like(h)], -1))
ndc = clip[..., :3] / clip[..., 3:]
W, H = vp[2], vp[3]
px = np.floor(vp[0] + (ndc[..., 0] + 1) / 2 * W).astype(int)
py = np.floor(vp[1] + (ndc[..., 1] + 1) / 2 * H).astype(int)
ours = open(f"{w}/grey.ppm", "rb").read()
pix = np.frombuffer(ours[-W * H * 3:], np.uint8).reshape(H, W, 3)[::-1].astype(float)
inner = (px > 0) & (py > 0) & (px < W - 1) & (py < H - 1)
inner[[0, -1], :] = inner[:, [0, -1]] = False
lum = pix[py[inner], px[inner]] @ [0.299, 0.587, 0.114]
r = np.corrcoef(lum, shade[inner])[0, 1]
print(f"lit grey terrain against gdaldem's hillshade: r = {r:.3f} over {inner.sum()} samples")
if not r >= 0.9:
    sys.exit(1)
PY

# A budget override, and the statistics of an interactive frame. The first redraw after
# refinement only ends the pass that began in auto-level mode; the second draws.
run env KSM3D_TCOUNT_SMOOTH=5000 "$probe" "${setup[@]}" lights off process "$data/olinda.alg" \
    255 idle stats autolevel 0 draw draw stats >"$work/budget.txt"
# After refinement, and after an interactive frame at the level that budget allows.
awk '/^level /{ if ($9 != 5000) bad = 1; n++; last = $2; full = $4 }
     END {exit bad || n != 2 || last >= full || last < 3}' "$work/budget.txt" ||
    fail "shaded budget: $(grep '^level' "$work/budget.txt" | tr '\n' ' ')"
white() {
    /usr/bin/python3 -c '
import sys
import numpy as np
d = open(sys.argv[1], "rb").read()
p = np.frombuffer(d[-480 * 360 * 3:], np.uint8).reshape(360, 480, 3)
print(int((p[360 - 170:, :460] == 255).all(2).sum()))' "$1"
}
frame=(lights off process "$data/olinda.alg" 255 idle autolevel 0 draw draw dump)
run "$probe" "${setup[@]}" "${frame[@]}" "$work/plain.ppm" >/dev/null
run env KSM3D_SHOWFRATE=1 "$probe" "${setup[@]}" "${frame[@]}" "$work/rate.ppm" >/dev/null
plain=$(white "$work/plain.ppm") rate=$(white "$work/rate.ppm")
echo "white pixels in the statistics' corner: $plain without, $rate with KSM3D_SHOWFRATE"
((rate > plain + 200)) || fail "no frame-rate statistics drawn"
echo "ok"
