#!/usr/bin/env bash
# The installed program's Page Setup window on an X display (Xvfb), opened by a script over the
# display engine's RGB fixture: its preview shows the page outlined in red, the contents in
# blue, and inside them the fixture as gdal_translate's nearest-neighbour picture at that size.
set -euo pipefail
prog="$KESTRUM_BIN/g_kestrum"
data="$KESTRUM_TEST_DATA/ksmde"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkpagex.XXXXXX")
trap 'rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
export XDG_RUNTIME_DIR="$work/xdg" KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
# A test installation whose batch folder holds the installation's scripts and the test's, named
# bare: the program splits its -b argument at blanks, and the test's folder may hold one.
mkdir -p "$work/tree/batch"
for d in "$KESTRUM"/*; do [[ $(basename "$d") == batch ]] || ln -s "$d" "$work/tree/"; done
if [[ -d $KESTRUM/batch ]]; then cp "$KESTRUM"/batch/* "$work/tree/batch/"; fi
export KESTRUM="$work/tree"
cp "$data"/rgb "$data"/rgb.kss "$data"/rgb.hdr "$data"/rgb.alg "$work/"
cat >"$work/tree/batch/page.ksb" <<KSB
\$a = LOAD ALGORITHM "$work/rgb.alg"
\$w = NEW WINDOW 0 0 320 256
COPY \$a TO WINDOW
GO \$w
OPEN PAGE SETUP WINDOW
SYSTEM "sleep 120"
EXIT 0
KSB
cat >"$work/session.sh" <<'SH'
#!/usr/bin/env bash
prog=$1 script=$2 shot=$3
# The program's own output stays out of the session's answer: ended by the kill below, its
# script may report the end of its SYSTEM command.
source "$KESTRUM_SOURCE_DIR/scripts/own_process.bash"
QT_QPA_PLATFORM=xcb "$prog" -b "$script" >"$shot.log" 2>&1 &
pid=$!
own_process "$pid"
win=
for _ in $(seq 1 600); do
    win=$(xdotool search --onlyvisible --name "^Page Setup\$" 2>/dev/null | head -1 || true)
    [[ -n $win ]] && break
    sleep 0.1
done
[[ -n $win ]] || { echo "no Page Setup window" >&2; signal_own TERM "$pid"; exit 1; }
# The window's picture once it shows the preview's red and blue and two dumps half a second apart
# agree (a minute at most).
outlined() {
    /usr/bin/python3 -c 'import sys; d = open(sys.argv[1], "rb").read()
sys.exit(0 if b"\xff\x00\x00" in d and b"\x00\x00\xff" in d else 1)' "$1"
}
last=
for _ in $(seq 1 120); do
    xwd -silent -id "$win" | xwdtopnm >"$shot.new" 2>/dev/null
    now=$(sha256sum <"$shot.new")
    if [[ $now == "$last" ]] && outlined "$shot.new"; then
        mv "$shot.new" "$shot"
        break
    fi
    last=$now
    sleep 0.5
done
[[ -s $shot ]]
echo "shot $?"
signal_own TERM "$pid"
wait "$pid" 2>/dev/null || true
SH
chmod +x "$work/session.sh"
out=$(timeout 600 bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1280x1024x24" \
    bash "$KESTRUM_SOURCE_DIR/tests/e2e/under_openbox.bash" \
    "$work/session.sh" "$prog" page.ksb "$work/shot.ppm" || true)
[[ $out == "shot 0" && -s $work/shot.ppm ]] || fail "session: $out $(cat "$work/shot.ppm.log" 2>/dev/null)"
# The contents' blue outline, and the thumbnail inside it (2 cells in) against GDAL.
size=$(/usr/bin/python3 - "$work/shot.ppm" <<'PY'
import sys
def ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end]); pos = end
    return int(fields[1]), int(fields[2]), data[pos + 1:]
w, h, px = ppm(sys.argv[1])
at = lambda x, y: tuple(px[3 * (y * w + x):3 * (y * w + x) + 3])
blue = [(x, y) for y in range(h) for x in range(w) if at(x, y) == (0, 0, 255)]
red = [(x, y) for y in range(h) for x in range(w) if at(x, y) == (255, 0, 0)]
assert blue and red, "no outlines"
x0, x1 = min(p[0] for p in blue), max(p[0] for p in blue)
y0, y1 = min(p[1] for p in blue), max(p[1] for p in blue)
print(x0 + 2, y0 + 2, x1 - x0 + 1 - 4, y1 - y0 + 1 - 4)
PY
) || fail "no preview outlines in the window"
read -r tx ty tw th <<<"$size"
gdal_translate -q -of PNM -outsize "$tw" "$th" -r nearest "$data/rgb" "$work/ref.ppm"
/usr/bin/python3 - "$work/shot.ppm" "$work/ref.ppm" "$tx" "$ty" <<'PY' || fail "the window's thumbnail differs from GDAL's"
import sys
def ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end]); pos = end
    return int(fields[1]), int(fields[2]), data[pos + 1:]
w, h, px = ppm(sys.argv[1])
rw, rh, ref = ppm(sys.argv[2])
tx, ty = int(sys.argv[3]), int(sys.argv[4])
shot = lambda x, y: px[3 * ((ty + y) * w + tx + x):3 * ((ty + y) * w + tx + x) + 3]
want = lambda x, y: ref[3 * (y * rw + x):3 * (y * rw + x) + 3]
same = near = 0
for y in range(rh):
    for x in range(rw):
        v = shot(x, y)
        if v == want(x, y):
            same += 1
        elif any(0 <= y + dy < rh and 0 <= x + dx < rw and v == want(x + dx, y + dy)
                 for dy in (-1, 0, 1) for dx in (-1, 0, 1)):
            near += 1
assert same >= 0.99 * rw * rh and same + near == rw * rh, (same, near, rw * rh)
PY
echo "page screen: ok"
