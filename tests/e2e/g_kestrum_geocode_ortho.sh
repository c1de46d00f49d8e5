#!/usr/bin/env bash
# The geocoding wizard's orthorectification pages through the main program's probe: the Ortho
# Setup page (the installation's camera, an average height typed after choosing that mode, a DEM
# band, height units and the page's refusals), the Fiducial Point Edit page (its count of marks
# and the fiducial list's residuals against numpy's least-squares affine fit) and the Exterior
# Orientation Setup page up to the rectification program's command line.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkortho.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry" TZ=UTC
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
camera=$KESTRUM/cameras_and_sensors/generic_metric_23cm.cam
source "$KESTRUM_SOURCE_DIR/tests/e2e/geocode_tree.sh"
cd "$work"
export PYTHONPATH="$KESTRUM_SOURCE_DIR/tests/e2e"
export FAKE_KSSWARP_LOG="$work/args.log" FAKE_KSSWARP_PIDFILE="$work/pid" FAKE_KSSWARP_HOLD=0 FAKE_KSSWARP_PROGRESS=100

/usr/bin/python3 - "$work" "$camera" <<'PY'
import re, sys
from geocode_data import dataset
w, camera = sys.argv[1], sys.argv[2]
dataset(w, "scan", 64, 64)
dataset(w, "plain", 8, 8)
dataset(w, "dem3", 16, 16)
text = open(w + "/dem3.kss").read().replace("NrOfBands\t= 1", "NrOfBands\t= 3")
open(w + "/dem3.kss", "w").write(text)
# Scans whose camera has marks on at cells made from their offsets through an affine map with
# noise: two, three and four corner marks on.
offsets = {"TopLeft": (-106, 106), "TopRight": (106, 106), "BottomLeft": (-106, -106),
           "BottomRight": (106, -106)}
noise = {"TopLeft": (0.4, -0.3), "TopRight": (-0.2, 0.5), "BottomLeft": (0.3, 0.25),
         "BottomRight": (-0.45, -0.1)}
def cell(name):
    x, y = offsets[name]
    return (32 + 0.28 * x + 0.01 * y + noise[name][0], 32 + 0.005 * x - 0.28 * y + noise[name][1])
with open(w + "/cells.txt", "w") as f:
    for n in offsets:
        f.write("%s %r %r %r %r\n" % ((n,) + offsets[n] + cell(n)))
sensor = re.search(r"\t\tSensorInfo Begin.*\t\tSensorInfo End\n", open(camera).read(), re.S).group(0)
for name, on in (("marks2", 2), ("marks3", 3), ("marks4", 4)):
    s = sensor
    for k, n in enumerate(offsets):
        x, y = cell(n)
        s = s.replace("\t\t\t\tFiducialPoint%s Begin\n\t\t\t\t\tIsOn\t\t= No\n" % n,
                      "\t\t\t\tFiducialPoint%s Begin\n\t\t\t\t\tIsOn\t\t= %s\n"
                      "\t\t\t\t\tCellX\t\t= %r\n\t\t\t\t\tCellY\t\t= %r\n"
                      % (n, "Yes" if k < on else "No", x, y))
    path = dataset(w, name, 64, 64)
    text = open(path).read().replace("\tRasterInfo End", s + "\tRasterInfo End")
    text = text.replace("\tByteOrder\t= LSBFirst\n", '\tByteOrder\t= LSBFirst\n\tSensorName\t= "%s"\n' % camera)
    open(path, "w").write(text)
# The four marks with a given orientation whose space is not yet set, and in a space whose
# projection is RAW.
def given(datum, projection, kind):
    return ("\t\tWarpControl Begin\n\t\t\tWarpType\t= OrthoAdvanced\n\t\t\tGivenOrthoInfo Begin\n"
            "\t\t\t\tCoordinateSpace Begin\n\t\t\t\t\tDatum\t= \"%s\"\n\t\t\t\t\tProjection\t= \"%s\"\n"
            "%s\t\t\t\tCoordinateSpace End\n\t\t\tGivenOrthoInfo End\n\t\tWarpControl End\n\tRasterInfo End"
            % (datum, projection, "\t\t\t\t\tCoordinateType\t= %s\n" % kind if kind else ""))
