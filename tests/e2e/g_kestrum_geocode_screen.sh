#!/usr/bin/env bash
# The geocoding wizard as a person drives the installed main program, under an X server of
# 1600 x 1200 with a window manager: Utilities > Geocoding Wizard from the keyboard, the input
# path typed into the Start page's field (taken when the page is left), the kind
# of rectification chosen before the input kept, names typed into fields, items clicked by their
# place in the window found by title, the result read back from the screen.
#  - Map to map of a UTM raster to latitude/longitude (the projection typed over the old one
#    after Ctrl+A) with "Display the result when done": the output header is LL and a new
#    image window shows its picture, not the hatch; the run's status window does not stay.
#  - Map to map of an input whose header carries an earlier run's output name, no name typed:
#    the output is proposed beside this run's input and named after it, not the carried one.
#  - Map to map again, the Rectify page first (straight from the Start page), then the output
#    projection typed, "Optimize" unticked and the Rectify page again: no notice comes up.
#  - Polynomial: the GCP windows take a third of the real screen's width; the GCP edit page's
#    Load... button loads a .gcp file (Mean RMS: filled), Add then Delete leaves the loaded
#    points, Save... writes them (the question before overwriting answers Yes or No); Ctrl+A in
#    the Rectify page's output field selects its text and adds no point; the rectified result
#    shows in a new window.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
prog="$KESTRUM_BIN/g_kestrum"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkgeoscr.XXXXXX")
trap 'rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
export XDG_RUNTIME_DIR="$work/xdg" KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# No tip of the day to take the focus when it comes up.
"$KESTRUM_TEST_BIN/ksmguig_probe" pref-save-int "Show tips at startup 7.1" 0 >/dev/null 2>&1
unset QT_QPA_PLATFORM
fail() { echo "FAIL: $*" >&2; exit 1; }

PYTHONPATH="$KESTRUM_SOURCE_DIR/tests/e2e" /usr/bin/python3 - "$work" <<'PY'
import sys
from geocode_data import dataset
w = sys.argv[1]
dataset(w, "utm", 64, 48, ("WGS84", "NUTM55", "EN"), (500000.0, 6000000.0), (10.0, 10.0), 55)
dataset(w, "scan", 64, 48)
carried = dataset(w, "carried", 64, 48, ("WGS84", "NUTM55", "EN"), (500000.0, 6000000.0),
                  (10.0, 10.0), 55)
block = ("\t\tWarpControl Begin\n\t\t\tWarpType\t= Map\n"
         f'\t\t\tOutputFile\t= "{w}/stale/m2m24_nn.kss"\n\t\tWarpControl End\n')
text = open(carried).read().replace("\tRasterInfo End", block + "\tRasterInfo End")
open(carried, "w").write(text)
# Six control points of an affine map from the scan's cells to UTM 55 eastings and northings.
with open(f"{w}/scan.gcp", "w") as f:
    for i, (c, l) in enumerate([(2, 3), (60, 5), (30, 24), (5, 44), (58, 45), (20, 12)]):
        f.write('"%d" Yes No %.3f %.3f %.3f %.3f 0\n'
                % (i + 1, c, l, 500000 + 10 * c + 0.5 * l, 6000000 - 10 * l + 0.3 * c))
