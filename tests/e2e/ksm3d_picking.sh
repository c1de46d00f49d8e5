#!/usr/bin/env bash
# Picking on the drawn Olinda terrain, seen from the top, against numpy: at the pixels where
# numpy projects twenty data samples the view finds points within 1.5 sample spacings of them
# with heights in the surface's range, which project back to the same pixel within half a pixel; the sky gives no
# point; the cursor drawn at a sample puts its colour inside the rectangle it reports, and
# erasing it gives the frame back byte for byte.
set -euo pipefail
probe="$KESTRUM_TEST_BIN/ksm3d_probe"
data="$KSMTMP/../olinda3d"
work=$(mktemp -d "$KSMTMP/e2e-ksm3d-picking-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
"$KESTRUM_SOURCE_DIR/scripts/make_olinda_3d.sh" "$data"
run() { env -u DISPLAY -u KSM3D_XDPI_OVERRIDE -u KSM3D_YDPI_OVERRIDE -u KSM3D_SHOWFRATE "$@"; }
setup=(open 480 360 d3-roundtrip - "$work/block.txt" top set-proj 1 lights off
    process "$data/olinda.alg" 255 idle)

run "$probe" "${setup[@]}" header surface-matrix 0 samples 1 >"$work/first.txt"
# Twenty samples spread over the grid, the pixels numpy puts them at, and the steps that pick
# there and project the point found back.
/usr/bin/python3 - "$work" <<'PY' >"$work/steps.txt"
import sys
import numpy as np
w = sys.argv[1]
out = open(f"{w}/first.txt").read().split("\n")
get = lambda key: next(l.split() for l in out if l.startswith(key + " "))
M = np.array([float(v) for v in get("matrix")[1:]]).reshape(4, 4).T
vp = [int(v) for v in get("viewport")[1:]]
rows = [l.split() for l in out if l[:1].isdigit() and " world " in l]
s = np.array([[float(v) for v in r[:9]] for r in rows])
data = (s[:, 8] > 0) & (s[:, 0] > 5) & (s[:, 0] < 249) & (s[:, 1] > 5) & (s[:, 1] < 249)
clip = np.c_[s[:, 2:5], np.ones(len(s))] @ M.T
ndc = clip[:, :3] / clip[:, 3:]
gx = np.floor(vp[0] + (ndc[:, 0] + 1) / 2 * vp[2]).astype(int)
gy = np.floor(vp[1] + (ndc[:, 1] + 1) / 2 * vp[3]).astype(int)
depth = (ndc[:, 2] + 1) / 2
# Only samples that nothing nearer hides: the nearest of all samples within a pixel of theirs.
nearest = np.full((vp[3] + 2, vp[2] + 2), np.inf)
for dx in (-1, 0, 1):
    for dy in (-1, 0, 1):
        np.minimum.at(nearest, (np.clip(gy + dy, 0, vp[3] + 1), np.clip(gx + dx, 0, vp[2] + 1)),
                      depth)
front = data & (depth <= nearest[np.clip(gy, 0, vp[3] + 1), np.clip(gx, 0, vp[2] + 1)])
rng = np.random.default_rng(7)
picked = [(int(gx[i]), int(vp[3] - 1 - gy[i]), s[i, 2], s[i, 3])
          for i in rng.permutation(np.nonzero(front)[0])[:20]]
open(f"{w}/picked.txt", "w").write("\n".join(f"{a} {b} {x} {y}" for a, b, x, y in picked))
print(" ".join(f"win-to-world {a} {b}" for a, b, _, _ in picked))
PY
read -ra steps <"$work/steps.txt"
run "$probe" "${setup[@]}" header "${steps[@]}" win-to-world 3 3 >"$work/picks.txt"
# Each point found, projected back through the exported conversion.
back=()
while read -r _ hit x y z; do
    [[ $hit == 1 ]] && back+=(world-to-win 1 "$x" "$y" "$z")
done < <(grep '^world ' "$work/picks.txt" | head -20)
run "$probe" "${setup[@]}" "${back[@]}" >"$work/back.txt"
/usr/bin/python3 - "$work" <<'PY'
import sys
import numpy as np
w = sys.argv[1]
picked = [list(map(float, l.split())) for l in open(f"{w}/picked.txt")]
out = open(f"{w}/picks.txt").read().split("\n")
worlds = [l.split() for l in out if l.startswith("world ")]
surface = next(l.split() for l in out if l.startswith("surface "))
lo, hi = float(surface[3]), float(surface[4])
spacing = float(next(l.split() for l in out if l.startswith("grid "))[4])
backs = [l.split() for l in open(f"{w}/back.txt").read().split("\n") if l.startswith("win ")]
bad = []
for (px, py, sx, sy), hit, b in zip(picked, worlds[:20], backs):
    x, y, z = map(float, hit[2:5])
    far = np.hypot(x - sx, y - sy) / spacing
    # Window y comes back truncated: a point on a pixel's lower edge may name the row below.
    again = abs(float(b[2]) - px)
    if hit[1] != "1" or far > 1.5 or not lo <= z <= hi or again > 0.5 or \
            float(b[3]) not in (py, py + 1):
        bad.append((px, py, hit, far, again))
print(f"{20 - len(bad)} of 20 picks within 1.5 spacings; the sky gives {worlds[20][1]}")
if bad or len(backs) != 20 or worlds[20][1:] != ["0", "0.000000", "0.000000", "0.000000"]:
    print("FAIL:", bad)
    sys.exit(1)
PY

# The cursor at the first sample's pixel, and erased again.
read -r cx cy _ <"$work/picked.txt"
run "$probe" "${setup[@]}" dump "$work/before.ppm" cursor "$cx" "$cy" dump "$work/cursor.ppm" \
    uncursor dump "$work/after.ppm" >"$work/cursor.txt"
cmp -s "$work/before.ppm" "$work/after.ppm" || fail "the erased cursor left pixels behind"
read -r _ drawn left top width height < <(grep '^cursor ' "$work/cursor.txt")
[[ $drawn == 1 ]] || fail "no cursor drawn"
/usr/bin/python3 - "$work" "$left" "$top" "$width" "$height" <<'PY'
import sys
import numpy as np
w, l, t, cw, ch = sys.argv[1], *map(int, sys.argv[2:])
read = lambda n: np.frombuffer(open(f"{w}/{n}.ppm", "rb").read()[-480 * 360 * 3:],
                               np.uint8).reshape(360, 480, 3)
before, cursor = read("before"), read("cursor")
red = (cursor == [255, 0, 0]).all(2) & ~(before == [255, 0, 0]).all(2)
ys, xs = np.nonzero(red)
inside = (xs >= l) & (xs < l + cw) & (ys >= t) & (ys < t + ch)
changed = (cursor != before).any(2)
cy, cx = np.nonzero(changed)
print(f"cursor: {len(xs)} pixels of its colour, {inside.sum()} inside its rectangle; "
      f"{changed.sum()} changed")
if len(xs) < 20 or not inside.all() or not ((cx >= l) & (cx < l + cw) & (cy >= t) & (cy < t + ch)).all():
    sys.exit(1)
PY
echo ok
