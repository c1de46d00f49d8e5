#!/usr/bin/env bash
# The geocoding wizard's rectification launch, through the main program's probe with a
# stand-in "ksswarp" in the test installation's KSMBIN that logs its arguments: the command
# line of each mode, success (the result opened through "Openany.ksb"), a failure after the last
# progress, an error text, Stop, a second start to a running job's output, the overwrite
# question, collinear control points, and a "ksswarp" that is only on PATH.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkgeol.XXXXXX")
trap 'chattr -i "$work/ro/imm.kss" 2>/dev/null; chmod u+w "$work/ro" 2>/dev/null
      [[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
installation=$KESTRUM
source "$KESTRUM_SOURCE_DIR/tests/e2e/geocode_tree.sh"
cd "$work"
export PYTHONPATH="$KESTRUM_SOURCE_DIR/tests/e2e"
: >r1.kwv
export FAKE_KSSWARP_LOG="$work/args.log" FAKE_KSSWARP_PIDFILE="$work/pid" FAKE_KSSWARP_HOLD=1.5

/usr/bin/python3 - "$work" <<'PY'
import math, sys
from geocode_data import dataset, warp_dataset
w = sys.argv[1]
dataset(w, "rot32", 32, 32, ("WGS84", "NUTM55", "EN"), (500000.0, 6000000.0), (1.0, 1.0), 55)
a = math.radians(20)
points = [(c, l, 500000 + 10 * (c * math.cos(a) + l * math.sin(a)),
           6000000 + 10 * (c * math.sin(a) - l * math.cos(a))) for c in (0, 50, 100) for l in (0, 40, 80)]
warp_dataset(w, "poly", 100, 80, "Polynomial", points, ("WGS84", "NUTM55", "EN"))
warp_dataset(w, "tri", 100, 80, "Triangulated", points, ("WGS84", "NUTM55", "EN"))
unset_extents = ("\t\t\tExtentsUsed\t= Custom\n\t\t\tExtents Begin\n"
                 "\t\t\t\tTopLeftCorner Begin\n\t\t\t\t\tEastings\t= 1.7976931348623157e308\n"
                 "\t\t\t\t\tNorthings\t= -1.7976931348623157e308\n\t\t\t\tTopLeftCorner End\n"
                 "\t\t\t\tBottomRightCorner Begin\n\t\t\t\t\tEastings\t= -1.7976931348623157e308\n"
                 "\t\t\t\t\tNorthings\t= 1.7976931348623157e308\n\t\t\t\tBottomRightCorner End\n"
                 "\t\t\tExtents End\n")
warp_dataset(w, "unset", 100, 80, "Polynomial", points, ("WGS84", "NUTM55", "EN"), extra=unset_extents)
line = [(c, c / 2, 500000 + 10 * c, 6000000 - 5 * c) for c in (0, 20, 40, 60)]
warp_dataset(w, "line", 100, 80, "Polynomial", line, ("WGS84", "NUTM55", "EN"))
PY
mkdir ro && cp rot32 ro/imm && cp rot32.kss ro/imm.kss
# An input header that may be written but cannot be replaced: in a folder where no file can be
# made beside it, and for root, whom no mode stops, immutable.
chmod a-w ro
if [[ $(id -u) == 0 ]]; then
    chattr +i ro/imm.kss || fail "chattr +i ro/imm.kss failed: root cannot make the test's read-only header"
fi

input() { # chooses an input
    echo "press geocode_input_file"
    echo "chooser-ok $work/$1"
}
output() { # names the output on the Rectify page
    echo "press geocode_rectify_output_file"
    echo "chooser-ok $work/$1"
    echo geo-focus
}
start() {
    echo "press geocode_rectify_start"
}
{
    echo "cb geocode_tool_cb"
    # Rotation by 12.5 degrees to a compressed output: success.
    input rot32.kss
    echo "press geocode_mode_rotate"
    echo "tab 2"
    echo "field geocode_rotate_angle 12.5"
    echo "tab 3"
    output r1.kwv
    echo "geo-env FAKE_KSSWARP_PROGRESS 10,50,100"
    start
    echo "answer yes"
    echo "wait-rectify 60"
    # The same output again: it exists, No starts nothing.
    start
    echo "answer no"
    echo "wait-rectify 5"
    # Polynomial: 100 percent, then exit status 2.
    input poly.kss
    echo "tab 5"
    output p.tif
    echo "geo-env FAKE_KSSWARP_EXIT 2"
    echo "geo-env FAKE_KSSWARP_HOLD 2"
    start
    echo "wait-rectify 60"
    # An error text and exit status 1.
    echo "geo-env FAKE_KSSWARP_PROGRESS 10"
    echo "geo-env FAKE_KSSWARP_ERROR boom"
    echo "geo-env FAKE_KSSWARP_EXIT 1"
    output p2.tif
    start
    echo "wait-rectify 60"
    # Triangulation with the background: Stop, and a second start to the running job's output.
    echo "geo-env FAKE_KSSWARP_ERROR"
    echo "geo-env FAKE_KSSWARP_EXIT"
    echo "geo-env FAKE_KSSWARP_HOLD 30"
    input tri.kss
    echo "tab 2"
    echo "press geocode_triang_check"
    echo "tab 5"
    output t.tif
    start
    start
    echo geo-state
    echo "progress-stop"
    echo "wait-rectify 60"
    # Extents that were never determined.
    input unset.kss
    echo "tab 5"
    output u.tif
    start
    echo "wait-rectify 2"
    # A launch that ends before the command line (its header cannot be written) leaves no
    # confirmation behind: the next start to the existing output asks again.
    input ro/imm.kss
    echo "press geocode_mode_rotate"
    echo "tab 3"
    output r1.kwv
    start
    echo "answer yes"
    start
    echo "answer no"
    input rot32.kss
    echo "press geocode_mode_rotate"
    echo "tab 3"
    # A long error text is shown whole; the kill watcher's call leaves the job to its channel.
    echo "geo-env FAKE_KSSWARP_ERROR $(printf 'e%.0s' {1..1500})"
    echo "geo-env FAKE_KSSWARP_EXIT 1"
    echo "geo-env FAKE_KSSWARP_HOLD 3"
    output long.tif
    start
    echo "kill-watcher"
    echo "wait-rectify 60"
    echo "geo-env FAKE_KSSWARP_ERROR"
    echo "geo-env FAKE_KSSWARP_EXIT"
    # Collinear control points.
    input line.kss
    echo "tab 5"
    output l.tif
    start
    echo "wait-rectify 2"
    echo "press cancel"
    echo geo-state
} | "$probe" >out.txt 2>err.txt || fail "probe: $(err_report err.txt)"

# A "ksswarp" on PATH only.
rm -rf "$work/tree"
export KESTRUM=$installation
NO_KSSWARP=1 source "$KESTRUM_SOURCE_DIR/tests/e2e/geocode_tree.sh"
: >path.log
{
    echo "cb geocode_tool_cb"
    input rot32.kss
    echo "press geocode_mode_rotate"
    echo "tab 3"
    output r9.kwv
    start
    echo "wait-rectify 5"
} | FAKE_KSSWARP_LOG="$work/path.log" PATH="$KESTRUM_TEST_BIN/fake_ksswarp_bin:$PATH" \
    "$probe" >path.txt 2>path_err.txt || fail "probe: $(err_report path_err.txt)"

/usr/bin/python3 - "$work" <<'PY'
import os, sys
from checks import check, finish, step_blocks
w = sys.argv[1]
lines = open(w + "/out.txt").read().splitlines()
runs = [l.split("\0")[:-1] for l in open(w + "/args.log", "rb").read().decode().split("\n") if l]
check(len(runs) == 5, "five programs started: %d" % len(runs))
check(runs[0] == ["-X", "dummyport", "-v", "-trot", "-r12.500000", "-qCompRatio=20",
                  w + "/rot32.kss", w + "/r1.kwv"], "rotation command line: %s" % runs[0])
check(runs[1][:4] == ["-X", "dummyport", "-v", "-tpoly"] and runs[1][4] == "-o1" and
      runs[1][5] == "-qTiffCompression=none" and runs[1][6:] == [w + "/poly.kss", w + "/p.tif"],
      "polynomial command line: %s" % runs[1])
check(runs[3][:5] == ["-X", "dummyport", "-v", "-ttri", "-b"] and
      runs[3][-2:] == [w + "/tri.kss", w + "/t.tif"], "triangulation command line: %s" % runs[3])
waits = step_blocks(lines, "wait-rectify")
check("notice: Rectification finished successfully." in waits[0], "success: %s" % waits[0])
check(any(l == "batch: Openany.ksb %s/r1.kwv TRUE" % w for l in lines),
      "the result is opened through Openany.ksb")
starts = step_blocks(lines, "press")
asked = [b for b in step_blocks(lines, "answer")]
check(any("notice: Output dataset already exists. Do you wish to overwrite?" in b
          for b in starts), "an existing output asks")
check(waits[1] == ["rectify-jobs: 0"], "No starts nothing: %s" % waits[1])
check("notice: Rectification terminated abnormally." in waits[2],
      "100 percent then status 2 is a failure: %s" % waits[2])
check("notice: The Geocoding Wizard encountered an error rectifying file %s/poly.kss:\\n\\nboom" % w
      in waits[3], "the error text: %s" % waits[3])
refused = "notice: There is another rectification process running that is writing to this " \
          "file. Please supply another output dataset."
check(any(refused in b for b in starts), "a second start to a running output is refused")
check("rectify-jobs: 1" in step_blocks(lines, "geo-state")[0], "one job runs")
check("notice: Rectification stopped by user." in waits[4], "stopped: %s" % waits[4])
pid = int(open(w + "/pid").read())
try:
    os.kill(pid, 0)
    alive = True
except ProcessLookupError:
    alive = False
check(not alive, "the stopped program has ended")
unset_notice = ("notice: There was an error determining the output extents of the rectification. "
                "This is possibly due to bad control points (high rms errors) or bad exterior "
                "orientation parameters.\\n\\nPlease correct these values before continuing.")
check(any(unset_notice in b for b in starts), "undetermined extents are refused")
check(all(r[-1] != w + "/u.tif" for r in runs), "nothing started for them")
answers = step_blocks(lines, "answer")
check(any(l.startswith("notice: Error writing dataset header %s/ro/imm.kss to disk." % w) for b in answers
          for l in b), "the header cannot be written: %s" % answers)
asks = [b for b in starts if "notice: Output dataset already exists. Do you wish to overwrite?" in b]
check(len(asks) == 4, "every start to an existing output asks: %d" % len(asks))
long_text = "notice: The Geocoding Wizard encountered an error rectifying file %s/rot32.kss:\\n\\n%s" % (w, "e" * 1500)
check(long_text in waits[6], "the long error text whole")
check("rectify-jobs: 1" in step_blocks(lines, "kill-watcher")[0], "the watcher frees no job")
pid = int(open(w + "/pid").read())
check(any("collinear" in l for b in starts for l in b), "collinear control points refused")
check("rectify-jobs: 0" in waits[7] and len(runs) == 5, "nothing started for them: %d" % len(runs))
final = step_blocks(lines, "geo-state")[-1]
check("geo-gcp: dshdr null warp null fiducials null" in final, "closing clears the editor's links: %s" % final)
path = open(w + "/path.txt").read()
check("notice: g_vcomm_forkexecvp: " in path, "no ksswarp in KSMBIN: %s" %
      [l for l in path.splitlines() if l.startswith("notice")])
check(open(w + "/path.log").read() == "", "the ksswarp on PATH never ran")
finish()
PY