text = open(w + "/marks4.kss").read()
open(w + "/ortho5.kss", "w").write(text)
# Three control points for orthorectification from control points: at the heights of the
# ground, and all at 2**100 m, where the camera's first height (their height plus f / scale)
# rounds to their own, so that the collinearity equations cannot be formed.
def points(name, heights):
    with open("%s/%s.gcp" % (w, name), "w") as f:
        for i, ((c, l, e, n), z) in enumerate(zip([(10, 12, 499900.0, 4000100.0),
                                                   (50, 14, 500100.0, 4000090.0),
                                                   (30, 52, 500000.0, 3999900.0)], heights)):
            f.write('"P%d" Yes No %r %r %r %r %r\n' % (i + 1, c, l, e, n, z))
points("unsolvable", [2.0 ** 100] * 3)
points("solvable", [0.0, 10.0, 20.0])
open(w + "/rawspace.kss", "w").write(text.replace("\tRasterInfo End", given("WGS84", "RAW", "EN")))
open(w + "/marks4.kss", "w").write(text.replace("\tRasterInfo End", given("", "", "None")))
PY
ln -s marks4 rawspace
# A camera file that no longer exists, with and without the header's copy of the camera, and
# height units a little under a foot and of a foot.
/usr/bin/python3 - "$work" <<'PY'
import re, sys
w = sys.argv[1]
marks = open(w + "/marks4.kss").read()
sensor = re.search(r"\t\tSensorInfo Begin.*\t\tSensorInfo End\n", marks, re.S).group(0)
named = re.sub(r'SensorName\t= "[^"]*"', 'SensorName\t= "%s/missing.cam"' % w, marks)
open(w + "/cached.kss", "w").write(named)
open(w + "/named.kss", "w").write(named.replace(sensor, ""))
for name, factor in (("units1", "0.3047"), ("units2", "0.3048")):
    open(w + "/%s.kss" % name, "w").write(marks.replace("\t\t\tWarpType\t= OrthoAdvanced\n",
        "\t\t\tWarpType\t= OrthoAdvanced\n\t\t\tDemMeterFactor\t= %s\n" % factor))
PY
for n in cached named units1 units2 ortho5; do ln -s marks4 $n; done

