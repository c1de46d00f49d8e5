#!/usr/bin/env bash
# The line and point style dialogs on a UTM 55 raster: the forms for new rectangles, poly lines
# and polygons; a selected poly line's width, preset and arrowheads; a multiple selection; pure
# white from the colour chooser, closing and opening a line, a 300-point line made curved and the
# default colour as the saved vector file holds them; a raster-region state; and the pen and
# pattern details of the grabbed dialog against netpbm's tiling of the pattern rows and against
# the pens' dashes, on the background the colour's brightness picks.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkastyle.XXXXXX")
trap 'rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
export QT_FONT_DPI=96
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in pnmcut pnmtile python3; do command -v $tool >/dev/null || fail "no $tool"; done

/usr/bin/python3 - "$work" <<'PY'
import struct, sys
w = sys.argv[1]
with open(f"{w}/ramp", "wb") as f:
    for y in range(48):
        f.write(struct.pack("<64f", *[3 * x + 0.25 * y for x in range(64)]))
space = ('\tCoordinateSpace Begin\n\t\tDatum\t= "WGS84"\n\t\tProjection\t= "NUTM55"\n'
         '\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n')
open(f"{w}/ramp.kss", "w").write(
    'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n'
    '\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tDataFile\t= "%s/ramp"\n' % w + space +
    '\tRasterInfo Begin\n\t\tCellType\t= IEEE4ByteReal\n'
    '\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n\t\t\tYdimension\t= 10\n\t\tCellInfo End\n'
    '\t\tNrOfLines\t= 48\n\t\tNrOfCellsPerLine\t= 64\n\t\tRegistrationCoord Begin\n'
    '\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 6000000\n\t\tRegistrationCoord End\n'
    '\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n')
open(f"{w}/ramp.alg", "w").write(
    'Algorithm Begin\n\tVersion\t= "7.1"\n\tName\t= "ramp"\n' + space +
    '\tTopLeftCorner Begin\n\t\tEastings\t= 500000\n\t\tNorthings\t= 6000000\n'
    '\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tEastings\t= 500640\n'
    '\t\tNorthings\t= 5999520\n\tBottomRightCorner End\n\tOutputWidth\t= 640\n'
    '\tSurface Begin\n\t\tName\t= "ramp"\n\t\tColorMode\t= PSEUDO\n\t\tStream Begin\n'
    '\t\t\tType\t= Pseudo\n\t\t\tDataset\t= "ramp.kss"\n\t\t\tStreamInput Begin\n'
    '\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n\t\t\tFormula Begin\n'
    '\t\t\t\tFormula\t= "I1"\n\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n'
    '\t\t\t\t\tBandNumber\t= 1\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n'
    '\t\tStream End\n\tSurface End\nAlgorithm End\n')
PY
long=$(/usr/bin/python3 -c "print(' '.join(f'{500010 + 2 * i} {5999700 + (i % 2) * 5}' for i in range(300)))")

