#!/usr/bin/env bash
# A 3-D view's block, camera and motions against numpy: the block an algorithm without one gets
# and its round trips; the parallel projection with and without the resolution overrides; the
# model matrix after mouse rotations; the zoom that would turn the window over; the fly-through
# steering, its turns per tick and the stereo viewports.
set -euo pipefail
probe="$KESTRUM_TEST_BIN/ksm3d_probe"
work=$(mktemp -d "$KSMTMP/e2e-ksm3d-views-XXXXXX")
trap 'rm -rf "$work"' EXIT
run() { env -u DISPLAY -u KSM3D_XDPI_OVERRIDE -u KSM3D_YDPI_OVERRIDE "$@"; }

# Round trips of the block.
run "$probe" open 400 200 d3-roundtrip - "$work/first.txt" >/dev/null
run "$probe" open 400 200 d3-roundtrip "$work/first.txt" "$work/second.txt" >/dev/null
cmp "$work/first.txt" "$work/second.txt" || { echo "FAIL: second round trip differs"; exit 1; }
cat >"$work/shiny0.txt" <<'BLOCK'
ThreeDInfo Begin
	DrawMode	= Textured
	MaterialAmbient	= {
		0.1	0.2	0.3	0.4
	}
	MaterialDiffuse	= {
		0.1	0.2	0.3	0.4
	}
	MaterialShininess	= 0
	Near		= 0
	Far			= 5
	Left		= 0
	Right		= 0
	Bottom		= 0
	Top			= 0
ThreeDInfo End
BLOCK
run "$probe" open 400 200 d3-roundtrip "$work/shiny0.txt" "$work/shiny0.out" >/dev/null

# Projections and motions.
run "$probe" open 400 200 window -47 47 -47 47 -188 103.4 set-proj 1 projection \
    >"$work/ortho.txt"
run KSM3D_XDPI_OVERRIDE=120 KSM3D_YDPI_OVERRIDE=100 "$probe" open 400 200 \
    window -47 47 -47 47 -188 103.4 set-proj 1 projection >"$work/ortho_dpi.txt"
run "$probe" open 400 200 d3-roundtrip - "$work/x.txt" matrices press 0 200 100 move 190 100 \
    release 0 190 100 apply matrices state >"$work/screen_axes.txt"
run "$probe" open 400 200 d3-roundtrip - "$work/x.txt" screen-axes 0 matrices \
    press 0 200 100 move 203 105 release 0 203 105 apply matrices >"$work/model_axes.txt"
run "$probe" open 400 200 window -47 47 -47 47 -188 103.4 set-proj 1 state press 1 100 100 \
    move 350 100 state >"$work/zoom.txt"
fly() { run "$probe" open 400 200 mode 3 press 0 "$1" "$2" move "$1" "$2" state; }
fly 200 30 >"$work/fly_up.txt"
fly 200 170 >"$work/fly_down.txt"
fly 200 85 >"$work/fly_dead.txt"
fly 320 100 >"$work/fly_right.txt"
run "$probe" open 400 200 mode 3 press 0 320 100 fly-tick fly-tick fly-tick fly-tick fly-tick \
    matrices >"$work/fly_ticks.txt"
run "$probe" stereo-viewports 1024 fog 1 0.1 fog 0 0.1 >"$work/stereo_fog.txt"

/usr/bin/python3 - "$work" <<'PY'
import math, re, sys
import numpy as np

work = sys.argv[1]
failures = []

def check(ok, what):
    if not ok:
        failures.append(what)

def block(path):
    text = open(f"{work}/{path}").read()
    values = {}
    for m in re.finditer(r"^\t(\w+)\t*= (\{[^}]*\}|[^\n]*)", text, re.M):
        v = m.group(2)
        values[m.group(1)] = [float(x) for x in v.strip("{}").split()] if v.startswith("{") else v
    return values

def lines(path, key):
    for line in open(f"{work}/{path}"):
        if line.startswith(key + " "):
            yield [float(x) for x in line.split()[1:] if re.fullmatch(r"[-+0-9.eE]+", x)]

def mat(values):
    return np.array(values, dtype=float).reshape(4, 4).T  # column order

def rot(axis, deg):
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    i, j = {"x": (1, 2), "y": (2, 0), "z": (0, 1)}[axis]
    r = np.eye(4)
    r[i, i] = c; r[j, j] = c; r[i, j] = -s; r[j, i] = s
    return r

