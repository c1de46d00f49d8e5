#!/usr/bin/env bash
# The page set-up dialog's preview against GDAL: over the display engine's RGB fixture, with the
# contents over the whole dataset, the page has a red outline and the contents a blue one where
# python3 puts them from the page, the scale and the borders, and the thumbnail inside equals
# gdal_translate's nearest-neighbour picture of the fixture at the thumbnail's size. A border
# changed while the thumbnail renders restarts it at the new size; a 3-D window shows the
# placeholder cross and starts no render.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
data="$KESTRUM_TEST_DATA/ksmde"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkprev.XXXXXX")
trap 'rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
cp "$data"/rgb "$data"/rgb.kss "$data"/rgb.hdr "$data"/rgb.alg "$work/"

"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 320 256
open $work/rgb.alg
idle
cb pagesize_cb
page-wait
text page_dialog page_width
text page_dialog page_height
page-preview $work/whole.ppm
page-focus page_dialog
option constraint 3
page-state
field border_left 30 mm
page-state
page-wait
page-preview $work/border.ppm
d3 mode 2
cb pagesize_cb
page-state
page-preview $work/d3.ppm
STEPS
after() { # the lines printed by the n-th step that starts with $1
    awk -v s="step: $1" -v n="${2:-1}" '
        index($0, "step: ") == 1 { on = (index($0, s) == 1) ? (++k == n) : 0; next }
        on' "$work/out.txt"
}
grep -qx "render: running" <<<"$(after page-state 1)" || fail "no render ran before the border: $(after page-state 1)"
grep -qx "render: running" <<<"$(after page-state 2)" || fail "no render after the border: $(after page-state 2)"
grep -qx "render: idle" <<<"$(after page-state 3)" || fail "3-D: a render started: $(after page-state 3)"

