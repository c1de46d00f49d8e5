#!/usr/bin/env bash
# What scripts say and ask, through the installed program: output to a file with every line end
# a carriage return and line feed; SYSTEM ... STATUS through the status window, whose result
# needs full progress and exit status 0 and whose stop button ends the child; the ask dialog
# answered and cancelled; EDIT through the editor KSMEDIT names; and the output window, which
# keeps at most 4 MB and a little of a long log and shows its last line.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
prog="$KESTRUM_BIN/g_kestrum"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkbatchio.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
# A test installation whose batch folder holds the installation's scripts and the test's, named
# bare: the program splits its -b argument at blanks, and the test's folder may hold one.
mkdir -p "$work/tree/batch"
for d in "$KESTRUM"/*; do [[ $(basename "$d") == batch ]] || ln -s "$d" "$work/tree/"; done
if [[ -d $KESTRUM/batch ]]; then cp "$KESTRUM"/batch/* "$work/tree/batch/"; fi
export KESTRUM="$work/tree"

# Test programs on the path: a back end that reports progress through its channel and exits as
# told, recording the words it was given; and an editor that records its arguments.
mkdir "$work/bin"
cat >"$work/bin/kstest_progress" <<'PY'
#!/usr/bin/env python3
# kstest_progress -X dummyport <percent> <exit status> [<seconds> [words...]]
import os, struct, sys, time
args = sys.argv[3:]
open(os.environ["KSTEST_WORDS"], "w").write("\n".join(sys.argv[1:]) + "\n")
def report(text):
    payload = text.encode() + b"\0"
    os.write(1, struct.pack(">I", len(payload)) + payload)
report("working")
if len(args) > 2:
    time.sleep(float(args[2]))
report("COMPLETE: %d" % int(args[0]))
sys.exit(int(args[1]))
PY
cat >"$work/bin/kstest_editor" <<'SH'
#!/bin/sh
# Records its words one per line; exits with the status the environment gives.
for w in "$@"; do printf '%s\n' "$w"; done >"$KSTEST_WORDS"
exit "${KSTEST_EDIT_STATUS:-0}"
SH
chmod +x "$work/bin/kstest_progress" "$work/bin/kstest_editor"
export PATH="$work/bin:$PATH" KSTEST_WORDS="$work/words.txt"

# Printing to a file through -b.
cat >"$work/tree/batch/print.ksb" <<KSB
SET OUTPUT TO "$work/print.txt"
\$a = SPLIT "a,,b," AT ","
PRINTLN \$a
PRINT ~ 2 3.14159
PRINTLN ~ 3 "abcdef"
PRINTLN 2.5
PRINT "no line end"
PRINTLN
\$w = SPLIT "abc" AT ""
PRINTLN \$w
SET OUTPUT TO OUTPUT WINDOW
PRINTLN "to the window"
SET OUTPUT TO "$work/print.txt"
PRINTLN "again"
EXIT 7
KSB
set +e
timeout 600 "$prog" -b "print.ksb" >"$work/print.out" 2>&1
rc=$?
set -e
[[ $rc == 7 ]] || fail "print: status $rc: $(cat "$work/print.out")"
printf 'a\nb\n\n\n3.14abc\n2.500000\nno line end\na\nb\nc\n\nagain\n' >"$work/print.want"
[[ $(tr -d '\r' <"$work/print.txt") == "$(cat "$work/print.want")" ]] ||
    fail "print: $(diff <(tr -d '\r' <"$work/print.txt") "$work/print.want")"
# Every line feed comes after a carriage return, and no carriage return stands alone.
/usr/bin/python3 - "$work/print.txt" <<'PY' || fail "print: line ends"
import sys
data = open(sys.argv[1], "rb").read()
assert data.count(b"\n") == data.count(b"\r\n") == data.count(b"\r") == 12, data
PY
# SYSTEM with the test programs as the only programs on the path: a test program gets its two
# words, quoted and plain, and gives back its error text and status; "sh -c true" finds no
# program named sh there and starts nothing, so no shell stands between a script and a program.
mkdir "$work/ksmbin"
cat >"$work/ksmbin/kstest_words" <<'PY'
#!/usr/bin/python3
import sys
print("|".join(sys.argv[1:]), end="")
print("error text", end="", file=sys.stderr)
sys.exit(3)
PY
chmod +x "$work/ksmbin/kstest_words"
cat >"$work/tree/batch/words.ksb" <<KSB
SET OUTPUT TO "$work/sysout.txt"
SYSTEM "kstest_words \"a b\" c"
PRINTLN \$SYS_STDOUT
PRINTLN \$SYS_STDERR
PRINTLN \$SYS_RCODE
SYSTEM "sh -c true"
PRINTLN \$SYS_RCODE
EXIT 4
KSB
set +e
timeout 600 env PATH="$work/ksmbin" KSMBIN="$work/ksmbin" "$prog" -b "words.ksb" >"$work/words.out" 2>&1
rc=$?
set -e
[[ $rc == 4 ]] || fail "words: status $rc: $(cat "$work/words.out")"
[[ $(tr -d '\r' <"$work/sysout.txt") == $'a b|c\nerror text\n3.000000\n1.000000' ]] ||
    fail "words: $(cat -A "$work/sysout.txt")"

printf 'SET OUTPUT TO "%s/no/such/dir/x.txt"\nEXIT 0\n' "$work" >"$work/tree/batch/badout.ksb"
set +e
out=$(timeout 600 "$prog" -b "badout.ksb" 2>&1)
rc=$?
set -e
[[ $rc == 1 && $out == *"Failed to open output file"* ]] || fail "bad output file: $rc '$out'"

# SYSTEM ... STATUS: the table of endings gives $SYS_RCODE and the status window's last line.
relay() {
    local name=$1 command=$2 want_rcode=$3 want_line=$4
    cat >"$work/tree/batch/$name.ksb" <<KSB
SYSTEM "$command" STATUS "Relay $name"
EXIT 0 "rcode " + \$SYS_RCODE
KSB
    printf 'batch %s\nstatus-text\nexit\n' "$name" >"$work/$name.steps"
    timeout 600 "$probe" <"$work/$name.steps" >"$work/$name.txt" 2>"$work/$name.err" ||
        fail "$name: probe: $(err_report "$work/$name.err")"
    grep -qx "batch: job [0-9]* status 0 message rcode $want_rcode" "$work/$name.txt" ||
        fail "$name: $(cat "$work/$name.txt")"
    grep -qx "status: Relay $name" "$work/$name.txt" || fail "$name: title: $(cat "$work/$name.txt")"
    grep -q "Connection closed...\\\\n$want_line\\\\n$" "$work/$name.txt" ||
        fail "$name: window text: $(cat "$work/$name.txt")"
}
relay full "kstest_progress 100 0" 0 "Batch system call finished successfully"
relay half "kstest_progress 50 0" 1 "Batch system call terminated abnormally"
relay failed "kstest_progress 100 2 1.5" 1 "Batch system call terminated abnormally"
relay amp "kstest_progress 100 0 0 \\\"x y\\\" a&b" 0 "Batch system call finished successfully"
[[ $(cat "$work/words.txt") == "-X
dummyport
100
0
0
x y
a&b" ]] || fail "amp: words $(cat "$work/words.txt")"
# An unmatched quote starts nothing.
rm -f "$work/words.txt"
cat >"$work/tree/batch/quote.ksb" <<'KSB'
SYSTEM "kstest_progress 100 0 \"open" STATUS
EXIT 0 "rcode " + $SYS_RCODE + " " + $SYS_STDERR
KSB
out=$(printf 'batch quote\nexit\n' | timeout 600 "$probe" 2>"$work/quote.err") ||
    fail "quote: probe: $(err_report "$work/quote.err")"
grep -qx "batch: job [0-9]* status 0 message rcode 1 Command argument does not have a matching quote" \
    <<<"$out" || fail "quote: $out"
[[ ! -e $work/words.txt ]] || fail "quote: a program started"
# The stop button ends a sleeping child.
cat >"$work/tree/batch/stop.ksb" <<'KSB'
SYSTEM "kstest_progress 100 0 60" STATUS "Stop me"
EXIT 0 "rcode " + $SYS_RCODE
KSB
out=$(timeout 600 "$probe" 2>"$work/stop.err" <<STEPS
batch-queue stop
wait-file $work/words.txt
press progress_stop
batch-wait
status-text
exit
STEPS
) || fail "stop: probe: $(err_report "$work/stop.err")"
grep -qx "batch: job [0-9]* status 0 message rcode 1" <<<"$out" || fail "stop: $out"
grep -q 'Aborting...\\n.*Batch system call stopped by user\\n$' <<<"$out" || fail "stop: text $out"

# OPEN STATUS titles the status window; SAY WARNING keeps the script waiting until its notice
# is dismissed.
printf 'OPEN STATUS "Progress here"\nSAY STATUS "Halfway" 40\nSAY WARNING "Careful now"\nEXIT 0 "warned"\n' \
    >"$work/tree/batch/warn.ksb"
out=$(timeout 600 "$probe" 2>"$work/warn.err" <<'STEPS'
batch-queue warn
answer ok
batch-wait
status-text
exit
STEPS
) || fail "warning: probe: $(err_report "$work/warn.err")"
grep -qx "status: Progress here" <<<"$out" || fail "warning: $out"
grep -qx "notice: Careful now " <<<"$out" || fail "warning: $out"
# The job ends only once the notice has been answered.
[[ $(grep -x "answer: ok\|batch: job [0-9]* status 0 message warned" <<<"$out" | sed 's/job [0-9]* //') == \
    "answer: ok
batch: status 0 message warned" ]] || fail "warning: $out"

# The ask dialog: answered, its answers land in the variables; cancelled, the script ends with
# status 1 and writes nothing more.
cat >"$work/tree/batch/ask.ksb" <<KSB
SET OUTPUT TO "$work/ask.txt"
\$name = "preset"
ASK BEGIN
TITLE "Your answers"
ASK TEXT "Name" \$name
ASK NUMBER "Size" \$size
ASK YESNO "Sure" \$sure
ASK END
PRINTLN \$name
PRINTLN \$size
PRINTLN \$sure
EXIT 0
KSB
out=$(timeout 600 "$probe" 2>"$work/ask.err" <<STEPS
batch-queue ask
ask-set 1 hello
ask-set 2 2.5
ask-set 3 on
ask-ok
batch-wait
batch-queue ask
ask-cancel
batch-wait
exit
STEPS
) || fail "ask: probe: $(err_report "$work/ask.err")"
grep -qx "ask: 3 items" <<<"$out" || fail "ask: $out"
[[ $(grep '^batch: job' <<<"$out" | sed 's/job [0-9]* //') == "batch: status 0 message 
batch: status 1 message " ]] || fail "ask: $out"
[[ $(tr -d '\r' <"$work/ask.txt") == "hello
2.500000
1.000000" ]] || fail "ask: file $(cat -A "$work/ask.txt")"

# EDIT through KSMEDIT: a name with a blank is one word; the editor's failure ends the script.
touch "$work/my script.ksb"
cat >"$work/tree/batch/edit.ksb" <<KSB
EDIT "$work/my script.ksb"
EXIT 5
KSB
set +e
KSMEDIT="kstest_editor --wait" timeout 600 "$prog" -b "edit.ksb" >/dev/null 2>&1
rc=$?
set -e
[[ $rc == 5 ]] || fail "edit: status $rc"
[[ $(cat "$work/words.txt") == "--wait
$work/my script.ksb" ]] || fail "edit: words $(cat "$work/words.txt")"
set +e
KSMEDIT=kstest_editor KSTEST_EDIT_STATUS=1 timeout 600 "$prog" -b "edit.ksb" >/dev/null 2>&1
rc=$?
set -e
[[ $rc == 1 ]] || fail "edit failing: status $rc"

# The output window of a long log: 75000 lines of 60 characters, more than it keeps.
cat >"$work/tree/batch/long.ksb" <<'KSB'
$i = 0
more:
$i = $i + 1
$n = $i + 1000000
$t = FORMAT $n 0
PRINTLN "line " + $t + " ................................................"
IF $i < 75000 THEN GOTO more
EXIT 0
KSB
out=$(printf 'batch long\noutput-text\nexit\n' | timeout 240 "$probe" 2>"$work/long.err") ||
    fail "long: probe: $(err_report "$work/long.err")"
read -r size last <<<"$(sed -n 's/^output: //p' <<<"$out")"
[[ $size -le $((4194304 + 1024)) && $size -gt 4000000 ]] || fail "long: $size characters"
[[ $last == "line 1075000 ................................................" ]] || fail "long: last '$last'"
# Loading and running: the algorithm read and its layers' band count against gdalinfo, a file
# that cannot be read reports and leaves a default algorithm; FIT PAGE TO HARDCOPY with a
# hardcopy file chosen through the preferences makes the page its dots over its resolution.
data="$KESTRUM_TEST_DATA"
echo "not an algorithm" >"$work/bad.alg"
cat >"$work/tree/batch/load.ksb" <<KSB
\$a = LOAD ALGORITHM "$data/ksmde/rgb.alg"
\$r = "" + \$ERROR + " " + GET LAYER BAND COUNT
\$b = LOAD ALGORITHM "$work/bad.alg"
\$r = \$r + " " + \$ERROR
SET PREFERENCE "Default PC Printing Flag" 0 INTEGER
SET PREFERENCE "Default Hardcopy Control File" "paintjet.hc"
FIT \$a PAGE TO HARDCOPY
EXIT 3 \$r + " " + GET \$a PAGE WIDTH INCHES + " " + GET \$a PAGE HEIGHT INCHES
KSB
set +e
out=$(timeout 600 "$prog" -b "load.ksb" 2>/dev/null)
rc=$?
set -e
bands=$(gdalinfo "$data/ksmde/rgb" | grep -c '^Band ')
page=$(/usr/bin/python3 - "$KESTRUM/hardcopy/paintjet.hc" <<'PY'
import re, sys
t = open(sys.argv[1]).read()
v = {k: float(re.search(k + r"\s*=\s*([0-9.]+)", t).group(1)) for k in
     ("DotsPerInchAcross", "DotsPerInchDown", "MaximumDotsAcross", "MaximumDotsDown")}
print("%g %g" % (v["MaximumDotsAcross"] / v["DotsPerInchAcross"],
                 v["MaximumDotsDown"] / v["DotsPerInchDown"]))
PY
)
[[ $rc == 3 && $out =~ ^0\ $bands\ [1-9][0-9]*\ $page$ ]] || fail "load: status $rc '$out', want 0 $bands <error> $page"

# GO on a window goes on once the window's drawing is done: the picture taken right after the
# job ended is GDAL's.
printf '$w = WINDOW\nGO BACKGROUND $w\nGO $w\nEXIT 0 "drawn " + $ERROR\n' >"$work/tree/batch/gowin.ksb"
out=$(timeout 600 "$probe" 2>"$work/gowin.err" <<STEPS
window-at 0 0 320 256
open $data/ksmde/rgb.alg
batch gowin
dump $work/gowin.ppm
exit
STEPS
) || fail "go window: probe: $(err_report "$work/gowin.err")"
grep -qx "batch: job [0-9]* status 0 message drawn 0" <<<"$out" || fail "go window: $out"
gdal_translate -q -of PNM "$data/ksmde/rgb" "$work/gowin_ref.ppm"
cmp <(ppmtoppm <"$work/gowin_ref.ppm") <(ppmtoppm <"$work/gowin.ppm") ||
    fail "go window: the window differs from GDAL's picture"

# SAVE AS VIRTUAL DATASET: the header holds the algorithm, which LOAD ALGORITHM reads back and
# the window shows as GDAL shows the data; SAVE of the current formula writes it.
cat >"$work/tree/batch/virtual.ksb" <<KSB
\$a = LOAD ALGORITHM "$data/ksmde/rgb.alg"
SAVE \$a AS VIRTUAL DATASET "$work/virtual.kss"
\$r = "" + \$ERROR
SAVE FORMULA "$work/current.frm"
\$r = \$r + \$ERROR
\$b = LOAD ALGORITHM "$work/virtual.kss"
\$r = \$r + \$ERROR
\$w = WINDOW
COPY \$b TO WINDOW
GO \$w
EXIT 0 "saved " + \$r
KSB
out=$(timeout 600 "$probe" 2>"$work/virtual.err" <<STEPS
window-at 0 0 320 256
batch virtual
dump $work/virtual.ppm
exit
STEPS
) || fail "virtual: probe: $(err_report "$work/virtual.err")"
grep -qx "batch: job [0-9]* status 0 message saved 000" <<<"$out" || fail "virtual: $out"
grep -q "Formula Begin" "$work/current.frm" || fail "virtual: no formula written"
cmp <(ppmtoppm <"$work/gowin_ref.ppm") <(ppmtoppm <"$work/virtual.ppm") ||
    fail "virtual: the window differs from GDAL's picture"

# LOAD FORMULA and LOAD FILTER read from the installation's directories; SAVE writes them back
# with the same contents.
cat >"$work/tree/batch/formula.ksb" <<KSB
\$f = LOAD FORMULA "ratio.frm"
\$k = LOAD FILTER "sharpen.ker"
\$r = "" + \$ERROR
SAVE \$k "$work/k.ker"
SAVE \$f "$work/f.frm"
EXIT 2 \$r + \$ERROR
KSB
set +e
out=$(timeout 600 "$prog" -b "formula.ksb" 2>/dev/null)
rc=$?
set -e
[[ $rc == 2 && $out == 00 ]] || fail "formula and filter: $rc '$out'"
diff <(grep -v 'Name\|LastUpdated' "$work/k.ker") <(grep -v 'Name\|LastUpdated' "$KESTRUM/kernel/sharpen.ker") ||
    fail "formula and filter: the filter differs"
[[ $(grep -i '^[[:space:]]*Formula[[:space:]]*=' "$work/f.frm") == \
    "$(grep -i '^[[:space:]]*Formula[[:space:]]*=' "$KESTRUM/formula/ratio.frm")" ]] ||
    fail "formula and filter: the formula differs"

# SAVE of an algorithm writes its corners clipped to the data, as GDAL reports the dataset's
# corners, unless a constrained page is laid out; the live algorithm takes the file's name.
gdalinfo -json "$data/ksmde/rgb.kss" >"$work/rgb.json"
saved_corners() { # <corners x0 y0 x1 y1> <page lines>
    /usr/bin/python3 - "$data/ksmde" "$1" "$2" >"$work/clip.alg" <<'PY'
import re, sys
folder, corners, page = sys.argv[1], sys.argv[2].split(), sys.argv[3]
text = open(folder + "/rgb.alg").read().replace('"rgb.kss"', '"%s/rgb.kss"' % folder)
values = iter(corners)
text = re.sub(r"(Meters[XY]\s*=\s*)\S+", lambda m: m.group(1) + next(values), text, count=4)
text = text.replace("\tSuperSampling", page + "\tSuperSampling", 1)
sys.stdout.write(text)
PY
    cat >"$work/tree/batch/save.ksb" <<KSB
\$a = LOAD ALGORITHM "$work/clip.alg"
SAVE \$a "$work/saved.alg"
EXIT 4 "" + \$ERROR + " " + GET \$a NAME
KSB
    set +e
    out=$(timeout 600 "$prog" -b "save.ksb" 2>&1)
    local rc=$?
    set -e
    [[ $rc == 4 && $out == "0 saved.alg" ]] || fail "save algorithm: $rc '$out'"
    /usr/bin/python3 - "$work/saved.alg" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
print(" ".join("%g" % float(v) for v in re.findall(r"Meters[XY]\s*=\s*(\S+)", text)[:4]))
PY
}
gdal_corners=$(/usr/bin/python3 -c 'import json,sys; c=json.load(open(sys.argv[1]))["cornerCoordinates"]
print("%g %g %g %g" % (*c["upperLeft"], *c["lowerRight"]))' "$work/rgb.json")
layout=$'\tPageViewMode\t= Layout\n\tPageSize Begin\n\t\tPageConstraint\t= Scale\n\t\tPageWidth\t= 8.5\n\t\tPageHeight\t= 11\n\tPageSize End\n'
normal=${layout/Layout/Normal}
for row in "-50 -40 400 300|$gdal_corners|" "10 20 100 200|10 20 100 200|" \
    "-50 -40 400 300|-50 -40 400 300|$layout" "-50 -40 400 300|$gdal_corners|$normal"; do
    IFS='|' read -r -d '' given want page <<<"$row" || true
    got=$(saved_corners "$given" "$page")
    [[ $got == "$want" ]] || fail "save algorithm $given: written corners $got, not $want"
done

# A layer's formula read from the installation's formula directory and written back; a good read
# leaves $ERROR as it was.
cat >"$work/tree/batch/layerformula.ksb" <<KSB
\$a = LOAD ALGORITHM "$data/ksmde/rgb.alg"
\$l = LAYER
\$ERROR = 7
\$f = LOAD \$l FORMULA "ratio.frm"
\$r = "" + \$ERROR
SAVE \$l FORMULA "$work/lf.frm"
EXIT 2 \$r + \$ERROR
KSB
set +e
out=$(timeout 600 "$prog" -b "layerformula.ksb" 2>&1)
rc=$?
set -e
[[ $rc == 2 && $out == 70 ]] || fail "layer formula: $rc '$out'"
[[ $(grep -i '^[[:space:]]*Formula[[:space:]]*=' "$work/lf.frm") == \
    "$(grep -i '^[[:space:]]*Formula[[:space:]]*=' "$KESTRUM/formula/ratio.frm")" ]] ||
    fail "layer formula: the formula differs"

# ZOOM IN from a script zooms the current window as the zoom command does; the window and
# pointer statements before it run and the script goes on.
printf 'OPEN PREFERENCES WINDOW\nOPEN DEFAULTS WINDOW\nSET POINTER MODE TO ZOOMBOX\nZOOM IN\nEXIT 0 "zoomed"\n' \
    >"$work/tree/batch/zoomin.ksb"
zoomed() {
    timeout 600 "$probe" 2>"$work/zoom.err" <<STEPS || fail "zoom: probe: $(err_report "$work/zoom.err")"
window-at 0 0 320 256
open $data/ksmde/rgb.alg
idle
$1
idle
state
exit
STEPS
}
by_script=$(zoomed "batch zoomin")
by_menu=$(zoomed "zoom 25")
grep -qx "batch: job [0-9]* status 0 message zoomed" <<<"$by_script" || fail "zoom: $by_script"
[[ $(grep '^corners 1:' <<<"$by_script") == "$(grep '^corners 1:' <<<"$by_menu")" &&
    $(grep '^corners 1:' <<<"$by_script") != "corners 1: 0 0 320 256" ]] ||
    fail "zoom: $(grep '^corners' <<<"$by_script") against $(grep '^corners' <<<"$by_menu")"

# Path separators rewritten in place; EDIT LINK without a window fails only in $ERROR_TEXT and
# the script goes on.
cat >"$work/tree/batch/convert.ksb" <<KSB
SET OUTPUT TO "$work/convert.txt"
\$p = "dir\\\\sub\\\\file.txt"
CONVERT \$p TO NATIVE SEP
PRINTLN \$p
\$q = "x\\\\y/z"
CONVERT \$q TO ENGLISH SEPARATOR
PRINTLN \$q
\$ERROR_TEXT = "before"
EDIT LINK
PRINTLN \$ERROR_TEXT
PRINTLN \$ERROR
EXIT 3
KSB
set +e
out=$(timeout 600 "$prog" -b "convert.ksb" 2>&1)
rc=$?
set -e
[[ $rc == 3 && $(tr -d '\r' <"$work/convert.txt") == $'dir/sub/file.txt\nx/y/z\nEdit Link failed\n0.000000' ]] ||
    fail "convert and edit link: $rc '$out'"

# A geolink mode from a script is the window's as its zoom command makes it; NONE clears it.
geolinked() {
    printf 'SET WINDOW GEOLINK MODE TO %b\nEXIT 0 "linked"\n' "$1" >"$work/tree/batch/geolink.ksb"
    timeout 600 "$probe" 2>"$work/geolink.err" <<STEPS || fail "geolink: probe: $(err_report "$work/geolink.err")"
window-at 0 0 320 256
open $data/ksmde/rgb.alg
idle
$2
idle
state
exit
STEPS
}
for row in "SCREEN 22 3" "OVERVIEW ROAM 24 5" "WINDOW 21 2"; do
    read -r -a f <<<"$row"
    mode=${f[*]:0:${#f[@]}-2} code=${f[-2]} want=${f[-1]}
    by_script=$(geolinked "$mode" "batch geolink")
    by_menu=$(geolinked "$mode" "zoom $code")
    grep -qx "batch: job [0-9]* status 0 message linked" <<<"$by_script" || fail "geolink $mode: $by_script"
    [[ $(grep '^geolink 1:' <<<"$by_script") == "geolink 1: $want" &&
        $(grep '^geolink 1:' <<<"$by_menu") == "geolink 1: $want" ]] ||
        fail "geolink $mode: $(grep '^geolink' <<<"$by_script") against $(grep '^geolink' <<<"$by_menu")"
done
none=$(geolinked "SCREEN\\nSET WINDOW GEOLINK MODE TO NONE" "batch geolink")
grep -qx "batch: job [0-9]* status 0 message linked" <<<"$none" && ! grep -q '^geolink' <<<"$none" ||
    fail "geolink NONE: $none"

# Stops of the run statements: the program run with -b ends with status 1 and the stop's text;
# the rest of the table runs as jobs of one main program, each ending with status 1 and its text.
runstop() {
    local text=$1
    shift
    printf '%s\n' "$@" >"$work/tree/batch/runstop.ksb"
    set +e
    out=$(timeout 600 "$prog" -b "runstop.ksb" 2>&1)
    local rc=$?
    set -e
    [[ $rc == 1 && $out == *"$text"* ]] || fail "run stop '$text': $rc '$out'"
}
stops=() steps=
stop() {
    stops+=("$1")
    shift
    printf '%s\n' "$@" >"$work/tree/batch/stop${#stops[@]}.ksb"
    steps+="batch stop${#stops[@]}"$'\n'
}
runstop "Algorithm size is too large" '$a = NEW ALGORITHM' 'GO $a 10 -5'
stop "Algorithm size must be specified in numbers" '$a = NEW ALGORITHM' 'GO $a "10" 5'
stop "No current layer for histogram match" 'MATCH TRANSFORM'
stop "Current Layer is not part of the Algorithm" '$a = NEW ALGORITHM' '$b = NEW ALGORITHM' 'GO $a MATCH'
stop "Cannot do a go on a non-Window/Algorithm object" 'GO 5'
stop "Cannot do a go background on a non-Window object" 'GO BACKGROUND 5'
stop "Cannot fit page to hardcopy from non-Algorithm object" 'FIT PAGE TO HARDCOPY'
stop "Could not create filespec" '$f = LOAD FORMULA "no_such_formula.frm"'
stop "Filter file name must be a string" '$k = LOAD FILTER 5'
stop "Algorithm file name must be a string" '$a = NEW ALGORITHM' 'SAVE $a 5'
stop "Cannot load a Formula into a non-Layer object" '$f = LOAD 5 FORMULA "ratio.frm"'
stop "Cannot Save a Formula from a non-Layer object" 'SAVE 5 FORMULA "x.frm"'
stop "Can only save an Algorithm as a Virtual Dataset" 'SAVE 5 AS VIRTUAL DATASET "x.kss"'
stop "Cannot set GeoLink mode on a non-Window object" '$a = NEW ALGORITHM' 'SET $a GEOLINK MODE TO NONE'
stop "Separator conversion type must be a string" '$n = 5' 'CONVERT $n TO NATIVE SEP'
stop 'undefined variable "$nothing" accessed' 'CONVERT $nothing TO ENGLISH SEP'
out=$(printf '%sexit\n' "$steps" | timeout 600 "$probe" 2>"$work/stops.err") ||
    fail "run stops: probe: $(err_report "$work/stops.err")"
mapfile -t ends < <(grep '^batch: job ' <<<"$out")
[[ ${#ends[@]} == "${#stops[@]}" ]] || fail "run stops: ${#ends[@]} ends of ${#stops[@]}: $out"
for i in "${!stops[@]}"; do
    [[ ${ends[i]} == "batch: job "*" status 1 message ${stops[i]}"* ]] ||
        fail "run stop '${stops[i]}': ${ends[i]}"
done
echo OK