PY

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Under the X server: $1 the program, $2 the work folder, $3 the part (maptomap, steps or gcp).
set -euo pipefail
prog=$1 w=$2 part=$3
source "$KESTRUM_SOURCE_DIR/tests/e2e/window_waits.bash"
origin() { # x y of a window's inside on the screen
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        END { print x, y }'
}
size() { xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }'; }
at() { # clicks a point of the wizard's inside
    xdotool windowactivate --sync "$wiz" 2>/dev/null || true
    xdotool mousemove $((wx + $1)) $((wy + $2)) click 1
    sleep 0.5
}
field() { # replaces the text of the wizard's field at x y and enters it
    at "$1" "$2"
    xdotool key ctrl+a
    xdotool type --delay 10 "$3"
    xdotool key "${4:-Tab}"
    sleep 1
}
chooser_name() { # types a name into the file name field of the chooser titled $1 and enters it
    local c cx cy cw ch
    c=$(window "$1")
    xdotool windowactivate --sync "$c" 2>/dev/null || true
    sleep 0.5
    read -r cx cy <<<"$(origin "$c")"
    read -r cw ch <<<"$(size "$c")"
    # The file name field: left of the middle, 89 pixels above the chooser's bottom.
    xdotool mousemove $((cx + cw / 2)) $((cy + ch - 89)) click 1
    xdotool key ctrl+a
    xdotool type --delay 10 "$2"
    xdotool key Return
    sleep 1.5
}
shown() { # waits for an image window titled $1 whose picture has many colours; prints them
    local id n
    id=$(window "$1")
    while in_budget; do
        n=$(xwd -silent -id "$id" | xwdtopnm 2>/dev/null | ppmhist -noheader 2>/dev/null | wc -l)
        ((n >= 100)) && { echo "$n"; return 0; }
        sleep 0.5
    done
    echo "window '$1' shows $n colours" >&2
    return 1
}
start_main_window
menu alt+u
xdotool key c # Geo&coding Wizard...
wiz=$(window '^Geocoding Wizard - Step 1 of')
# Below the GCP windows, which take the screen's top.
move "$wiz" 400 640
sleep 1
read -r wx wy <<<"$(origin "$wiz")"
if [[ $part == maptomap ]]; then
    at 40 188 # Map to map reprojection
    field 323 53 "$w/utm.kss"
    searched --onlyvisible --name '^Geocoding Wizard - Step 1 of 3$' >/dev/null ||
        { echo "the chosen map to map did not stay" >&2; exit 1; }
    at 153 22 # 2) Map to Map Setup
    field 423 122 GEODETIC
    at 423 150 # the output coordinate type: Latitude/Longitude
    xdotool key Down Return
    sleep 0.5
    at 277 22 # 3) Rectify
    field 237 53 "$w/ll.kss" Tab
    at 560 270 # Start Rectification (the middle of the button)
    colours=$(shown '^\*\*\* 1 : Algorithm Not Yet Saved \*\*\*$')
    echo "colours $colours"
    # The run's status window goes with the run, or its Close button puts it away.
    st=$(searched --onlyvisible --name '^Rectification$' | head -1 || true)
    if [[ -n $st ]]; then
        read -r sx sy <<<"$(origin "$st")"
        read -r sw sh <<<"$(size "$st")"
        xdotool mousemove $((sx + sw - 50)) $((sy + sh - 21)) click 1
    fi
    gone '^Rectification$' && echo "status closed"
    exit 0
fi
if [[ $part == proposal ]]; then
    at 40 188 # Map to map reprojection
    field 323 53 "$w/carried.kss"
    at 153 22 # 2) Map to Map Setup
    field 423 122 NUTM54
    at 277 22 # 3) Rectify
    # The page is up, with the name it proposes, once the wizard's title names it.
    window '^Geocoding Wizard - Step 3 of 3$' >/dev/null
    sleep 1
    at 560 270 # Start Rectification (the middle of the button, whose column moves with the length of the proposed name), with the name proposed
    colours=$(shown '^\*\*\* 1 : Algorithm Not Yet Saved \*\*\*$')
    echo "colours $colours"
    exit 0
fi
if [[ $part == steps ]]; then
    quiet() { # no notice shows after the step $1
        sleep 2
        [[ -z $(notices) ]] || { echo "a notice after $1" >&2; exit 1; }
    }
    at 40 188 # Map to map reprojection
    field 323 53 "$w/utm.kss"
    at 277 22 # 3) Rectify
    quiet "the Rectify page straight from the Start page"
    at 153 22 # 2) Map to Map Setup
    field 423 122 NUTM54
    at 27 178 # Optimize (speed), unticked
    quiet "Optimize unticked"
    at 277 22 # 3) Rectify
    quiet "the Rectify page after the output was set"
    echo "no notices"
    exit 0
fi
at 40 110 # Polynomial
field 323 53 "$w/scan.kss"
at 273 22 # 3) GCP Setup
at 484 53 # Keyboard entry
at 533 135 # Change...
cs=$(window '^Geocoding Wizard Output Coordinate Space$')
read -r cw _ <<<"$(size "$cs")"
echo "cspace width $cw"
read -r cx cy <<<"$(origin "$cs")"
for f in "18 WGS84" "47 NUTM55"; do
    read -r dy text <<<"$f"
    xdotool mousemove $((cx + 300)) $((cy + dy)) click 1 key ctrl+a
    xdotool type --delay 10 "$text"