input() {
    echo "press geocode_input_file"
    echo "chooser-ok $work/$1"
}
{
    echo "cb geocode_tool_cb"
    input scan.kss
    echo "press geocode_mode_otho_advanced"
    echo "# no dem"
    echo "tab 3"
    echo "# dem3"
    echo "press geocode_ortho_dem_file"
    echo "chooser-ok $work/dem3.kss"
    echo "geo-menu geocode_dem_band 2"
    echo "geo-menu geocode_dem_units 1"
    echo "tab 3"
    echo "geo-state"
    echo "# no camera dem"
    echo "tab 2"
    echo "geo-state"
    echo "tab 3"
    echo "geo-state"
    echo "# plain camera"
    echo "press geocode_dem_cam_file"
    echo "chooser-ok $work/plain.kss"
    echo "# average"
    echo "press geocode_ortho_setup_use_height"
    echo "geo-focus"
    echo "field geocode_ortho_dem_height 75"
    echo "press geocode_dem_cam_file"
    echo "chooser-ok $camera"
    echo "geo-menu geocode_dem_units 0"
    echo "tab 3"
    echo "geo-state"
    echo "# no marks"
    echo "tab 4"
    echo "press cancel"
    for n in 2 3 4; do
        echo "cb geocode_tool_cb"
        input marks$n.kss
        echo "press geocode_mode_otho_advanced"
        echo "press geocode_ortho_setup_use_height"
        echo "tab 3"
        echo "# marks $n"
        echo "fp-rows"
        echo "tab 4"
        echo "geo-state"
        [[ $n == 4 ]] || echo "press cancel"
    done
    echo "# exterior"
    echo "geo-focus"
    echo "tab 5"
    echo "# scale 0"
    echo "field geocode_extorient_expX 500000"
    echo "tab 5"
    echo "# exterior values"
    for kv in "omega 0" "phi 0" "kappa 0" "expX 500000" "expY 4000000" "expZ 1600" "scale 0.0001"; do
        echo "field geocode_extorient_$kv"
    done
    echo "tab 5"
    echo "geo-state"
    echo "press geocode_rectify_output_file"
    echo "chooser-ok $work/ortho.kss"
    echo "geo-focus"
    echo "press geocode_rectify_start"
    echo "wait-rectify 60"
    echo "press cancel"
    echo "# raw space"
    echo "cb geocode_tool_cb"
    input rawspace.kss
    echo "press geocode_mode_otho_advanced"
    echo "press geocode_ortho_setup_use_height"
    echo "tab 4"
    echo "show geocode_extorient_datum_text"
    echo "show geocode_extorient_proj_text"
    echo "geo-focus"
    echo "field geocode_extorient_scale 0.0001"
    echo "tab 5"
    for kv in "expX 500000" "expY 4000000" "expZ 1600"; do echo "field geocode_extorient_$kv"; done
    echo "# change space"
    echo "press geocode_extorient_change_cspace"
    echo "show geocode_cspace_datum_text"
    echo "show geocode_cspace_proj_text"
    echo "press geocode_cspace_datum"
    echo "list-pick NAD27"
    echo "press geocode_cspace_proj"
    echo "list-pick NUTM11"
    echo "press geocode_cspace_ok"
    echo "show geocode_extorient_datum_text"
    echo "show geocode_extorient_proj_text"
    echo "show geocode_extorient_cspace"
    echo "tab 5"
    echo "geo-state"
} | "$probe" >out.txt 2>err.txt || fail "probe: $(err_report err.txt)"
{
    for n in cached named units1 units2; do
        echo "cb geocode_tool_cb"
        input $n.kss
        echo "press geocode_mode_otho_advanced"
        echo "press geocode_ortho_setup_use_height"
        echo "# $n"
        echo "tab 2"
        echo "show geocode_dem_units"
        echo "tab 3"
        echo "press cancel"
    done
    echo "# wizard button"
    echo "cb geocode_tool_cb"
    input scan.kss
    echo "press geocode_mode_otho_advanced"
    echo "tab 2"
    echo "press geocode_dem_cam_file_wiz"
    echo "show cam_focal_length"
} | "$probe" >>out.txt 2>>err.txt || fail "probe: $(err_report err.txt)"
# From control points: the Fiducial Point Edit page with the scan's windows, a pick in one,
# then the GCP Edit page with points that cannot be solved and with points that can.
{
    echo "cb geocode_tool_cb"
    input ortho5.kss
    echo "press geocode_mode_ortho"
    echo "press geocode_ortho_setup_use_height"
    echo "tab 3"
    echo "idle"
    echo "# fiducial windows"
    for t in "UNCORRECTED GCP ZOOM" "UNCORRECTED GCP" "CORRECTED GCP ZOOM"; do echo "window-state $t"; done
    echo "fp-rows"
    echo "cell-select fp_list 5 0"
    echo "pointer-in UNCORRECTED GCP ZOOM 30 40 1"
    echo "idle"
    echo "# fiducial pick"
    echo "fp-rows"
    echo "tab 4"
    echo "tab 5"
    echo "gcp-read $work/unsolvable.gcp"
    echo "# unsolvable"
    echo "tab 6"
    echo "geo-state"
    echo "gcp-read $work/solvable.gcp"
    echo "# solvable"
    echo "tab 6"
    echo "geo-state"
    echo "press cancel"
} | "$probe" >>out.txt 2>>err.txt || fail "probe: $(err_report err.txt)"

/usr/bin/python3 - "$work" "$camera" <<'PY'
import sys
import numpy as np
from checks import check, finish
w, camera = sys.argv[1], sys.argv[2]
blocks, name = {}, "start"
for line in open(w + "/out.txt").read().splitlines():
    if line.startswith("step: # "):
        name = line[8:]
        blocks.setdefault(name, [])
    else:
        blocks.setdefault(name, []).append(line)
def notices(block):
    return [l[8:] for l in blocks[block] if l.startswith("notice: ")]