# Layout (python3, from the page, scale and borders) and the pictures.
# The page as the dialog shows it (millimetres).
W=$(after "text page_dialog page_width" | sed 's/.*= //; s/ mm//')
H=$(after "text page_dialog page_height" | sed 's/.*= //; s/ mm//')
check() { # <ppm> <preview step's lines> <left border in inches> <mode> <what>
    local size
    size=$(/usr/bin/python3 - "$1" "$2" <<'PY'
import sys
lines = dict(l.split(": ", 1) for l in sys.argv[2].splitlines() if ": " in l)
x, y, w, h = map(int, lines["thumbnail"].split())
print(w, h)
PY
)
    gdal_translate -q -of PNM -outsize ${size% *} ${size#* } -r nearest "$data/rgb" "$work/ref.ppm"
    /usr/bin/python3 - "$1" "$2" "$3" "$4" "$work/ref.ppm" "$W" "$H" <<'PY' || fail "$5"
import math, sys
def ppm(path):
    data = open(path, "rb").read()
    parts, pos = [], 0
    while len(parts) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        parts.append(data[pos:end]); pos = end
    w, h = int(parts[1]), int(parts[2])
    raw = data[pos + 1:]
    return w, h, [[tuple(raw[3 * (y * w + x):3 * (y * w + x) + 3]) for x in range(w)] for y in range(h)]
vw, vh, pic = ppm(sys.argv[1])
lines = dict(l.split(": ", 1) for l in sys.argv[2].splitlines() if ": " in l)
left, mode = float(sys.argv[3]), int(sys.argv[4])
# The page as shown, the contents the whole 320 x 256 dataset.
W, H = float(sys.argv[6]) / 25.4, float(sys.argv[7]) / 25.4
gw, gh = 320.0, 256.0
top, right = 0.0, 0.0
aw = W - (left + right if mode else 0)
# The scale fitted to the page (mode 0) or to the room inside the borders (mode 3).
ah = H
if aw / ah <= gw / gh:
    s = gw * 1000 / aw
    if gh * 1000 / s > ah:
        s = gh * 1000 / ah
else:
    s = gh * 1000 / ah
    if gw * 1000 / s > aw:
        s = gw * 1000 / aw
scale = s / 25.4
cw, ch = gw / scale * 39.37007874015748, gh / scale * 39.37007874015748
bottom = H - ch - top
# The view inset by 5, the page at its aspect, then the contents (y upward).
rx, ry, rw, rh = 5, 5, vw - 10, vh - 10
pw, ph = rw, rw * H / W
if ph > rh:
    ph, pw = rh, rh / (H / W)
P = [math.trunc(v) for v in (rx + (rw - pw) / 2, ry + (rh - ph) / 2, pw, ph)]
TW, TH = left + right + cw, top + bottom + ch
k = TW / P[2] if P[2] / P[3] < TW / TH else TH / P[3]
C = [math.trunc(v) for v in (P[0] + left / k, (P[1] + P[3]) - (top + ch) / k, cw / k, ch / k)]
iw, ih = math.trunc(cw / k) - 4, math.trunc(ch / k) - 4
def topdown(r):
    return [r[0], vh - (r[1] + r[3]), r[2], r[3]]
got_p = list(map(int, lines["page"].split()))
got_c = list(map(int, lines["contents"].split()))
got_t = list(map(int, lines["thumbnail"].split()))
assert got_p == topdown(P), ("page", got_p, topdown(P))
assert got_c == topdown(C), ("contents", got_c, topdown(C))
assert got_t[2:] == [iw, ih], ("thumbnail size", got_t, iw, ih)
# Outlines: the page's red where the contents do not cover it, the contents' blue all round.
px, py, pw_, ph_ = got_p
red = (255, 0, 0); blue = (0, 0, 255)
assert pic[py + ph_ - 1][px + pw_ // 2] == red, ("page bottom", pic[py + ph_ - 1][px + pw_ // 2])
cx, cy, cw_, ch_ = got_c
for where, (x, y) in {"left": (cx, cy + ch_ // 2), "right": (cx + cw_ - 1, cy + ch_ // 2),
                      "top": (cx + cw_ // 2, cy), "bottom": (cx + cw_ // 2, cy + ch_ - 1)}.items():
    assert pic[y][x] == blue, ("contents " + where, pic[y][x])
# The thumbnail against GDAL: 99 % equal, the others a neighbour's value.
rw_, rh_, ref = ppm(sys.argv[5])
tx, ty = got_t[0], got_t[1]
same = near = 0
for y in range(ih):
    for x in range(iw):
        v = pic[ty + y][tx + x]
        if v == ref[y][x]:
            same += 1
        elif any(0 <= y + dy < ih and 0 <= x + dx < iw and v == ref[y + dy][x + dx]
                 for dy in (-1, 0, 1) for dx in (-1, 0, 1)):
            near += 1
total = iw * ih
assert same >= 0.99 * total and same + near == total, (same, near, total)
PY
}
check "$work/whole.ppm" "$(after page-preview 1)" 0 0 "whole dataset"
check "$work/border.ppm" "$(after page-preview 2)" "$(/usr/bin/python3 -c 'print(30 / 25.4)')" 3 "left border"
# The 3-D window: the placeholder cross (white with blue diagonals) where the thumbnail was.
/usr/bin/python3 - "$work/d3.ppm" "$(after page-preview 3)" <<'PY' || fail "3-D placeholder"
import sys
data = open(sys.argv[1], "rb").read().split(b"\n", 3)
w, h = map(int, data[1].split())
raw = data[3]
px = lambda x, y: tuple(raw[3 * (y * w + x):3 * (y * w + x) + 3])
lines = dict(l.split(": ", 1) for l in sys.argv[2].splitlines() if ": " in l)
x, y, cw, ch = map(int, lines["contents"].split())
# The diagonals meet in the middle; beside them the contents are white (no picture).
assert any(px(x + cw // 2 + dx, y + ch // 2 + dy) == (0, 0, 255)
           for dx in (-1, 0, 1) for dy in (-1, 0, 1)), "no cross in the middle"
assert px(x + cw // 4, y + ch // 2) == (255, 255, 255), px(x + cw // 4, y + ch // 2)
blue = sum(px(x + i, y + j) == (0, 0, 255) for i in range(4, cw - 4) for j in range(4, ch - 4))
assert 0 < blue < 4 * (cw + ch), blue
PY
echo "page preview: ok"