done
xdotool mousemove $((cx + 300)) $((cy + 75)) click 1
sleep 0.5
xdotool key Down Return # Eastings/Northings
sleep 0.5
xdotool mousemove $((cx + 230)) $((cy + 130)) click 1 # OK
sleep 1
at 372 22 # 4) GCP Edit
for t in '^1 : UNCORRECTED GCP ZOOM$' '^\*\*\* 2 : UNCORRECTED GCP \*\*\*'; do
    echo "gcp window $(size "$(window "$t")")"
done
at 309 252 # Load...
chooser_name '^Load GCPs from text \(\.gcp\) file$' "$w/scan.gcp"
at 240 107 # the row of the third point
at 75 252  # Add
at 192 252 # Delete
at 427 252 # Save...
chooser_name '^Save GCPs to a text \(\.gcp\) file$' "$w/saved.gcp"
# The notice that the points were saved, answered.
xdotool key Return
sleep 0.5
at 460 22 # 5) Rectify
# A stale path in the output field: Ctrl+A selects it and the typed one replaces it.
field 237 53 "$w/stale.kss" Tab
field 237 53 "$w/poly.kss" Tab
at 560 270 # Start Rectification (the middle of the button)
colours=$(shown '^\*\*\* [0-9]* : Algorithm Not Yet Saved \*\*\*$')
echo "colours $colours"
SESSION

run() {
    bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1600x1200x24" \
        bash "$KESTRUM_SOURCE_DIR/tests/e2e/under_openbox.bash" bash \
        "$work/session.sh" "$prog" "$work" "$1" >"$work/$1.out" 2>"$work/$1.err" ||
        { err_report "$work/$1.err" 20; fail "$1: the session failed"; }
}

run maptomap
grep -q "^colours " "$work/maptomap.out" || fail "map to map: no result shown"
grep -qx "status closed" "$work/maptomap.out" || fail "map to map: the status window stays"
grep -q "CoordinateType	= LL" "$work/ll.kss" || fail "map to map: output not LL: $(cat "$work/ll.kss")"
grep -q 'Projection	= "GEODETIC"' "$work/ll.kss" || fail "map to map: typed projection lost"

mkdir "$work/stale"
run proposal
grep -q "^colours " "$work/proposal.out" || fail "proposed output: no result shown"
[[ -f $work/carried_rectified.kss && -z $(ls "$work/stale") ]] ||
    fail "the output was not proposed from the input: $(ls "$work" "$work/stale")"

run steps
grep -q "^no notices$" "$work/steps.out" || fail "map to map steps: $(cat "$work/steps.err")"

run gcp
out=$(cat "$work/gcp.out")
grep -q "^colours " <<<"$out" || fail "polynomial: no result shown: $out"
# A third of the 1600-pixel screen, less 8 (the overview keeps the image's shape in it).
[[ $(grep -c "^gcp window 525 " <<<"$out") == 2 ]] || fail "GCP windows: $out"
read -r _ _ cw <<<"$(grep '^cspace width' <<<"$out")"
((cw >= 440)) || fail "the coordinate space dialog is $cw pixels wide"
[[ -f $work/saved.gcp ]] || fail "Save... wrote nothing"
# The loaded points alone, in place of the empty one of the list they came into; the added row
# deleted again.
grep -q "^# Total number of GCPs: 6$" "$work/saved.gcp" || fail "saved: $(head -20 "$work/saved.gcp")"
/usr/bin/python3 - "$work" <<'PY' || fail "saved points"
import sys
w = sys.argv[1]
want = [l.split()[3:7] for l in open(f"{w}/scan.gcp")]
got = [l.split()[3:7] for l in open(f"{w}/saved.gcp") if l.startswith(" ") and "Yes" in l]
assert [[float(v) for v in p] for p in got] == [[float(v) for v in p] for p in want], (got, want)
PY
[[ -f $work/poly.kss && ! -e $work/stale.kss ]] || fail "the typed output name was not used"
grep -q 'Projection	= "NUTM55"' "$work/poly.kss" || fail "polynomial output: $(cat "$work/poly.kss")"
echo "PASS"