def values(block, tag):
    return [l[len(tag) + 2:] for l in blocks[block] if l.startswith(tag + ": ")]
check(notices("no dem") == ["You must enter a valid DEM file before continuing to the next step."],
      "no DEM: %s" % notices("no dem"))
no_camera = ["You must enter a valid camera file before continuing to the next step."]
check(notices("dem3") == no_camera, "no camera: %s" % notices("dem3"))
check(values("dem3", "dem") == ["0 0 3 0.30480000000000002"], "band 3 and feet: %s" % values("dem3", "dem"))
check(values("no camera dem", "dem")[-1] == "0 0 3 0.30480000000000002",
      "band 3 kept after leaving and entering the page: %s" % values("no camera dem", "dem"))
check(notices("plain camera") == ["The file %s/plain.kss\\n contains no camera information." % w],
      "a dataset without a camera: %s" % notices("plain camera"))
check(notices("average") == [] and values("average", "dem") == ["1 75 3 1"],
      "the typed average height passes: %s %s" % (notices("average"), values("average", "dem")))
check(values("average", "camera") == [camera], "the camera: %s" % values("average", "camera"))
check(notices("no marks") == ["You must define at least three fiducial points before continuing."],
      "no marks: %s" % notices("no marks"))
check(notices("marks 2") == ["You must define at least three fiducial points before continuing."],
      "two marks: %s" % notices("marks 2"))
check(notices("marks 3") == [], "three marks pass: %s" % notices("marks 3"))
rows = [r.split("|") for r in values("marks 4", "fp-row")]
check(rows[0] == ["Name", "On", "Edit", "Undo", "Cell X", "Cell Y", "RMS"] and len(rows) == 9,
      "the fiducial list: %s" % rows)
marks = [l.split() for l in open(w + "/cells.txt")]
a = np.array([[float(m[1]), float(m[2]), 1.0] for m in marks])
cells = np.array([[float(m[3]), float(m[4])] for m in marks])
coef = np.linalg.lstsq(a, cells, rcond=None)[0]
residuals = np.hypot(*(a @ coef - cells).T)
names = ["Top Left", "Top Right", "Bottom Left", "Bottom Right"]
check([r[0] for r in rows[1:5]] == names and [r[1] for r in rows[1:5]] == ["On"] * 4 and
      [r[4:6] for r in rows[1:5]] == [["%.2f" % c for c in cells[i]] for i in range(4)],
      "the marks' rows: %s" % rows[1:5])
check([r[6] for r in rows[1:5]] == ["%.2f" % r for r in residuals],
      "residuals %s against numpy %s" % ([r[6] for r in rows[1:5]], residuals))
check(all(r[1] == "Off" and r[4] == "" and r[6] == "" for r in rows[5:]), "the unmarked slots: %s" % rows[5:])
check(notices("exterior") == ["You have not correctly defined the exterior orientation parameters.\\n"
                              "Please try again."], "all zero: %s" % notices("exterior"))
check(notices("scale 0") == ["The scale value is equal to 0.0 and is not valid. The scale value should "
                             "be expressed as a decimal value greater than 0.0"], "scale 0: %s" % notices("scale 0"))
check(notices("exterior values") == ["Rectification finished successfully."],
      "valid values pass and the rectification runs: %s" % notices("exterior values"))
check(values("exterior values", "orientation") == ["0 0 0 0.0001 500000 4000000 1600"],
      "the values stored: %s" % values("exterior values", "orientation"))
check(values("exterior values", "geo-out-space") == ["NAD27 NUTM11 2 natural 0"],
      "the default space: %s" % values("exterior values", "geo-out-space"))
runs = [l.split("\0")[:-1] for l in open(w + "/args.log", "rb").read().decode().split("\n") if l]
check(len(runs) == 1 and "-torthoadvanced" in runs[0] and runs[0][-2:] == [w + "/marks4.kss", w + "/ortho.kss"],
      "the rectification program's command line: %s" % runs)
check(values("raw space", "show") == ["geocode_extorient_datum_text = WGS84", "geocode_extorient_proj_text = RAW"],
      "the given space shown: %s" % values("raw space", "show"))