def ortho(l, r, b, t, n, f):
    return np.array([[2 / (r - l), 0, 0, -(r + l) / (r - l)],
                     [0, 2 / (t - b), 0, -(t + b) / (t - b)],
                     [0, 0, -2 / (f - n), -(f + n) / (f - n)],
                     [0, 0, 0, 1]])

b = block("first.txt")
check(b["DrawMode"] == "Colorfill", "DrawMode")
for k, v in {"Left": -47, "Right": 47, "Bottom": -47, "Top": 47, "Near": -188, "FlyNear": 1,
             "FlyFar": 400, "WindowAspectRatio": 2, "MaterialShininess": 25}.items():
    check(abs(float(b[k]) - v) < 1e-9, f"{k} {b[k]}")
check(abs(float(b["Far"]) - 103.4) < 1e-5, "Far")
check(b.get("FlyThruMode", "No") == "No", "FlyThruMode")
check(b["EyeXYZ"][:2] == [0, -25], "EyeXYZ")
check(np.allclose(b["MaterialAmbient"], [0.5, 0.5, 0.5, 1]), "ambient")
check(np.allclose(b["MaterialDiffuse"], [1, 1, 1, 1]), "diffuse")
check(np.allclose(b["MaterialSpecular"], [0.9, 0.9, 0.9, 1], atol=1e-7), "specular")
check(np.allclose(mat(b["ModelMatrix"]), rot("x", -75) @ rot("z", 15), atol=1e-6), "ModelMatrix")

s = block("shiny0.out")
check(s["DrawMode"] == "Textured", "DrawMode kept")
check(np.allclose(s["MaterialAmbient"], [0.5, 0.5, 0.5, 1]), "shininess 0 took the ambient")
check(np.allclose(s["MaterialDiffuse"], [1, 1, 1, 1]), "shininess 0 took the diffuse")
check(float(s["MaterialShininess"]) == 25, "shininess 0 took the shininess")
for k, v in {"Left": 0, "Right": 0, "Bottom": 0, "Top": 0, "Near": 0, "Far": 5}.items():
    check(float(s.get(k, 0)) == v, f"Near 0 Far 5 copies {k}: {s.get(k)}")

p = mat(next(lines("ortho.txt", "projection")))
check(np.allclose(p, ortho(-94, 94, -47, 47, -188, 103.4), atol=1e-6), "ortho")
p = mat(next(lines("ortho_dpi.txt", "projection")))
check(np.allclose(p, ortho(-94, 94, -47 * 1.2, 47 * 1.2, -188, 103.4), atol=1e-6), "ortho dpi")

m0, m1 = [mat(v) for v in lines("screen_axes.txt", "model")]
check(np.allclose(m1, rot("y", -4) @ m0, atol=1e-6), "screen-axes rotation")
m0, m1 = [mat(v) for v in lines("model_axes.txt", "model")]
check(np.allclose(m1, m0 @ rot("y", 2), atol=1e-6), "model-axes rotation")

w = list(lines("zoom.txt", "window"))
check(w[0] == w[1], f"zoom over the edge changed the window {w}")

def fly_state(path):
    v = next(lines(path, "velocity"))
    t = next(lines(path, "turn"))
    return v[0], int(v[1]), t
for path, velocity, direction in [("fly_up.txt", 1, 1), ("fly_down.txt", 1, -1),
                                  ("fly_dead.txt", 0, 1)]:
    v, d, _ = fly_state(path)
    check(abs(v - velocity) < 1e-7 and d == direction, f"{path}: {v} {d}")
_, _, t = fly_state("fly_right.txt")
check(t[0] == 1 and abs(t[1] - 0.01) < 1e-9, f"turn {t}")

head = mat(list(lines("fly_ticks.txt", "head"))[-1])
check(np.allclose(head, rot("z", 5 * 0.01 * 57.29579), atol=1e-6), "head after five ticks")

sf = open(f"{work}/stereo_fog.txt").read().split("\n")
check(sf[0] == "left 0 532 w 491" and sf[1] == "right 0 0 w 491", f"stereo {sf[:2]}")
check(sf[2] == "fog start 0 end 101" and sf[3] == "fog start 200 end 0", f"fog {sf[2:4]}")

if failures:
    print("FAIL:", "; ".join(failures))
    sys.exit(1)
print("ok")
PY
