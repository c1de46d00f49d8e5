#!/usr/bin/env bash
# The digitizer session dialog through the main program's probe: the one session file of the
# installation's digitizer_config is loaded when the dialog is built and made three points long;
# changing the coordinate type converts the control points (judged by cs2cs) or zeroes them; Save
# over the file asks, and No writes nothing.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkdigs.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$KESTRUM_SOURCE_DIR/tests/e2e/geocode_tree.sh"
rm "$KESTRUM/digitizer_config" && mkdir "$KESTRUM/digitizer_config"
session=$KESTRUM/digitizer_config/two.dig
cat >"$session" <<'DIG'
DigSessionInfo Begin
	Name	= "two.dig"
	WarpControl Begin
		CoordinateSpace Begin
			Datum	= "NAD27"
			Projection	= "NUTM11"
			CoordinateType	= EN
		CoordinateSpace End
		ControlPoints	= {
			"1"	Yes	No	0	0	500000	4000000	0
			"2"	Yes	No	10	0	500010	4000010	0
		}
	WarpControl End
DigSessionInfo End
DIG
cp "$session" "$work/before.dig"
cd "$work"
export PYTHONPATH="$KESTRUM_SOURCE_DIR/tests/e2e"
maps="map_x_coord_text x_max_text map_y_coord_text x_min_text ps_button ht_button"
{
    echo "cb dig_session_cb"
    echo "# loaded"
    for i in session_file_text compose_button g_button $maps; do echo "show $i"; done
    echo "pick coordsystype 2"
    echo "# ll"
    for i in $maps; do echo "show $i"; done
    echo "pick coordsystype 0"
    echo "# raw"
    for i in datum_text projection_text $maps; do echo "show $i"; done
    echo "press save"
    echo "answer no"
} | "$probe" >out.txt 2>err.txt || fail "probe: $(err_report err.txt)"

/usr/bin/python3 - "$work" "$session" <<'PY'
import shutil, subprocess, sys
from checks import check, finish
w, session = sys.argv[1:3]
blocks, name = {}, "start"
for line in open(w + "/out.txt").read().splitlines():
    if line.startswith("step: # "):
        name = line[8:]
        blocks.setdefault(name, [])
    else:
        blocks.setdefault(name, []).append(line)
def shown(block):
    return dict(l[6:].split(" = ", 1) for l in blocks[block] if l.startswith("show: "))
def degrees(text):
    d, m, s = text[:-1].split(":")
    v = float(d) + float(m) / 60 + float(s) / 3600
    return -v if text[-1] in "WS" else v
l = shown("loaded")
check(l["session_file_text"] == session, "the installation's one session is loaded: %s" % l)
check((l["compose_button"], l["g_button"], l["ps_button"], l["ht_button"]) == ("0.000", "0.000", "0.0E", "0.0N"),
      "a third point at 0, 0: %s" % l)
check(shutil.which("cs2cs") is not None, "cs2cs missing (scripts/install-deps installs it)")
geo = subprocess.run(["cs2cs", "-f", "%.12f", "+proj=utm", "+zone=11", "+ellps=clrk66", "+to",
                      "+proj=longlat", "+ellps=clrk66"], input="500000 4000000\n500010 4000010\n",
                     capture_output=True, text=True, check=True).stdout.split("\n")
geo = [tuple(map(float, g.split()[:2])) for g in geo if g.strip()]
ll = shown("ll")
got = [(degrees(ll["map_x_coord_text"]), degrees(ll["x_max_text"])),
       (degrees(ll["map_y_coord_text"]), degrees(ll["x_min_text"]))]
check(all(abs(a - b) < 0.01 / 3600 for g, c in zip(got, geo) for a, b in zip(g, c)),
      "latitude and longitude against cs2cs: %s %s" % (got, geo))
check(ll["ps_button"] == "0:0:0.0E" and ll["ht_button"] == "0:0:0.0N", "a point at 0, 0 stays: %s" % ll)
r = shown("raw")
check(r["datum_text"] == "RAW" and r["projection_text"] == "RAW" and
      all(r[k] == "0.000" for k in r if k not in ("datum_text", "projection_text")), "RAW zeroes: %s" % r)
asked = [l for l in blocks["raw"] if l.startswith("notice: ")]
check(asked == ["notice: File %s exists. \\nDo you wish to overwrite this file ?" % session],
      "Save over the file asks: %s" % asked)
check(open(session).read() == open(w + "/before.dig").read(), "No writes nothing")
finish()
PY