missing = w + "/missing.cam"
check(notices("cached") == ["The Geocoding Wizard could not find the camera file: \\n%s\\n or it was not a "
                            "valid camera file.\\n\\nThe Geocoding Wizard will continue with the cached "
                            "information for the camera, or you may go back to Step 2 and select another "
                            "camera file or use the Camera Wizard to create a new one." % missing],
      "a missing camera file with the header's copy passes: %s" % notices("cached"))
check(notices("named") == no_camera, "a camera file name without the camera: %s" % notices("named"))
check(values("units1", "show") == ["geocode_dem_units = 0"] and values("units2", "show") == ["geocode_dem_units = 1"],
      "0.3047 shows metres, 0.3048 feet: %s %s" % (values("units1", "show"), values("units2", "show")))
check(values("wizard button", "show") == ["cam_focal_length = 153.00000"],
      "the Camera Wizard button opens the wizard: %s" % values("wizard button", "show"))
check(notices("raw space") == ["You must define a valid output coordinate space before continuing."],
      "a RAW projection: %s" % notices("raw space"))
check(values("change space", "show") == ["geocode_cspace_datum_text = WGS84", "geocode_cspace_proj_text = RAW",
                                         "geocode_extorient_datum_text = NAD27",
                                         "geocode_extorient_proj_text = NUTM11",
                                         "geocode_extorient_cspace = Eastings/Northings"],
      "the change button edits the given orientation's space: %s" % values("change space", "show"))
check(notices("change space") == [] and values("change space", "geo-out-space") == ["NAD27 NUTM11 2 natural 0"]
      and [l for l in values("change space", "geo-tab") if l.endswith(" current")] == ["5) Rectify current"],
      "and the page then passes: %s %s" % (notices("change space"), values("change space", "geo-out-space")))
def window(block, title):
    found = [l[8:].split("|") for l in values(block, "window") if l.startswith(title + "|")]
    return {k: list(map(float, v.split())) for k, v in (f.split(" ", 1) for f in found[0][1:])} if found else None
zoom = window("fiducial windows", "UNCORRECTED GCP ZOOM")
check(zoom is not None and window("fiducial windows", "UNCORRECTED GCP") is not None and
      values("fiducial windows", "window")[2] == "none",
      "the Fiducial Point Edit page opens the UNCORRECTED windows only: %s" % values("fiducial windows", "window"))
check(zoom is not None and zoom["marks"] == [1], "with the marks placed: %s" % zoom)
before = [r.split("|") for r in values("fiducial windows", "fp-row")]
after = [r.split("|") for r in values("fiducial pick", "fp-row")]
if zoom:
    tl, br, size = zoom["tl"], zoom["br"], zoom["size"]
    one = abs(br[0] - tl[0]) / size[0]
    px, py = tl[0] + 30 * (br[0] - tl[0]) / size[0], tl[1] + 40 * (br[1] - tl[1]) / size[1]
    check(len(after) == 9 and before[5][4:6] == ["", ""] and
          abs(float(after[5][4]) - px) <= one and abs(float(after[5][5]) - py) <= one and
          after[5][0] == before[5][0] and [r[:6] for r in after[:5] + after[6:]] ==
          [r[:6] for r in before[:5] + before[6:]],
          "a click in the zoom window sets the current mark's cell (%.2f %.2f): %s -> %s"
          % (px, py, before[5], after[5]))
cannot = ["The ground control points you have defined, are not accurate enough to calculate a "
          "solution for ortho rectification.\\n\\n You must define at least 3 accurate GCPs before "
          "continuing."]
check(notices("unsolvable") == cannot, "points that cannot be solved: %s" % notices("unsolvable"))
current = lambda block: [l[:-8] for l in values(block, "geo-tab") if l.endswith(" current")]
check(current("unsolvable") == ["5) GCP Edit"], "stay on the GCP Edit page: %s" % current("unsolvable"))
check(cannot[0] not in notices("solvable") and current("solvable") == ["6) Rectify"],
      "points that can be solved pass: %s %s" % (notices("solvable"), current("solvable")))
finish()
PY
