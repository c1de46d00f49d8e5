#!/usr/bin/env bash
# The digitizer configuration dialog through the main program's probe: a new file gets the
# defaults on quit; files show their baud rate, port and framing as the dialog allows; changes
# are saved only as the user answers.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkdigc.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"
export PYTHONPATH="$KESTRUM_SOURCE_DIR/tests/e2e"
config() { # name, then the lines of the block
    local name=$1
    shift
    { echo "DigConfigInfo Begin"; printf '\t%s\n' "$@"; echo "DigConfigInfo End"; } >"$name"
}
config b110.dcf 'Port = "COM2"' 'BaudRate = 110' 'Parity = Odd' 'StopBits = 2' 'DataBits = 8'
config b0.dcf 'Port = "COM2"' 'BaudRate = 0' 'Parity = Even' 'StopBits = 1' 'DataBits = 8'
config noport.dcf 'BaudRate = 4800' 'Parity = None' 'StopBits = 1' 'DataBits = 7'
choose() {
    echo "press config_file_button"
    echo "chooser-ok $work/$1"
}
{
    echo "cb dig_config_cb"
    choose x.dcf
    echo "press quit"
    for f in b110 b0 noport; do
        echo "cb dig_config_cb"
        choose $f.dcf
        echo "# $f"
        for i in port_text baud_rate_text baud_rate; do echo "show $i"; done
        [[ $f == noport ]] && { echo "press save"; echo "answer yes"; }
        echo "press quit"
    done
    echo "cb dig_config_cb"
    choose x.dcf
    echo "press odd_parity"
    echo "# parity"
    echo "press quit"
    echo "answer cancel"
    echo "# kept"
    echo "window-open digconfig_dialog"
} | "$probe" >out.txt 2>err.txt || fail "probe: $(err_report err.txt)"

/usr/bin/python3 - "$work" <<'PY'
import re, sys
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
def members(path):
    return dict(re.findall(r"^\t(\w+)\t+= (.*)$", open(path).read(), re.M))
x = members(w + "/x.dcf")
check(x == {"Name": '"x.dcf"', "Port": '"COM1"', "BaudRate": "9600", "Parity": "None", "StopBits": "1",
            "DataBits": "7"}, "a new file's defaults: %s" % x)
check(shown("b110") == {"port_text": "COM2", "baud_rate_text": "110", "baud_rate": "7"},
      "110 shows NON STD: %s" % shown("b110"))
check(shown("b0")["baud_rate_text"] == "NONE", "0 shows NONE: %s" % shown("b0"))
check(shown("noport")["port_text"] == "NONE", "no port shows NONE: %s" % shown("noport"))
check(members(w + "/noport.dcf").get("Port") == '"NONE"', "and stores it: %s" % members(w + "/noport.dcf"))
check([n.strip() for n in notices("parity")] == ["Save changes before exiting?"],
      "a changed parity asks: %s" % notices("parity"))
check("window-open: digconfig_dialog yes" in blocks["kept"], "Cancel keeps the dialog: %s" % blocks["kept"])
check(members(w + "/x.dcf")["Parity"] == "None", "Cancel writes nothing")
finish()
PY
