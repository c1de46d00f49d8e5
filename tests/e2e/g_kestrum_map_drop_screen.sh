#!/usr/bin/env bash
# Map items dropped into a map rectangle of the installed main program under Xvfb with openbox:
# a map rectangle drawn with its tool, the Map Items chooser's scale bar dragged into it draws the
# scale bar in the window while the editor is open; the north arrow dragged into it then replaces
# that drawing with its own, the scale bar's ink gone, and the legend (the z-scale) after it
# draws the legend. An easting/northing label
# grid over the whole map, drawn as print draws it (ksm_psgen and Ghostscript), puts every label
# whole inside the map: nothing of it falls outside, and each edge has its labels.
set -euo pipefail
prog="$KESTRUM_BIN/g_kestrum"
source "$(dirname "$0")/screen_session.bash"
screen_test gkmapdrop

PYTHONPATH="$(dirname "$0")" /usr/bin/python3 - "$work" <<'PY'
import sys
from annot_fixture import ramp_alg, ramp_dataset, ramp_vector_header
w = sys.argv[1]
open(f"{w}/notes", "w").write("")
ramp_vector_header(w, "notes")
ramp_alg(w, "ramp", ramp_dataset(w),
         '\t\tStream Begin\n\t\t\tType\t= DynamicLink\n\t\t\tDescription\t= "Annotation Layer"\n'
         '\t\t\tDataset\t= "%s/notes.ksv"\n\t\t\tFilterProgramName\t= "ksmps_ksvec"\n'
         '\t\t\tEditProgram\t= "ksm_vec"\n\t\tStream End\n' % w)
PY

# What each drop must show: drawn apart from the picture before it (the window's pictures in
# the work folder), the checks run by the session as it waits and again at the end.
cat >"$work/drawn.py" <<'PY'
import sys
w = sys.argv[1]
def ppm(name):
    data = open(f"{w}/{name}.ppm", "rb").read()
    parts = data.split(maxsplit=4)
    width = int(parts[1])
    px = parts[4]
    return lambda x, y: tuple(px[3 * (y * width + x):3 * (y * width + x) + 3])
inside = [(x, y) for x in range(84, 317) for y in range(84, 197)]
def bar_black():
    box, bar = ppm("map_box"), ppm("scale_bar")
    # Black the empty rectangle (its outline and cross) did not show.
    return [p for p in inside if bar(*p) == (0, 0, 0) and box(*p) != (0, 0, 0)]
def scale_bar():
    # The scale bar's bar, two of its divisions black, some thousand pixels.
    black = bar_black()
    assert len(black) > 1000, ("no scale bar drawn", len(black))
def arrow():
    # The north arrow, narrow in the middle, leaves the bar's ends: they show the picture again.
    arrow = ppm("arrow")
    ends = [p for p in bar_black() if abs(p[0] - 200) > 30]
    gone = sum(1 for p in ends if arrow(*p) != (0, 0, 0))
    assert gone >= 0.98 * len(ends), ("the scale bar stays under the north arrow", gone, len(ends))
    assert sum(1 for p in inside if arrow(*p) == (0, 0, 0) and abs(p[0] - 200) <= 30) > 100, \
        "no north arrow drawn"
def legend():
    # The z-scale's red end: a colour the ramp under it never shows.
    legend = ppm("legend")
    red = sum(1 for p in inside if legend(*p)[0] > 200 and max(legend(*p)[1:]) < 90)
    assert red > 100, ("no legend drawn", red)
for stage in sys.argv[2:]:
    globals()[stage]()
