#!/usr/bin/env bash
# File > Open refused and File > Exit with unsaved work, as a person meets them in the installed
# main program under Xvfb with openbox: menus by their letters, names typed into the chooser,
# notices found by title and their pictures compared with the pictures of notices that show the
# expected texts (drawn by the GUI glue probe on the same screen).
# - A dataset whose data file is missing opened into a window: the drawing's error names the
#   file the person chose, though the window's algorithm has no file of its own.
# - A header that does not parse, opened into that window: one notice, the header's own error,
#   the same picture as when it is opened into a fresh window; the window's own error is not
#   raised again. The chooser stays open for another name.
# - File > Exit after opens only asks the plain question; after Add to Current Surface it names
#   the window whose algorithm changed; after Save As the plain question again, and OK exits.
set -euo pipefail
prog="$KESTRUM_BIN/g_kestrum"
source "$(dirname "$0")/screen_session.bash"
screen_test gkopenexit

/usr/bin/python3 - "$work" <<'PY'
import sys
import numpy as np
w = sys.argv[1]
y, x = np.mgrid[0:64, 0:128]
((x + y) % 256).astype(np.uint8).tofile(f"{w}/ramp")
def header(name, data):
    return ('DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n'
            + (f'\tDataFile\t= "{data}"\n' if data else '') +
            '\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n'
            '\tCoordinateSpace Begin\n\t\tDatum\t= "WGS84"\n\t\tProjection\t= "NUTM55"\n'
            '\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n\tRasterInfo Begin\n'
            '\t\tCellType\t= Unsigned8BitInteger\n'
            '\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n\t\t\tYdimension\t= 10\n\t\tCellInfo End\n'
            '\t\tNrOfLines\t= 64\n\t\tNrOfCellsPerLine\t= 128\n\t\tRegistrationCoord Begin\n'
            '\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 6000000\n\t\tRegistrationCoord End\n'
            '\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n')
open(f"{w}/ramp.kss", "w").write(header("ramp", None))
open(f"{w}/ramp2.kss", "w").write(header("ramp2", "ramp"))
open(f"{w}/nodata.kss", "w").write(header("nodata", None))
open(f"{w}/bad.kss", "w").write("DatasetHeader Begin\n\tthis is not a header\n")
PY

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Under the X server: $1 the program, $2 the work folder. Prints what it saw.
set -euo pipefail
prog=$1 w=$2
source "$KESTRUM_SOURCE_DIR/tests/e2e/window_waits.bash"
screen() { xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$w/screen.png" || true; }
picture() { # $1 a window, $2 the picture file: its steady picture
    shot "$1" "$w/$2.ppm"
}
# The one notice that comes up, its picture taken once no other has come up for three seconds;
# then answered with the key $2.
only_notice() {
    local n
    n=$(new_notice "") || exit 1
    sleep 3
    echo "notices: $(notices | wc -l)"
    picture "$n" "$1"
    answer "$n" "$2"
}
exit_question() { # $1 the picture's name, $2 the answer's key
    local n
    xdotool windowactivate --sync "$main" 2>/dev/null || true
    menu alt+f
    xdotool key x
    n=$(new_notice "") || exit 1
    picture "$n" "$1"
    answer "$n" "$2"
}

start_main_window
choose alt+f o '^Open$' "$w/nodata.kss"
window '^\*\*\* 1 : ' >/dev/null
only_notice nodata Return
choose alt+f o '^Open$' "$w/bad.kss"
only_notice refused Return
open=$(window '^Open$')
echo "chooser after the refusal: $(xdotool getwindowname "$open")"
xdotool windowactivate --sync "$open" 2>/dev/null || true
xdotool key Escape
gone '^Open$'
# The same header opened into a fresh window.
from_menu alt+w n '^\*\*\* 2 : ' >/dev/null
choose alt+f o '^Open$' "$w/bad.kss"
only_notice fresh Return
open=$(window '^Open$')
xdotool windowactivate --sync "$open" 2>/dev/null || true
xdotool key Escape
gone '^Open$'

choose alt+f o '^Open$' "$w/ramp.kss"
gone '^Open$'
sleep 3
exit_question opened Escape
choose alt+f c '^Add into Current Surface' "$w/ramp2.kss"
gone '^Add into Current Surface'
sleep 3
exit_question changed Escape
choose alt+f a '^Save As\.\.\.$' "$w/two.alg"
window '^\*\*\* 2 : two\.alg \*\*\*$' >/dev/null
exit_question saved Return
for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { echo "the program did not exit" >&2; exit 1; }

notice_like warning "Algorithm open failed on \"$w/nodata.kss\": Cannot open file \"$w/nodata\"" \
    "$w/nodata_ref.ppm"
notice_like question 'Really exit from\nKestrum?' "$w/plain_ref.ppm"
notice_like question "This window holds an algorithm whose changes have not been saved; exiting will lose them:\n    2 : Algorithm Not Yet Saved\n\nReally exit from Kestrum?" \
    "$w/changed_ref.ppm"
echo "done"
SESSION

screen_session "$work/session.sh" "$prog" "$work"
out=$(cat "$work/out.txt")
grep -q '^done$' <<<"$out" || fail "the session did not finish: $out"
same() { cmp -s "$work/$1.ppm" "$work/$2.ppm"; }
# Every check is reported, not only the first that fails.
failed=
check() { "${@:2}" || { echo "FAIL: $1" >&2; failed=1; }; }
check "the drawing's error does not name the chosen file" same nodata nodata_ref
check "notices: $out" [ "$(grep -c '^notices: 1$' <<<"$out")" = 3 ]
check "the refused open showed another notice than the header's own error" same refused fresh
check "the chooser closed after the refusal" grep -qx 'chooser after the refusal: Open' <<<"$out"
check "File > Exit after opens asks more than the plain question" same opened plain_ref
check "File > Exit does not name the window with unsaved changes" same changed changed_ref
check "File > Exit after Save As still names the window" same saved plain_ref
[[ -z $failed ]] || exit 1
echo OK
