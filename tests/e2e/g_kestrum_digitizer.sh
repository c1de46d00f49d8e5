#!/usr/bin/env bash
# The digitizing tablet through the main program's probe, with a pseudo-terminal as the tablet:
# a session in NUTM11 loaded by the session dialog and started with Go, a record sent in two
# pieces delivered as a press and a release at its map position, the flag of a RAW image window,
# records without their terminator closing the line, a type file whose field lies outside the
# record, collinear control points, and a record taken by the GCP Edit page as the current
# point's corrected position in the points' latitude/longitude space; a port with no tablet on
# it reported once the line has stayed silent.
set -euo pipefail
work=$(mktemp -d "${KSMTMP:-/tmp}/gkdig.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export PYTHONPATH="$KESTRUM_SOURCE_DIR/tests/e2e"
/usr/bin/python3 - "$work" "$KESTRUM_TEST_BIN/g_kestrum_probe" "$KESTRUM" <<'PY'
import math, os, pty, subprocess, sys, threading, time
from checks import check, finish
from geocode_data import dataset, warp_dataset
w, probe, kestrum = sys.argv[1:4]
master, slave = pty.openpty()
port = os.ttyname(slave)
with open(w + "/t.dcf", "w") as f:
    f.write('DigConfigInfo Begin\n\tPort\t= "%s"\n\tBaudRate\t= 9600\n\tParity\t= None\n'
            '\tStopBits\t= 1\n\tDataBits\t= 8\nDigConfigInfo End\n' % port)
with open(w + "/bad.dtp", "w") as f:
    f.write('DigTypeInfo Begin\n\tDigStringLength\t= 16\n\tLastCharacter\t= "CR"\n'
            '\tXPosition\t= "0,40"\n\tYPosition\t= "7,12"\n\tFlagPosition\t= "14,14"\nDigTypeInfo End\n')
def session(name, points, type_file):
    rows = "".join('\t\t\t"%d"\tYes\tNo\t%r\t%r\t%r\t%r\t0\n' % ((i + 1,) + p) for i, p in enumerate(points))
    with open(w + "/" + name, "w") as f:
        f.write('DigSessionInfo Begin\n\tName\t= "%s"\n\tTypeFile\t= "%s"\n\tConfigFile\t= "%s/t.dcf"\n'
                '\tWarpControl Begin\n\t\tCoordinateSpace Begin\n\t\t\tDatum\t= "NAD27"\n'
                '\t\t\tProjection\t= "NUTM11"\n\t\t\tCoordinateType\t= EN\n\t\tCoordinateSpace End\n'
                '\t\tControlPoints\t= {\n%s\t\t}\n\tWarpControl End\nDigSessionInfo End\n'
                % (name, type_file, w, rows))
generic = kestrum + "/digitizer_type/generic16.dtp"
session("s.dig", [(0, 0, 500000, 4000000), (10, 0, 500010, 4000000), (0, 10, 500000, 4000010)], generic)
session("line.dig", [(0, 0, 500000, 4000000), (10, 0, 500010, 4000000), (20, 0, 500020, 4000000)], generic)
session("bad.dig", [(0, 0, 500000, 4000000), (10, 0, 500010, 4000000), (0, 10, 500000, 4000010)],
        w + "/bad.dtp")
dataset(w, "raw", 16, 16)
# A scan whose control points are in NUTM11 (NAD27) latitude/longitude (degrees in the header).
warp_dataset(w, "scan", 64, 64, "Polynomial",
             [(10, 10, -117.001, 36.14), (50, 12, -116.999, 36.141), (30, 50, -117.0, 36.139)],
             ("NAD27", "NUTM11", "LL"))

p = subprocess.Popen([probe], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                     stderr=open(w + "/err.txt", "w"), text=True, bufsize=1)
marks = 0
def steps(*lines):
    """Sends the steps and returns what they printed, once the probe has run them; a probe that
    has not run them within two minutes is ended, and the test fails."""
    global marks
    marks += 1
    for l in lines + ("# mark %d" % marks,):
        p.stdin.write(l + "\n")
    p.stdin.flush()
    out = []
    watchdog = threading.Timer(120, p.kill)
    watchdog.start()
    try:
        for line in p.stdout:
            line = line.rstrip("\n")
            if line == "step: # mark %d" % marks:
                return out
            out.append(line)
    finally:
        watchdog.cancel()
    check(False, "the probe did not run %s within two minutes: %s" % (lines, out[-5:]))
    finish()
def pointers(out):
    return [l for l in out if l.startswith("pointer: ")]
def notices(out):
    return [l[8:] for l in out if l.startswith("notice: ")]
def send(data):
    os.write(master, data)

record = b"000005,000005,1\r"
steps("listen-pointer", 'pref-set "digitizer_session_filename" %s/s.dig' % w, "cb dig_session_cb",
      "press go")
out = steps("wait 300", "dig-state")
check("port: open" in out, "Go opens the line: %s" % out)
t = [l for l in out if l.startswith("transform: ")]
check(t and [float(v) for v in t[0].split()[1:]] == [500000, 1, 0, 4000000, 0, 1] or
      t and all(abs(a - b) < 1e-6 for a, b in zip(map(float, t[0].split()[1:]), [500000, 1, 0, 4000000, 0, 1])),
      "the tablet transform: %s" % t)
send(record[:7])
steps("wait 300")
send(record[7:])
out = steps("wait 500")
got = pointers(out)
check(got == ["pointer: 0x100 0 0 1 500005 4000005", "pointer: 0x100 1 0 1 500005 4000005"],
      "a record in two pieces: %s" % got)
out = steps("open %s/raw.kss" % w, "idle")
send(record)
got = pointers(steps("wait 500"))
check(len(got) == 2 and all(g.startswith("pointer: 0x200 ") for g in got),
      "a RAW image window makes it a digitizer event: %s" % got)
out, states = [], []
for i in range(12):
    send(b"000001,000002,1X")
    o = steps("wait 150", "dig-state")
    states.append("port: open" in o)
    out += o
out += steps("messages")
check(states[:7] == [True] * 7 and not any(states[8:]),
      "the line closes after the eighth record: %s" % states)
closing = [l for l in out if l.startswith("message: Closing the digitizer connection -")]
check(len(closing) == 1 and "port: closed" in out, "records without a terminator close the line: %s" % out)
check(pointers(out) == [], "and deliver nothing: %s" % pointers(out))
check(not [l for l in out if "No reading has come" in l], "a tablet that answered: %s" % out)
out = steps("press quit", 'pref-set "digitizer_session_filename" %s/bad.dig' % w, "cb dig_session_cb",
            "press go", "wait 300", "dig-state")
check(any("X position" in n or "Y position" in n for n in notices(out)) and "port: closed" in out,
      "a field outside the record refuses the type file: %s" % notices(out))
out = steps("press quit", 'pref-set "digitizer_session_filename" %s/line.dig' % w, "cb dig_session_cb",
            "press go", "wait 300", "dig-state")
check("Digitizer control points are collinear: the tablet transform cannot be computed." in
      [n.replace("\\n", "") for n in notices(out)] and "transform: invalid" in out,
      "collinear control points: %s" % out)
send(record)
got = pointers(steps("wait 500"))
check(got == [], "collinear control points deliver nothing: %s" % got)

def points(out):
    rows = [l[5:].split("|") for l in out if l.startswith("gcp: ")]
    return [(r[0], tuple(map(float, r[3].split())), tuple(map(float, r[4].split()))) for r in rows]
out = steps("press quit", 'pref-set "digitizer_session_filename" %s/s.dig' % w, "cb dig_session_cb",
            "press go", "wait 300", "dig-state")
check("port: open" in out, "the session again: %s" % out)
out = steps("cb geocode_tool_cb", "press geocode_input_file", "chooser-ok %s/scan.kss" % w, "tab 3",
            "press geocode_gcp_setup_digitizer", "tab 4", "idle",
            "pointer-in UNCORRECTED GCP ZOOM 10 10 0", "cell-select gcp_list 2 0", "idle",
            "window-state UNCORRECTED GCP ZOOM", "gcp-points", "geo-state")
check("geo-tab: 4) GCP Edit current" in out and notices(out) == [],
      "the GCP Edit page with the digitizer as a source: %s" % out)
check(any(l.startswith("window: UNCORRECTED GCP ZOOM|") and l.endswith("|marks 1") for l in out),
      "its zoom window current, with its marks: %s" % out)
before = points(out)
send(record)
out = steps("wait 500", "gcp-points")
after = points(out)
got = pointers(out)
check(len(got) == 2 and all(g.startswith("pointer: 0x200 ") for g in got),
      "a digitizer event over the scan's window: %s" % got)
geo = subprocess.run(["cs2cs", "-f", "%.12f", "+proj=utm", "+zone=11", "+ellps=clrk66", "+to",
                      "+proj=longlat", "+ellps=clrk66"], input="500005 4000005\n",
                     capture_output=True, text=True, check=True).stdout.split()
lon, lat = math.radians(float(geo[0])), math.radians(float(geo[1]))
check(len(after) == 3 and after[0] == before[0] and after[2] == before[2] and
      after[1][1] == before[1][1] and abs(after[1][2][0] - lon) <= 1e-9 and
      abs(after[1][2][1] - lat) <= 1e-9,
      "the tablet's position becomes the current point's corrected position (cs2cs %.12f %.12f): "
      "%s -> %s" % (lon, lat, before, after))
# A port that opens with no tablet on it: the person is told, once the line has stayed silent.
os.close(master)
master, slave = pty.openpty()
with open(w + "/t.dcf", "w") as f:
    f.write('DigConfigInfo Begin\n\tPort\t= "%s"\n\tBaudRate\t= 9600\n\tParity\t= None\n'
            '\tStopBits\t= 1\n\tDataBits\t= 8\nDigConfigInfo End\n' % os.ttyname(slave))
# (The message window keeps every message shown: a session above that stayed silent for its five
# seconds, as a loaded machine may make it, has its own message, naming its own port.)
silent = "No reading has come from the digitizer on port %s." % os.ttyname(slave)
out = steps("press quit", 'pref-set "digitizer_session_filename" %s/s.dig' % w, "cb dig_session_cb",
            "press go", "wait 300", "dig-state", "messages")
check("port: open" in out and not [l for l in out if silent in l],
      "the silent line, just opened: %s" % out)
out = steps("wait 6000", "messages")
check([l for l in out if l.startswith("message: ") and silent in l],
      "a silent line is reported: %s" % out)
p.stdin.close()
p.wait(timeout=60)
check(p.returncode == 0, "the probe ends cleanly: %d" % p.returncode)
finish()
PY
