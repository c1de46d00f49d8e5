#!/usr/bin/env bash
# The camera details wizard through the main program's probe: a new camera from a calibration
# report written with Finish (the file judged by python3's calendar and the header's own texts),
# the checks of each page, the day spinner of February, the overwrite question, editing the file
# again, and Finish taking the date page 2 shows.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkcam.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry" TZ=UTC
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"
export PYTHONPATH="$KESTRUM_SOURCE_DIR/tests/e2e"
run() { # the steps on standard input, the output appended to out.txt
    "$probe" >>out.txt 2>>err.txt || fail "probe: $(err_report err.txt)"
}
offsets="tl_x -106.0 tl_y 106.5 tr_x 106.25 tr_y 105.75 bl_x -105.5 bl_y -106.125 br_x 106.0 br_y -106.0
ml_x -113.0 ml_y 0.5 mr_x 113.0 mr_y -0.25 mt_x 0.125 mt_y 113.0 mb_x -0.375 mb_y -113.0"
{
    echo "cb camera_wizard_cb"
    echo "# defaults"
    for i in cam_focal_length cam_pp_xoffset cam_pp_yoffset cam_manufacturer cam_day cam_month cam_year; do
        echo "show $i"
    done
    echo "# edit without a file"
    echo "press cam_edit_existing"
    echo "show cam_save_file_text"
    echo "press cam_next"
    echo "# create"
    echo "press cam_create_new"
    echo "press cam_next"
    echo "field cam_manufacturer Wild Heerbrugg"
    echo "field cam_model RC10"
    echo "field cam_serial_no 4046"
    echo "# february"
    echo "pick cam_month 2"
    echo "pick cam_year 2000"
    echo "pick cam_day 31"
    echo "show cam_day"
    echo "pick cam_year 1999"
    echo "show cam_day"
    echo "pick cam_day 31"
    echo "show cam_day"
    echo "# 1965"
    echo "pick cam_day 12"
    echo "pick cam_month 5"
    echo "pick cam_year 1965"
    echo "press cam_next"
    echo "# 2040"
    echo "pick cam_year 2040"
    echo "press cam_next"
    echo "# 2038-01-20"
    echo "pick cam_year 2038"
    echo "pick cam_month 1"
    echo "pick cam_day 20"
    echo "press cam_next"
    echo "# 2038-01-19"
    echo "pick cam_day 19"
    echo "press cam_next"
    echo "press cam_back"
    echo "# 1998"
    echo "pick cam_day 12"
    echo "pick cam_month 5"
    echo "pick cam_year 1998"
    echo "press cam_next"
    echo "# focal"
    for f in 0 -10 0.001; do
        echo "field cam_focal_length $f"
        echo "press cam_next"
        echo "# after $f"
        [[ $f == 0.001 ]] && echo "press cam_back"
    done
    echo "field cam_focal_length letters"
    echo "show cam_focal_length"
    echo "field cam_focal_length 152.8"
    echo "press cam_next"
    echo "press cam_8_fiducials"
    echo "press cam_next"
    echo "# incomplete"
    echo "press cam_next"
    echo "field tl_x -106.0"
    echo "# y missing"
    echo "press cam_next"
    echo "# offsets"
    echo "$offsets" | tr ' ' '\n' | paste - - | while read -r name value; do
        [[ $name == tl_x ]] && value=5000.0001
        echo "field $name $value"
    done
    echo "press cam_next"
    echo "# 5000"
    echo "field tl_x 5000"
    echo "press cam_next"
    echo "show cam_finish"
    echo "show cam_save_file_text"
    echo "press cam_back"
    echo "field tl_x -106.0"
    echo "press cam_next"
    echo "press cam_save_file_chsr"
    echo "chooser-ok $work/rc10.cam"
    echo "# finish"
    echo "show cam_finish"
    echo "press cam_finish"
} | run
cp rc10.cam first.cam
{
    echo "cb camera_wizard_cb"
    echo "press cam_edit_existing"
    echo "press cam_file_chsr"
    echo "chooser-ok $work/rc10.cam"
    echo "# edited"
    for i in cam_manufacturer cam_model cam_serial_no cam_day cam_month cam_year cam_focal_length; do
        echo "show $i"
    done
    echo "$offsets" | tr ' ' '\n' | paste - - | while read -r name value; do echo "show $name"; done
    echo "# year on page 2"
    for i in 1 2 3 4 5; do echo "press cam_next"; done
    for i in 1 2 3 4; do echo "press cam_back"; done
    echo "pick cam_year 2001"
    echo "press cam_finish"
    echo "answer no"
} | run
cp rc10.cam kept.cam
{
    echo "cb camera_wizard_cb"
    echo "press cam_edit_existing"
    echo "press cam_file_chsr"
    echo "chooser-ok $work/rc10.cam"
    for i in 1 2 3 4 5; do echo "press cam_next"; done
    for i in 1 2 3 4; do echo "press cam_back"; done
    echo "pick cam_year 2001"
    echo "field ml_x letters"
    echo "# kept"
    echo "press cam_finish"
    echo "answer yes"
} | run
cp rc10.cam second.cam
{
    echo "# year 2040 on page 2"
    echo "cb camera_wizard_cb"
    echo "press cam_edit_existing"
    echo "press cam_file_chsr"
    echo "chooser-ok $work/rc10.cam"
    for i in 1 2 3 4 5; do echo "press cam_next"; done
    for i in 1 2 3 4; do echo "press cam_back"; done
    echo "pick cam_year 2040"
    echo "press cam_finish"
    echo "# end"
} | run
# A camera of the four middle marks only: loading it shows the middle rows alone, opening the
# wizard again the corner rows.
/usr/bin/python3 - first.cam middle.cam <<'PY'
import re, sys
text = open(sys.argv[1]).read()
text = re.sub(r"\t*FiducialPoint(TopLeft|TopRight|BottomLeft|BottomRight) Begin.*?FiducialPoint\1 End\n", "",
              text, flags=re.S)
