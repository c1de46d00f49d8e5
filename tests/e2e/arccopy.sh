#!/usr/bin/env bash
# ksm_arccopy copies coverages written independently of the library (both namings, both byte
# orders, both precisions); GDAL's AVCBin driver reads every copy of one naming alike, and their
# arcs as it reads the big-endian originals. A copy never overwrites a coverage.
set -euo pipefail
copy="$KESTRUM_BIN/ksm_arccopy"
make="$KESTRUM_SOURCE_DIR/tests/support/make_coverage.py"
work=$(mktemp -d "$KSMTMP/e2e-arccopy-XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }
report() { ogrinfo -ro -al "$1" 2>&1 | grep -v -e '^INFO: Open' -e '^ *[A-Z]*\[' -e '^    ' \
    -e '^Layer SRS WKT' -e '^Data axis' -e '^PROJCRS' -e 'using driver'; }
arcs() { report "$1" | sed -n '/^Layer name: ARC/,/^Layer name: /p'; }

for naming in ext plain; do
    reference=""
    for variant in big:single little:single big:double little:double; do
        order=${variant%:*} precision=${variant#*:}
        src="$work/src_${naming}_${order}_$precision"
        python3 "$make" "$src" "$naming" "$order" "$precision"
        "$copy" "$src" roads "$work/copy_${naming}_${order}_$precision" roads ||
            fail "copy of $naming $order $precision"
        got=$(report "$work/copy_${naming}_${order}_$precision/roads")
        grep -q 'NAME (String) = Short road' <<<"$got" || fail "attributes of $naming $order"
        if [[ -z $reference ]]; then
            reference=$got
            [[ $(arcs "$src/roads") == $(arcs "$work/copy_${naming}_${order}_$precision/roads") ]] ||
                fail "arcs of the $naming copy differ from the original's"
        else
            [[ $got == "$reference" ]] || fail "$naming $order $precision reads differently"
        fi
    done
done

# The same name again is refused and the first copy stays as it was.
before=$(cd "$work/copy_ext_big_single" && find . -type f -exec md5sum {} + | sort)
if "$copy" "$work/src_ext_big_single" roads "$work/copy_ext_big_single" roads 2>"$work/err"; then
    fail "a second copy under the same name succeeded"
fi
grep -q "Cover roads exists. It must be deleted first." "$work/err" || fail "message: $(cat "$work/err")"
after=$(cd "$work/copy_ext_big_single" && find . -type f -exec md5sum {} + | sort)
[[ $before == "$after" ]] || fail "the first copy changed"
"$copy" 2>/dev/null && fail "no arguments accepted"
exit 0
