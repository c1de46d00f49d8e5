#!/usr/bin/env bash
# Map items drawn by the PostScript interpreter over the display engine's RGB fixture: a scale
# bar and a north arrow leave, with KSMGS_DONT_UNLINK, one private file each (mode 0600) in the
# private temporary directory, which stock Ghostscript renders after the prologue the canvas's
# interpreter was sent; both items are drawn by the same interpreter; a private temporary
# directory whose name holds "(" and a blank changes nothing; a legend whose PostScript fails reports the
# interpreter's "Error:" line and goes to fast preview.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkmapitem.XXXXXX")
trap 'rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
export QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
fail() { echo "FAIL: $*" >&2; exit 1; }
cp "$KESTRUM_TEST_DATA"/ksmde/rgb "$KESTRUM_TEST_DATA"/ksmde/rgb.kss "$KESTRUM_TEST_DATA"/ksmde/rgb.alg "$work/"

# A test installation whose legend rules hold one more: a legend whose PostScript fails.
mkdir -p "$work/tree/legendrules" "$work/tree/legendps"
for d in "$KESTRUM"/*; do
    case $(basename "$d") in legendrules | legendps) ;; *) ln -s "$d" "$work/tree/" ;; esac
done
for f in "$KESTRUM"/legendrules/* "$KESTRUM"/legendps/*; do
    ln -s "$f" "$work/tree/$(basename "$(dirname "$f")")/"
done
sed 's/northarrow.ps/broken.ps/; s/North arrow turned with the map/A legend that fails/' \
    "$KESTRUM/legendrules/Legends/NorthArrow.ldd" >"$work/tree/legendrules/Broken.ldd"
printf 'kestrum_no_such_operator\n' >"$work/tree/legendps/broken.ps"
export KESTRUM="$work/tree"

run() { # <runtime directory, which holds the private temporary directory> and the steps
    XDG_RUNTIME_DIR="$1" KSMGS_DONT_UNLINK=1 "$probe" >"$work/out.txt" 2>"$work/err.txt" ||
        fail "probe: $(err_report "$work/err.txt")"
}
has() { grep -qF -- "$2" <<<"$1" || fail "expected '$2' in:
$1"; }

for tmp in "$work/run" "$work/odd (run"; do
    mkdir -m 700 "$tmp"
    run "$tmp" <<STEPS
window-at 0 0 320 256
open $work/rgb.alg
idle
annot-open
idle
annot-objects add poly 10 100 200 100
annot-hit 50 159
annot-hit 50 165
dump $work/before.ppm
map-item Legends/ScaleBar 20 20 150 60
map-item Legends/NorthArrow 250 150 300 230
dump $work/after.ppm
gs-prologue $work/prologue.ps
map-item Broken 100 100 140 140
map-window-size 420 330
map-item Legends/ScaleBar 20 20 150 60
exit
STEPS
    out=$(cat "$work/out.txt")
    # A 1-point line at 96 dots per inch is hit within (1 + 4) x 96 / 72 cells: 3 off hits, 9 misses.
    [[ $(grep -c "^hit: 0$" <<<"$out") == 1 && $(grep -c "^hit: none$" <<<"$out") == 1 ]] ||
        fail "$tmp: clicks by the line: $(grep '^hit:' <<<"$out")"
    [[ $(grep -c "^map-item: 0$" <<<"$out") == 3 ]] || fail "$tmp: the items did not draw: $out"
    # The first two by one interpreter; after the resize, by a new one.
    pids=$(grep -o "gs-pid [0-9]*" <<<"$out")
    [[ $(head -2 <<<"$pids" | sort -u | wc -l) == 1 && $(sort -u <<<"$pids" | wc -l) == 2 ]] ||
        fail "$tmp: interpreters: $pids"
    has "$out" "item 1 gs-pid"
    has "$out" "dpi 96 96 size 320 256"
    # The failing legend: error 163 with the interpreter's line, and fast preview.
    has "$out" "map-item: 163 Unable to draw the Map Composition Object"
    has "$out" "Error: /undefined"
    has "$out" "notice: error drawing map comp item: Unable to draw the Map Composition Object"
    [[ $(grep -c "^fast preview: 1$" <<<"$out") == 1 ]] || fail "$tmp: fast preview: $out"
    # The item files, private in the private temporary directory: the two items, and the
    # failing legend's twice (drawn, then by the draw handler that switches it); after the
    # resize the window's objects are laid out again and its items drawn anew, then the last.
    mapfile -t files < <(find "$tmp" -name 'ksmgs*.ps' -printf '%T@ %p\n' | sort -n | cut -d' ' -f2-)
    [[ ${#files[@]} -ge 5 ]] || fail "$tmp: ${#files[@]} item files: ${files[*]}"
    for i in 0 1 2 3; do
        grep -q kestrum_no_such_operator "${files[$i]}" && failing=1 || failing=0
        [[ $failing == $((i >= 2)) ]] || fail "$tmp: item file $i: ${files[*]}"
    done
    for f in "${files[@]}"; do
        [[ $(stat -c %a "$f") == 600 && $(stat -c %a "$(dirname "$f")") == 700 ]] ||
            fail "$tmp: $f is not private"
    done
done

# Stock Ghostscript renders the prologue and the two good items at the window's size, a cell a
# unit (the prologue carries the window's 96 dpi): each paints inside its box.
good=()
for f in "${files[@]}"; do grep -q kestrum_no_such_operator "$f" || good+=("$f"); done
[[ ${#good[@]} -ge 3 ]] || fail "${#good[@]} item files without the failing legend"
# The two drawn before the resize, which the prologue was written for.
cat "$work/prologue.ps" "${good[0]}" "${good[1]}" >"$work/all.ps"
printf '\nKSMGSshowpage\n' >>"$work/all.ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -g320x256 -sOutputFile="$work/gs.ppm" \
    "$work/all.ps" >/dev/null 2>&1 || fail "stock Ghostscript failed on the items"
# The cells the items changed in the window's picture are those Ghostscript paints (non-white),
# each within one cell of one of the other's, on at least 99 %.
/usr/bin/python3 - "$work/gs.ppm" "$work/before.ppm" "$work/after.ppm" <<'PY' || fail "the window's items differ from Ghostscript's"
import sys
def ppm(path):
    lines = open(path, "rb").read().split(b"\n")
    fields, rest = [], 0
    while len(fields) < 4:
        line = lines[rest]; rest += 1
        if not line.startswith(b"#"):
            fields += line.split()
    return int(fields[1]), int(fields[2]), b"\n".join(lines[rest:])
w, h, gs = ppm(sys.argv[1])
bw, bh, before = ppm(sys.argv[2])
aw, ah, after = ppm(sys.argv[3])
assert (w, h) == (bw, bh) == (aw, ah), ((w, h), (bw, bh), (aw, ah))
cell = lambda b, x, y: b[3 * (y * w + x):3 * (y * w + x) + 3]
painted = {(x, y) for y in range(h) for x in range(w) if cell(gs, x, y) != b"\xff\xff\xff"}
changed = {(x, y) for y in range(h) for x in range(w) if cell(before, x, y) != cell(after, x, y)}
assert len(painted) > 200, len(painted)
# The boxes in window cells (x from the left, y from the bottom): scale bar, north arrow.
for x0, y0, x1, y1, least in ((20, 20, 150, 60, 500), (250, 150, 300, 230, 200)):
    inside = sum(1 for x, y in painted if x0 <= x < x1 and h - y1 <= y < h - y0)
    assert inside >= least, ((x0, y0, x1, y1), inside)
near = lambda p, s: any((p[0] + dx, p[1] + dy) in s for dx in (-1, 0, 1) for dy in (-1, 0, 1))
both = painted | changed
matched = sum(1 for p in both if near(p, painted) and near(p, changed))
assert matched >= 0.99 * len(both), (matched, len(both), len(painted), len(changed))
PY
echo "map items: ok"
