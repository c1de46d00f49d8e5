#!/usr/bin/env bash
# Dataset headers of impossible sizes through the installed program: a header of 0, -100 or
# -2147483648 lines or cells, or of 2147483647 x 2147483647 cells, set as a layer's dataset and
# drawn in a window, ends the -b script at once with status 1 and the message that names the
# dataset, where the drawing never ended or the program was ended by the engine; opened into a
# window with File > Open, the refusal leaves the program drawing the next file it opens, as GDAL
# makes it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
prog="$KESTRUM_BIN/g_kestrum"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
data="$KESTRUM_TEST_DATA/ksmde"
work=$(mktemp -d "${KSMTMP:-/tmp}/gksizes.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

# sized NAME LINES CELLS: the RGB example's header with those sizes, over its data.
sized() {
    sed -e "s/NrOfLines\t= 256/NrOfLines\t= $2/" -e "s/NrOfCellsPerLine\t= 320/NrOfCellsPerLine\t= $3/" \
        "$data/rgb.kss" >"$work/$1.kss"
    ln -sf "$data/rgb" "$work/$1"
}
# The script on the standard input, the dataset named in it: the program splits its -b argument at
# blanks, and the test's folder may hold one.
draw() {
    printf '$w = NEW WINDOW\n$a = NEW ALGORITHM\nSET LAYER DATASET TO "%s"\nCOPY $a TO $w\nGO $w\n' "$1"
    printf 'EXIT 3 "drawn"\n'
}
for c in "no_lines 0 320 zero height" "negative 256 -100 zero width" \
    "least -2147483648 320 zero height" \
    "huge 2147483647 2147483647 2147483647 cells per line"; do
    read -r name lines cells want <<<"$c"
    sized "$name" "$lines" "$cells"
    set +e
    out=$(draw "$work/$name.kss" | timeout 600 "$prog" -b - 2>&1)
    rc=$?
    set -e
    [[ $rc == 1 && $out == *"The Dataset \"$work/$name.kss\" has $want"* ]] ||
        fail "$name: status $rc: $out"
done

timeout 600 "$probe" >"$work/probe.txt" 2>"$work/probe.err" <<STEPS ||
window-at 0 0 320 256
open $work/huge.kss
batch-wait
idle
open $work/no_lines.kss
batch-wait
idle
open $data/rgb.alg
idle
dump $work/after.ppm
exit
STEPS
    fail "probe: $(err_report "$work/probe.err")"
gdal_translate -q -of PNM "$data/rgb" "$work/ref.ppm"
cmp <(ppmtoppm <"$work/ref.ppm") <(ppmtoppm <"$work/after.ppm") ||
    fail "the window after the refusals differs from GDAL's picture"
echo OK