PY

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Run under the X server: $1 the program, $2 the work folder.
set -euo pipefail
prog=$1 w=$2
source "$KESTRUM_SOURCE_DIR/tests/e2e/window_waits.bash"
screen() { xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$w/screen.png" || true; }
drag() { # presses at ($1, $2), moves in steps to ($3, $4) and releases there
    xdotool mousemove "$1" "$2" mousedown 1
    for k in 1 2 3 4 5 6 7 8 9 10; do
        xdotool mousemove $(($1 + ($3 - $1) * k / 10)) $(($2 + ($4 - $2) * k / 10))
        sleep 0.1
    done
    xdotool mouseup 1
}
steady() { # the geometry of the window $1 once two readings a fifth of a second apart agree
    local last= now
    while :; do
        now=$(geometry "$1")
        [[ $now == "$last" ]] && { echo "$now"; return 0; }
        last=$now
        in_budget || break
        sleep 0.2
    done
    echo "$now"
}
placed() { # moves the window $1 to ($2, $3) once the window manager has placed it, and waits
    # until it stays
    steady "$1" >/dev/null
    move "$1" "$2" "$3"
    steady "$1" >/dev/null
}
drawn() { # waits for the window's picture $2 that differs from $3 and passes the check $4
    while :; do
        shot "$image" "$w/$2.ppm" "$w/$3.ppm" || return 1
        /usr/bin/python3 "$w/drawn.py" "$w" "$4" 2>"$w/drawn.txt" && return 0
        in_budget || break
    done
    tail -1 "$w/drawn.txt" >&2
    failed_screen
    return 1
}
start_main_window
choose alt+f o '^Open$' "$w/ramp.alg"
image=$(window '^\*\*\* 1 : ramp\.alg \*\*\*$')
placed "$image" 400 300
chooser=$(from_menu alt+u a '^Select Annotation Layer$')
read -r cx cy cw ch <<<"$(steady "$chooser")"
xdotool mousemove $((cx + 50)) $((cy + ch - 15)) click 1
palette=$(window '^Annotation$')
read -r px py pw ph <<<"$(steady "$palette")"
# The Map Rectangle tool: the object palette's seventh entry (28-pixel squares from (9, 105)).
xdotool mousemove $((px + 79)) $((py + 147)) click 1
items=$(window '^Map Items$')
placed "$items" 0 620
read -r ix iy iw ih <<<"$(geometry "$image")"
shot "$image" "$w/empty.ppm"
drag $((ix + 80)) $((iy + 80)) $((ix + 320)) $((iy + 200))
read -r mx my mw mh <<<"$(steady "$items")"
# The category "Legends", typed into the chooser's list at its top.
xdotool mousemove $((mx + mw / 2)) $((my + 20)) click 1
sleep 0.5
xdotool key L Return
# Its rules, 64-pixel images in a row under the category: north arrow, scale bar, z-scale.
rule() { echo $((mx + 42 + 64 * $1)) $((my + 70)); }
xdotool mousemove $((ix + 200)) $((iy + 20))
shot "$image" "$w/map_box.ppm" "$w/empty.ppm"
drag $(rule 1) $((ix + 200)) $((iy + 140))
drawn "$image" scale_bar map_box scale_bar
drag $(rule 0) $((ix + 200)) $((iy + 140))
drawn "$image" arrow scale_bar arrow
drag $(rule 2) $((ix + 200)) $((iy + 140))
drawn "$image" legend arrow legend
SESSION
screen_session "$work/session.sh" "$prog" "$work"
/usr/bin/python3 "$work/drawn.py" "$work" scale_bar arrow legend || fail "the drawings in the window"

# A label grid over the whole map: drawn onto the map's own page and onto a page a margin of 100
# points larger all round, it leaves the same ink, all of it within the map.
printf '%s\n' 'map_box("Name =  \"Grids/ENTextGrid\"",500000,6000000,500640,5999520,0,0,0,-1,-1,-1,0,0).' \
    >"$work/grid"
sed 's/notes/grid/' "$work/notes.ksv" >"$work/grid.ksv"
KSM_OVERLAY_COLOR=000000 "$KESTRUM_BIN/ksm_psgen" POSTSCRIPT WGS84 NUTM55 EN METERS 0 \
    500000 6000000 500640 5999520 640 480 72 72 "$work/grid.ksv|$work/ramp.alg" \
    >"$work/grid.ps" 2>"$work/psgen.err" || fail "ksm_psgen: $(cat "$work/psgen.err")"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -g640x480 -r72 -sOutputFile="$work/map.pgm" \
    "$work/grid.ps" >"$work/gs.txt" 2>&1 || fail "gs: $(cat "$work/gs.txt")"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -g840x680 -r72 -sOutputFile="$work/page.pgm" \
    -c "100 100 translate" -f "$work/grid.ps" >"$work/gs.txt" 2>&1 || fail "gs: $(cat "$work/gs.txt")"
/usr/bin/python3 - "$work" <<'PY' || fail "grid labels cut at the map's edge"
import sys
w = sys.argv[1]
import re
def ink(name):
    data = open(f"{w}/{name}.pgm", "rb").read()
    head = re.match(rb"P5(?:\s+|#[^\n]*\n)+(\d+)(?:\s+|#[^\n]*\n)+(\d+)(?:\s+|#[^\n]*\n)+\d+\s", data)
    width, height, px = int(head.group(1)), int(head.group(2)), data[head.end():]
    return {(x, y) for y in range(height) for x in range(width) if px[y * width + x] < 128}
on_map = ink("map")
on_page = ink("page")
outside = [p for p in on_page if not (100 <= p[0] < 740 and 100 <= p[1] < 580)]
assert not outside, ("labels outside the map", len(outside), sorted(outside)[:5])
assert {(x - 100, y - 100) for x, y in on_page} == on_map, "the map's own page cut labels"
for edge, near in (("left", lambda x, y: x < 60), ("right", lambda x, y: x >= 580),
                   ("top", lambda x, y: y < 60), ("bottom", lambda x, y: y >= 420)):
    assert any(near(*p) for p in on_map), ("no labels at the " + edge)
PY
echo PASS
