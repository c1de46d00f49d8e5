#!/usr/bin/env bash
# ksm_runalg over outputs that exist: a run whose input is cut short after its header, or whose
# files may not grow past 64 KiB ("ulimit -f"), fails naming what failed and leaves the previous
# image, header and data file byte for byte, with no temporary file beside them; a good run then
# replaces them.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cp "$KESTRUM"/examples/valley_image "$KESTRUM"/examples/valley_image.kss \
   "$KESTRUM"/examples/rgb_composite.alg "$KESTRUM"/examples/ndvi_dataset.alg "$work"
cd "$work"
run() { "$KESTRUM_BIN/ksm_runalg" rgb_composite.alg out.ppm ndvi_dataset.alg out.kss; }
run >/dev/null 2>&1 || fail "the first run failed"
mkdir keep
cp out.ppm out.kss out keep/
files() { ls | grep -vx keep; }
listing=$(files)
unchanged() {
    for f in out.ppm out.kss out; do
        cmp -s "$f" "keep/$f" || fail "$1: $f changed"
    done
    [[ "$(files)" == "$listing" ]] || fail "$1: files left beside the outputs: $(files)"
}

# The input's data cut short after its header's promise.
cp valley_image keep/valley_image
head -c 20000 keep/valley_image >valley_image
if run >log 2>&1; then fail "a run over a cut input succeeded"; fi
grep -q 'cannot read rgb_composite.alg' log || fail "the image run does not name its input: $(cat log)"
grep -q 'cannot read ndvi_dataset.alg' log || fail "the dataset run does not name its input: $(cat log)"
grep -q 'valley_image' log || fail "the message does not name the data file: $(cat log)"
grep -q 'cannot write' log && fail "the output is blamed: $(cat log)"
rm log
unchanged "cut input"
cp keep/valley_image valley_image

# Files that may not grow past 64 KiB: the dataset (75 KiB of reals) cannot be written.
if (ulimit -f 64; "$KESTRUM_BIN/ksm_runalg" ndvi_dataset.alg out.kss) >log 2>&1; then
    fail "a run past the file size limit succeeded"
fi
grep -q 'cannot write out.kss' log || fail "the failed write is not reported: $(cat log)"
rm log
unchanged "file size limit"

# A good run replaces all three.
rm -r keep
run >/dev/null 2>&1 || fail "the last run failed"
[[ "$(files)" == "$listing" ]] || fail "files left after a good run: $(files)"
echo OK
