#!/usr/bin/env bash
# Under a real X server (Xvfb): a dialog with a list view, a text item, a notebook and an image
# button opens, takes mouse and key input through its items' notify callbacks, and its screenshot
# shows each item where the probe's y-up rectangles say.
set -euo pipefail
probe="$KESTRUM/../tests/kit_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/kitshot.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
fail() { echo "FAIL: $*" >&2; exit 1; }

bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1024x768x24" \
    "$probe" interact kit_test test_dialog "$work/shot.png" \
    >"$work/out.txt" 2>"$work/err.txt" || { cat "$work/out.txt" "$work/err.txt"; fail "probe failed"; }

# The notifies, in order: list selection (2) and double click (5); the text item gains the focus
# (7), changes with each key (4) and commits when Tab moves the focus on (3); the notebook changes
# page twice (8); the image button is pressed (0).
expected='notify item_list 2
notify item_list 5
notify name_text 7
notify name_text 4
notify name_text 4
notify name_text 4
notify name_text 3
notify pages 8
notify pages 8
notify image_button 0'
diff -u <(echo "$expected") <(grep '^notify' "$work/out.txt") || fail "notifies differ"
grep -qx 'text abc' "$work/out.txt" || fail "typed text not in the text item"
grep -qx 'selected 1' "$work/out.txt" || fail "the clicked row is not selected"

pngtopnm "$work/shot.png" >"$work/shot.ppm"
/usr/bin/python3 - "$work/shot.ppm" "$work/out.txt" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
parts, pos = [], 0
while len(parts) < 4:  # P6 width height maxval, separated by white space
    while data[pos:pos+1].isspace(): pos += 1
    start = pos
    while not data[pos:pos+1].isspace(): pos += 1
    parts.append(data[start:pos])
pos += 1
W, H = int(parts[1]), int(parts[2])
pix = data[pos:]
def at(x, y_up):  # a screen pixel, y-up from the screen's bottom
    y = H - 1 - y_up
    i = 3 * (y * W + x)
    return tuple(pix[i:i+3])
rects = {}
for line in open(sys.argv[2]):
    f = line.split()
    if f and f[0] == 'screen':
        rects[f[1]] = tuple(map(int, f[2:6]))
# Items painted in their own background colour: a pixel 4 inside each corner and the middle.
colours = {'title_label': (255, 240, 200), 'item_list': (200, 230, 255),
           'name_text': (220, 255, 220), 'first_page': (255, 220, 220)}
bad = []
for tag, c in colours.items():
    x, y, w, h = rects[tag]
    for px, py in ((x + 4, y + 4), (x + w - 5, y + 4), (x + 4, y + h - 5), (x + w - 5, y + h - 5)):
        if tag == 'name_text' and py > y + 4: continue  # the text is drawn in the upper part
        if at(px, py) != c: bad.append((tag, px, py, at(px, py), c))
    # Just outside the item, the dialog's own colour.
    if at(x - 2, y + h // 2) == c: bad.append((tag, 'outside', at(x - 2, y + h // 2)))
# The image button shows its 16 x 16 magenta image at its centre.
x, y, w, h = rects['image_button']
if at(x + w // 2, y + h // 2) != (255, 0, 255): bad.append(('image_button', at(x + w // 2, y + h // 2)))
if at(x + 3, y + 3) == (255, 0, 255): bad.append(('image_button corner is magenta',))
if bad:
    print('pixels differ:', bad); sys.exit(1)
PY