open(sys.argv[2], "w").write(text)
PY
{
    echo "cb camera_wizard_cb"
    echo "press cam_edit_existing"
    echo "press cam_file_chsr"
    echo "chooser-ok $work/middle.cam"
    echo "# middles"
    for i in tl_x ml_x mt_y cam_save_file_text; do echo "show $i"; done
    for i in 1 2 3 4; do echo "press cam_next"; done
    echo "press cam_8_fiducials"
    echo "# all 8 of a middle camera"
    echo "press cam_next"
    echo "press cam_cancel"
    echo "cb camera_wizard_cb"
    echo "# reopened"
    for i in tl_x ml_x; do echo "show $i"; done
} | run
# A calibration date with a time of day keeps it when only the date is changed.
sed 's/CalibrationDate\t= .*/CalibrationDate\t= Mon Jan  5 13:45:10 GMT 1970/' first.cam >tod.cam
{
    echo "cb camera_wizard_cb"
    echo "press cam_edit_existing"
    echo "press cam_file_chsr"
    echo "chooser-ok $work/tod.cam"
    echo "press cam_next"
    echo "pick cam_day 12"
    echo "pick cam_month 5"
    echo "pick cam_year 1998"
    for i in 1 2 3 4; do echo "press cam_next"; done
    echo "press cam_finish"
    echo "answer yes"
} | run

/usr/bin/python3 - "$work" "$KESTRUM" <<'PY'
import calendar, re, sys, time
from checks import check, finish
w = sys.argv[1]
blocks, name = {}, "start"
for line in open(w + "/out.txt").read().splitlines():
    if line.startswith("step: # "):
        name = line[8:]
        blocks.setdefault(name, [])
    else:
        blocks.setdefault(name, []).append(line)
def shown(block):
    return dict(l[6:].split(" = ", 1) for l in blocks[block] if l.startswith("show: "))
def notices(block):
    return [l[8:] for l in blocks[block] if l.startswith("notice: ")]
d = shown("defaults")
check(d == {"cam_focal_length": "153.00000", "cam_pp_xoffset": "0.00000", "cam_pp_yoffset": "0.00000",
            "cam_manufacturer": "", "cam_day": "1", "cam_month": "1", "cam_year": "1970"},
      "a new camera: %s" % d)
check(shown("edit without a file") == {"cam_save_file_text": ""},
      "edit mode without a file clears the save name: %s" % shown("edit without a file"))
check(notices("edit without a file") == ["Please select a Camera file to use"],
      "edit mode without a file: %s" % notices("edit without a file"))
days = [l for l in blocks["february"] if l.startswith("show: cam_day")]
check(days == ["show: cam_day = 29", "show: cam_day = 28", "show: cam_day = 28"],
      "February of 2000 and 1999: %s" % days)
invalid = ["The calibration date specified is invalid"]
check(notices("1965") == invalid and notices("2040") == invalid and notices("1998") == [],
      "the years 1965, 2040, 1998: %s %s %s" % (notices("1965"), notices("2040"), notices("1998")))
focal = ["Focal Length must be a value greater than 0"]
check(notices("focal") == focal and notices("after 0") == focal and notices("after -10") == [],
      "focal lengths 0 and -10: %s %s" % (notices("focal"), notices("after 0")))
check(shown("after 0.001") == {"cam_focal_length": "0.0010000000"},
      "letters restore the focal length with ten decimals: %s" % shown("after 0.001"))
check(notices("incomplete") == ["The fiducial point at the Top Left does not have a valid X value. Please "
                                "complete the X field."], "no offsets: %s" % notices("incomplete"))
check(notices("y missing") == ["The fiducial point at the Top Left does not have a valid Y value. Please "
                               "complete the Y field."], "an X without a Y: %s" % notices("y missing"))