run() {
    "$probe" >"$work/out.txt" 2>"$work/err.txt" || fail "probe: $(err_report "$work/err.txt")"
}
after() { # the lines printed by the n-th step that is exactly $1
    awk -v s="step: $1" -v n="${2:-1}" '
        index($0, "step: ") == 1 { on = ($0 == s) ? (++k == n) : 0; next }
        on' "$work/out.txt"
}
has() { grep -qxF -- "$2" <<<"$1" || fail "expected '$2' in:
$1"; }
# The state of one item in a dump: "<kind> enabled|disabled [on|off] ... '<text>'".
item() { after "$1" "${3:-1}" | awk -v i="style: $2 " 'index($0, i) == 1 { print substr($0, length(i) + 1) }'; }
want() { # step, item, wanted state[, n]
    local got; got=$(item "$1" "$2" "${4:-1}")
    [[ $got == "$3" ]] || fail "$1 ($2): '$got', wanted '$3'"
}
# The fields after the point list of the n-th record of a kind in a vector file.
record() { /usr/bin/python3 - "$1" "$2" "${3:-1}" <<'PY'
import re, sys
text = open(sys.argv[1]).read().replace("\n", "")
recs = re.findall(r"(\w+)\(([^()]*)\)\.", text)
hits = [body for kind, body in recs if kind == sys.argv[2]]
n = int(sys.argv[3])
if len(hits) < n:
    print("none")
else:
    body = hits[n - 1]
    print(body.split("]", 1)[1].lstrip(",") if "]" in body else body)
PY
}

run <<STEPS
annot-style-open point
annot-style-open extent
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open
idle
annot-style-open line box none
annot-style-dump line
annot-style-open line poly none
annot-style-dump line
annot-style-open line polygon none
annot-style-dump line
annot-objects add poly 500100 5999900 500220 5999900 500220 5999800 500150 5999820
annot-objects add poly 500300 5999900 500400 5999850
annot-objects add poly $long
annot-objects add point 500400 5999600
annot-objects add box 500450 5999700 500500 5999650
annot-select 0
annot-style-open line
annot-list line_width_list 7
annot-style-dump line
press line_arrow_start
annot-select 1
annot-select 0
annot-style-dump line
annot-select 0 1
annot-style-dump line
annot-list PenList 3
annot-select 0
press line_colour
annot-colour 65535 65535 65535
annot-style-dump line
annot-select 4
annot-colour 65535 32768 0
annot-select 0
press line_polyclose
annot-save $work/closed.ksv
annot-select 0
press line_polyclose
annot-save-as 0 $work/opened.ksv
annot-select 4
press line_default_colour
annot-style-dump line
press line_default_colour
annot-select 2
press line_spline
annot-select 3
annot-style-open point
annot-style-dump point
press point_colour
annot-colour 65535 65535 65535
annot-style-dump point
annot-save-as 0 $work/white.ksv
annot-select 3
press point_default_colour
annot-style-dump point
annot-save-as 0 $work/default.ksv
annot-select 3
press point_default_colour
annot-save-as 0 $work/layer.ksv
annot-style-dump point
annot-set kind 1
annot-style-open line
annot-style-dump line
annot-select 3
annot-style-open point
annot-style-dump point
annot-set kind 2
annot-style-enable line 1
annot-style-enable point 0
annot-style-dump line
annot-style-dump point
annot-set kind 0
annot-style-enable point 1
annot-style-dump point
exit
STEPS
has "$(after "annot-style-open point")" "annot-style-open: 0"
has "$(after "annot-style-open extent")" "notice: Current window is not annotation destination"
[[ -z $(item "annot-style-open point" "point_type") ]] || fail "a point dialog without annotation"

# The forms for new objects: rectangle, poly line, polygon.
want "annot-style-dump line" line_type "label enabled 'rectangle'"
for t in line_spline line_polyclose line_arrow_start line_arrow_end; do
    [[ $(item "annot-style-dump line" $t) == "toggle disabled"* ]] || fail "rectangle: $t enabled"
done
want "annot-style-dump line" line_type "label enabled ''" 2
want "annot-style-dump line" line_spline "toggle enabled off 'Curved'" 2
want "annot-style-dump line" line_polyclose "toggle enabled off 'Closed'" 2
want "annot-style-dump line" line_arrow_start "toggle disabled off 'At start'" 2
want "annot-style-dump line" line_arrow_end "toggle disabled off 'At end'" 2
want "annot-style-dump line" line_type "label enabled 'polygon'" 3
want "annot-style-dump line" line_polyclose "toggle enabled on 'Closed'" 3
want "annot-style-dump line" line_arrow_start "toggle enabled off 'At start'" 3
want "annot-style-dump line" line_arrow_end "toggle enabled off 'At end'" 3

# A selected poly line: the preset 7.5, then arrowheads at the start.
want "annot-style-dump line" line_width "text enabled editable '7.5'" 4
want "annot-style-dump line" line_width_list "menu enabled entry 7 '7.5'" 4
want "annot-style-dump line" line_type "label enabled 'polyline'" 5
want "annot-style-dump line" line_width "text enabled editable '7.50000'" 5
want "annot-style-dump line" line_width_list "menu enabled entry 7 '7.5'" 5
want "annot-style-dump line" line_arrow_start "toggle enabled on 'At start'" 5
want "annot-style-dump line" line_arrow_end "toggle enabled off 'At end'" 5
# Two selected objects.
want "annot-style-dump line" line_type "label enabled 'multiple objects'" 6
want "annot-style-dump line" line_width "text enabled editable '0 (various)'" 6
want "annot-style-dump line" PenList "list enabled rows 7 row -1 ''" 6
want "annot-style-dump line" PatList "list enabled rows 20 row -1 ''" 6
for t in line_polyclose line_arrow_start line_arrow_end; do
    [[ $(item "annot-style-dump line" $t 6) == "toggle disabled"* ]] || fail "two objects: $t enabled"
done
# Pure white from the chooser turns the default toggle off.
want "annot-style-dump line" line_default_colour "toggle enabled off 'Default'" 7

# What the files hold (after the points: a polygon's fill, width, pen, curved, colour and
# page-relative flag; a poly line's arrowheads, width, pen, sequence, curved, fill, colour and
# page-relative flag).
[[ $(record "$work/closed" polygon) == "0,7.5,3,0,254,254,254,0" ]] ||
    fail "closed: $(record "$work/closed" polygon)"
[[ $(record "$work/opened" polygon) == none ]] || fail "opened: still a polygon"
# (A polygon keeps no arrowheads; opened again from the file it has none.)
[[ $(record "$work/opened" poly 1) == "0,7.5,3,0,0,0,254,254,254,0" ]] ||
    fail "opened: $(record "$work/opened" poly 1)"
# A chosen 65535, 32768, 0 is 255, 127, 0 (16-bit channels over 257).
grep -qx 'box(,500450,5999700,500500,5999650,0,1,0,255,127,0,0).' "$work/closed" ||
    fail "chosen colour: $(grep '^box' "$work/closed")"
# The default colour on, then off again: the layer's white, kept as 254.
want "annot-style-dump line" line_default_colour "toggle enabled on 'Default'" 8
grep -qx 'box(,500450,5999700,500500,5999650,0,1,0,254,254,254,0).' "$work/white" ||
    fail "layer colour: $(grep '^box' "$work/white")"
# Only the pen of the second line changed with the multiple selection.
[[ $(record "$work/closed" poly 1) == "0,1,3,0,0,0,-1,-1,-1,0" ]] ||
    fail "second line: $(record "$work/closed" poly 1)"
has "$(after "press line_spline")" "notice: Warning: there are too many points in one of the selected objects for the object to be splined.\n\nNumber of point in object 300, maximum permitted for curve generation 250.\n\nThe curved toggle has been ignored for this object."
[[ $(record "$work/white" poly 3) == "0,1,0,0,0,0,-1,-1,-1,0" ]] ||
    fail "300 points: $(record "$work/white" poly 3)"

# The point dialog: white, the default colour and the layer colour.
want "annot-style-dump point" point_type "label enabled 'point'"
want "annot-style-dump point" point_default_colour "toggle enabled on 'Default'"
want "annot-style-dump point" point_default_colour "toggle enabled off 'Default'" 2
want "annot-style-dump point" point_default_colour "toggle enabled on 'Default'" 3
for f in white:254,254,254 default:-1,-1,-1 layer:254,254,254; do
    got=$(grep -o '^point(.*' "$work/${f%%:*}")
    [[ $got == "point(,500400,5999600,0,${f#*:},0)." ]] || fail "${f%%:*}: $got"
done

# A raster-region state: only the colour items; the point dialog is not shown (it keeps what it
# showed).
has "$(after "annot-style-open point" 3)" "annot-style-open: 1"
[[ $(after "annot-style-dump point" 5) == "$(after "annot-style-dump point" 4)" ]] ||
    fail "regions: the point dialog was filled"

for t in line_default_colour line_colour; do
    [[ $(item "annot-style-dump line" $t 9) == *" enabled"* ]] || fail "regions: $t disabled"
done
for t in line_polyclose line_page_relative line_spline line_arrow_label PenList PatList; do
    [[ $(item "annot-style-dump line" $t 9) == *" disabled"* ]] || fail "regions: $t enabled"
done
[[ $(item "annot-style-dump line" line_width 9) == "text enabled static "* ]] ||
    [[ $(item "annot-style-dump line" line_width 9) == *" static "* ]] || fail "regions: width editable"

# A coverage state: nothing of the line dialog is enabled. The point dialog inactive, then
# active again.
for t in line_default_colour line_colour line_polyclose line_width_list PenList PatList; do
    [[ $(item "annot-style-dump line" $t 10) == *" disabled"* ]] || fail "coverage: $t enabled"
done
[[ $(item "annot-style-dump line" line_type 10) == "label enabled ''" ]] || fail "coverage: type shown"
for t in point_page_relative point_default_colour point_colour; do
    [[ $(item "annot-style-dump point" $t 6) == *" disabled"* ]] || fail "inactive: $t enabled"
    [[ $(item "annot-style-dump point" $t 7) == *" enabled"* ]] || fail "active: $t disabled"
done
[[ $(item "annot-style-dump point" point_colour_text 6) == "text enabled static "* ]] ||
    fail "inactive: colour text $(item "annot-style-dump point" point_colour_text 6)"
[[ $(item "annot-style-dump point" point_colour_text 7) == "text enabled editable "* ]] ||
    fail "active: colour text $(item "annot-style-dump point" point_colour_text 7)"

# The details in the grabbed dialog: each chosen pattern (slanted ones, which a mirrored or
# upturned drawing would not match) in black tiles as pnmtile tiles the rows; each pen's dashes
# run its lengths times 6, 6 rows thick; the background is white behind dark colours and black
# behind light ones.
steps() {
    echo "window-at 0 0 640 480"; echo "open $work/ramp.alg"; echo idle; echo annot-open; echo idle
    echo "annot-style-open line poly none"; echo pattern-rows; echo pen-dashes
    echo "press line_colour"
    for c in "0 0 0:black" "51400 51400 0:yellow" "0 0 32896:navy"; do
        echo "annot-colour ${c%%:*}"
        for pair in "4 2" "10 5" "7 1"; do
            echo "annot-list PatList ${pair% *}"; echo "annot-list PenList ${pair#* }"
            echo "annot-items line \"$work/${c#*:}-${pair/ /-}.ppm\""
        done
    done
    echo exit
}
steps | run
after pattern-rows >"$work/rows.txt"
after pen-dashes >"$work/pens.txt"
geom=$(after "annot-items line \"$work/black-4-2.ppm\"" | awk '$2 == "pattern_detail" || $2 == "pen_detail" { print $2, $3, $4, $5, $6 }')
[[ $(wc -l <<<"$geom") == 2 ]] || fail "detail items: $geom"
read -r _ px py pw ph < <(grep pattern_detail <<<"$geom")
read -r _ qx qy qw qh < <(grep pen_detail <<<"$geom")
for c in black yellow navy; do
    for pair in 4-2 10-5 7-1; do
        pat=${pair%-*} pen=${pair#*-} shot="$work/$c-$pair.ppm"
        [[ -s $shot ]] || fail "no picture $shot"
        pnmcut "$px" "$py" "$pw" "$ph" "$shot" >"$work/pattern.ppm"
        pnmcut "$qx" "$qy" "$qw" "$qh" "$shot" >"$work/pen.ppm"
        # The pattern's 8 x 8 tile as netpbm sees it, tiled 8 pixels larger for the phases.
        /usr/bin/python3 - "$work" "$pat" <<'PY'
import sys
w, n = sys.argv[1], int(sys.argv[2])
for line in open(f"{w}/rows.txt"):
    f = line.split()
    if f[0] == "pattern:" and int(f[1]) == n:
        rows = [int(v) for v in f[2:10]]
open(f"{w}/tile.pbm", "w").write("P1\n8 8\n" + "\n".join(
    " ".join("1" if r >> x & 1 else "0" for x in range(8)) for r in rows) + "\n")
PY
        pnmtile $((pw + 8)) $((ph + 8)) "$work/tile.pbm" >"$work/tiled.pbm"
        /usr/bin/python3 - "$work" "$c" "$pat" "$pen" <<'PY' || fail "$c pattern $pat pen $pen"
import sys
w, colour, pat, pen = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
def read(path):
    data = open(path, "rb").read()
    parts, pos = [], 0
    while len(parts) < (3 if data[:2] == b"P4" else 4):
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        parts.append(data[pos:end]); pos = end
    pos += 1
    width, height = int(parts[1]), int(parts[2])
    if parts[0] == b"P4":
        stride = (width + 7) // 8
        return width, height, [[(data[pos + y * stride + x // 8] >> (7 - x % 8)) & 1
                                 for x in range(width)] for y in range(height)]
    return width, height, [[tuple(data[pos + 3 * (y * width + x):pos + 3 * (y * width + x) + 3])
                             for x in range(width)] for y in range(height)]
ink = {"black": (0, 0, 0), "yellow": (200, 200, 0), "navy": (0, 0, 128)}[colour]
ground = (0, 0, 0) if colour == "yellow" else (255, 255, 255)
pw, ph, shown = read(f"{w}/pattern.ppm")
tw, th, tiled = read(f"{w}/tiled.pbm")
bits = [[1 if p == ink else 0 if p == ground else 9 for p in row] for row in shown]
assert all(v != 9 for row in bits for v in row), f"pattern: colours other than ink and ground"
if colour == "black":
    assert any(all(bits[y][x] == tiled[y + dy][x + dx] for y in range(ph) for x in range(pw))
               for dy in range(8) for dx in range(8)), "pattern: no phase of the tiled rows"
qw, qh, line = read(f"{w}/pen.ppm")
lengths = []
for l in open(f"{w}/pens.txt"):
    f = l.split()
    if f[0] == "pen:" and int(f[1]) == pen:
        lengths = [float(v) for v in f[3:3 + int(f[2])]]
inked = [y for y in range(qh) if any(p == ink for p in line[y])]
assert len(inked) == 6 and inked[-1] - inked[0] == 5, f"pen: rows {inked}"
assert all(p in (ink, ground) for row in line for p in row), "pen: stray colours"
row = [p == ink for p in line[inked[0]]]
runs, x = [], 0
while x < qw:
    e = x
    while e < qw and row[e] == row[x]:
        e += 1
    runs.append((row[x], e - x)); x = e
inner = runs[1:-1] if not runs[0][0] else runs[:-1]   # the margins and the cut last dash
want = [6 * v for v in (lengths if len(lengths) % 2 == 0 else lengths * 2)]
got = [n for _, n in inner[:len(want)]]
# The line runs from 5 pixels inside the item's left edge (the kit strokes pixel centres).
assert runs[0] in ((False, 5), (False, 6)) and got == want, f"pen {pen}: runs {runs}, wanted {want}"
PY
    done
done
echo "annotation style dialogs: ok"
