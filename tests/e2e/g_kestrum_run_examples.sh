#!/usr/bin/env bash
# The scripted road of run.sh under Xvfb: g_kestrum -b runs RunExamples.ksb, which saves every
# example algorithm as a dataset and shows the RGB composite in a window; the window's picture
# is GDAL's picture of the saved composite at the window's size, and a script that fails ends
# the program with its status.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${KSMTMP:-/tmp}/gkrunex.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
prog="$KESTRUM_BIN/g_kestrum"
road="$KESTRUM_SOURCE_DIR/scripts/run_examples.sh"
# session OUT PICTURE: the road under Xvfb; its status is the function's.
session() {
    rm -f "$work/status"
    bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1280x1024x24" bash -c \
        'bash "$0" "$@"; echo $? >"$STATUS"' \
        "$KESTRUM_SOURCE_DIR/tests/e2e/under_openbox.bash" "$road" "$prog" "$@" || true
    [[ -s $work/status ]] || return 99
    return "$(cat "$work/status")"
}
export STATUS="$work/status"

# The installation's examples whose data the tree holds (run.sh makes the Olinda ones first).
mkdir -p "$work/tree/examples"
for d in "$KESTRUM"/*; do [[ $(basename "$d") == examples ]] || ln -s "$d" "$work/tree/"; done
for f in "$KESTRUM"/examples/*; do [[ $(basename "$f") == olinda* ]] || ln -s "$f" "$work/tree/examples/"; done
full="$KESTRUM"
export KESTRUM="$work/tree"
# An output folder whose path holds a space and a letter outside ASCII, as a user's may.
out="$work/out dir ü"
session "$out" "$out/window.png" || fail "run: status $?"
algs=$(cd "$work/tree/examples" && ls *.alg)
for a in $algs; do
    n=${a%.alg}
    [[ -s $out/$n.kss && -s $out/$n ]] || fail "no dataset for $a"
    grep -qx "saved ./$n.kss"$'\r' "$out/RunExamples.log" || fail "log: no $n"
done
[[ $(tail -c 6 "$out/RunExamples.log") == "done"$'\r' ]] || fail "log: $(cat -A "$out/RunExamples.log")"

# The window against GDAL: the saved composite (blue, green, red in the file) read through an
# ENVI twin and sampled to the window's size.
pngtopnm "$out/window.png" >"$work/window.ppm"
read -r w h < <(head -c 20 "$work/window.ppm" | sed -n 2p)
grep -q "NrOfCellsPerLine	= 160" "$out/rgb_composite.kss" || fail "composite width"
printf 'ENVI\nsamples = 160\nlines = 120\nbands = 3\nheader offset = 0\nfile type = ENVI Standard\ndata type = 1\ninterleave = bil\nbyte order = 0\n' \
    >"$out/rgb_composite.hdr"
gdal_translate -q -of PNM -b 3 -b 2 -b 1 -r nearest -outsize "$w" "$h" \
    "$out/rgb_composite" "$work/reference.ppm"
read -r share odd < <(/usr/bin/python3 "$here/window_matches.py" "$work/window.ppm" "$work/reference.ppm")
/usr/bin/python3 -c "import sys; sys.exit(0 if float('$share') >= 0.99 else 1)" ||
    fail "window: $share of the pixels are GDAL's"
[[ $odd == 0 ]] || fail "window: $odd pixels are no neighbour's value"

# The whole installation's examples: the Olinda algorithms name data the tree does not hold, so
# the script stops and the road ends with its status.
export KESTRUM="$full"
set +e
session "$work/failing" "$work/failing/window.png" 2>"$work/failing.err"
rc=$?
set -e
[[ $rc == 1 ]] || fail "failing: status $rc $(cat "$work/failing.err")"
grep -q "RunExamples.ksb ended with status 1" "$work/failing.err" || fail "failing: $(cat "$work/failing.err")"

# With the Landsat data converted as run.sh does, the window shows the natural colours: GDAL's
# picture of the saved olinda_natural dataset (blue, green, red in the file) at the window's size.
mkdir -p "$work/landsat/examples"
for d in "$full"/*; do [[ $(basename "$d") == examples ]] || ln -s "$d" "$work/landsat/"; done
cp "$full"/examples/*.alg "$work/landsat/examples/"
for f in "$full"/examples/*; do [[ $f == *.alg ]] || ln -s "$f" "$work/landsat/examples/"; done
"$full/../tools/real_examples" "$full/../sample-data/stars" "$work/landsat/examples" >/dev/null ||
    fail "real_examples"
export KESTRUM="$work/landsat"
session "$work/natural" "$work/natural/window.png" || fail "landsat run: status $?"
grep -qx "shown olinda_natural.alg"$'\r' "$work/natural/RunExamples.log" ||
    fail "landsat log: $(tail -3 "$work/natural/RunExamples.log")"
pngtopnm "$work/natural/window.png" >"$work/natural.ppm"
read -r w h < <(head -c 20 "$work/natural.ppm" | sed -n 2p)
cells=$(sed -n 's/.*NrOfCellsPerLine\t= \([0-9]*\).*/\1/p' "$work/natural/olinda_natural.kss")
lines=$(sed -n 's/.*NrOfLines\t= \([0-9]*\).*/\1/p' "$work/natural/olinda_natural.kss")
printf 'ENVI\nsamples = %d\nlines = %d\nbands = 3\nheader offset = 0\nfile type = ENVI Standard\ndata type = 1\ninterleave = bil\nbyte order = 0\n' \
    "$cells" "$lines" >"$work/natural/olinda_natural.hdr"
gdal_translate -q -of PNM -b 3 -b 2 -b 1 -r nearest -outsize "$w" "$h" \
    "$work/natural/olinda_natural" "$work/natural_ref.ppm"
read -r share odd < <(/usr/bin/python3 "$here/window_matches.py" "$work/natural.ppm" "$work/natural_ref.ppm")
# Enlarged 349 x 352 cells to the window's size, nearest neighbours of real imagery fall on
# either side of a cell edge in a column or row of eight: every pixel is one of GDAL's neighbours.
/usr/bin/python3 -c "import sys; sys.exit(0 if float('$share') >= 0.75 else 1)" ||
    fail "natural window: $share of the pixels are GDAL's"
[[ $odd == 0 ]] || fail "natural window: $odd pixels are no neighbour's value"
echo "run examples: ok"