check(notices("offsets") == ["The fiducial point at the Top Left does not have a valid X value. "
                             "Please complete the X field."], "5000.0001: %s" % notices("offsets"))
untitled = sys.argv[2] + "/cameras_and_sensors/untitled.cam"
check(notices("5000") == [] and shown("5000") == {"cam_finish": "Finish", "cam_save_file_text": untitled},
      "5000 passes and enables Finish with the proposed name: %s %s" % (notices("5000"), shown("5000")))
check(shown("finish") == {"cam_finish": "Finish"}, "a file name enables Finish")

def camera(path):
    text = open(path).read()
    date = re.search(r"CalibrationDate\s*= (.*)", text).group(1)
    focal = float(re.search(r"FocalLength\s*= (\S+)", text).group(1))
    points = re.findall(r"FiducialPoint(\w+) Begin(.*?)FiducialPoint\1 End", text, re.S)
    offsets = {n: (float(re.search(r"OffsetX\s*= (\S+)", b).group(1)),
                   float(re.search(r"OffsetY\s*= (\S+)", b).group(1))) for n, b in points}
    return text, date, focal, offsets
def gmt(y, m, d):
    return time.strftime("%a %b %d %H:%M:%S GMT %Y", time.gmtime(calendar.timegm((y, m, d, 0, 0, 0))))

typed = "tl_x -106.0 tl_y 106.5 tr_x 106.25 tr_y 105.75 bl_x -105.5 bl_y -106.125 br_x 106.0 br_y -106.0 " \
        "ml_x -113.0 ml_y 0.5 mr_x 113.0 mr_y -0.25 mt_x 0.125 mt_y 113.0 mb_x -0.375 mb_y -113.0".split()
typed = dict(zip(typed[::2], map(float, typed[1::2])))
slots = {"TopLeft": "tl", "TopRight": "tr", "BottomLeft": "bl", "BottomRight": "br",
         "MiddleLeft": "ml", "MiddleRight": "mr", "MiddleTop": "mt", "MiddleBottom": "mb"}
e = shown("edited")
check(e["cam_manufacturer"] == "Wild Heerbrugg" and e["cam_model"] == "RC10" and
      e["cam_serial_no"] == "4046" and (e["cam_day"], e["cam_month"], e["cam_year"]) == ("12", "5", "1998")
      and e["cam_focal_length"] == "152.80000", "editing shows the file: %s" % e)
check(all(e[k] == "%.5f" % v for k, v in typed.items()), "the offsets shown: %s" % e)
check(notices("year on page 2") == ["Camera file already exists. Do you wish to overwrite?"],
      "Finish onto the file asks: %s" % notices("year on page 2"))
text, date, focal, offsets = camera(w + "/first.cam")
check(date == gmt(1998, 5, 12) == "Tue May 12 00:00:00 GMT 1998", "the calibration date: %s" % date)
check(focal == 152.8, "focal length %r" % focal)
check(len(offsets) == 8 and all(offsets[n] == (typed[k + "_x"], typed[k + "_y"]) for n, k in slots.items()),
      "eight fiducial points with the offsets: %s" % offsets)
check('CameraManufacturer\t= "Wild Heerbrugg"' in text, "the manufacturer is written")
check(notices("year 2040 on page 2") == invalid, "2040 refuses Finish: %s" % notices("year 2040 on page 2"))
check(open(w + "/kept.cam").read() == open(w + "/first.cam").read(), "No writes nothing")
check(camera(w + "/second.cam")[3] == offsets, "letters leave an offset as it was")
check(camera(w + "/second.cam")[1] == gmt(2001, 5, 12),
      "Finish writes the year page 2 shows: %s" % camera(w + "/second.cam")[1])
check(open(w + "/rc10.cam").read() == open(w + "/second.cam").read(), "a refused Finish writes nothing")
check(camera(w + "/tod.cam")[1] == "Tue May 12 13:45:10 GMT 1998",
      "the time of day is kept: %s" % camera(w + "/tod.cam")[1])
check(notices("2038-01-20") == invalid and notices("2038-01-19") == [],
      "the last day a 32-bit time value holds: %s %s" % (notices("2038-01-20"), notices("2038-01-19")))
m = shown("middles")
check(m == {"tl_x": " (off)", "ml_x": "-113.00000", "mt_y": "113.00000",
            "cam_save_file_text": w + "/middle.cam"}, "a camera of middle marks: %s" % m)
check(notices("all 8 of a middle camera") == ["The fiducial point at the Top Left is not complete. Please fill "
                                              "in both the X and Y offset values."],
      "a point the camera lacks: %s" % notices("all 8 of a middle camera"))
r = shown("reopened")
check(r == {"tl_x": "", "ml_x": "-113.00000 (off)"},
      "opening again shows the corners: %s" % r)
finish()
PY
