#!/usr/bin/env bash
# ksm_arccopy copies coverages written independently of the library (both namings, both byte
# orders, both precisions). GDAL's AVCBin driver reads every copy of one naming alike, and each
# copy of a big-endian original (the order GDAL reads) as it reads the original. A copy never
# overwrites a coverage.
set -euo pipefail
copy="$KESTRUM_BIN/ksm_arccopy"
make="$KESTRUM_SOURCE_DIR/tests/support/make_coverage.py"
work=$(mktemp -d "$KSMTMP/e2e-arccopy-XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }
report() { ogrinfo -ro -al "$1" 2>&1 | grep -v -e '^INFO: Open' -e '^ *[A-Z]*\[' -e '^    ' \
    -e '^Layer SRS WKT' -e '^Data axis' -e '^PROJCRS' -e 'using driver'; }
without_texts() { awk '/^Layer name: /{skip = $3 == "TXT"} !skip'; }

# A saved coverage's polygons are in "pff"/"pfx"; GDAL reads polygons only from "pal"/"pax". The
# view is a copy of the workspace with the two files under those names.
gdal_view() {
    local ws=$1 sfx=$2 view=$1.gdal
    cp -r "$ws" "$view"
    mv "$view/roads/pff$sfx" "$view/roads/pal$sfx"
    mv "$view/roads/pfx$sfx" "$view/roads/pax$sfx"
    echo "$view/roads"
}

for naming in ext plain; do
    sfx=""
    [[ $naming == ext ]] && sfx=.adf
    reference=""
    for variant in big:single little:single big:double little:double; do
        order=${variant%:*} precision=${variant#*:}
        src="$work/src_${naming}_${order}_$precision"
        dst="$work/copy_${naming}_${order}_$precision"
        /usr/bin/python3 "$make" "$src" "$naming" "$order" "$precision"
        "$copy" "$src" roads "$dst" roads || fail "copy of $naming $order $precision"
        got=$(report "$dst/roads")
        grep -q 'NAME (String) = Short road' <<<"$got" || fail "attributes of $naming $order"
        if [[ -z $reference ]]; then
            reference=$got
        else
            [[ $got == "$reference" ]] || fail "$naming $order $precision reads differently"
        fi
        [[ $order == big ]] || continue
        original=$(report "$src/roads")
        seen=$(report "$(gdal_view "$dst" "$sfx")")
        grep -q '^Layer name: PAL' <<<"$seen" || fail "no polygons in the $naming copy"
        if [[ $precision == single ]]; then
            [[ $seen == "$original" ]] || fail "the $naming copy reads unlike its original:
$(diff <(echo "$original") <(echo "$seen"))"
        else
            # Copies are single precision. GDAL places a text of the double-precision layout at
            # its first leader point, one of the single-precision layout at its first placement
            # point (the single-precision original above shows the copy's texts right).
            [[ $(without_texts <<<"$seen") == $(without_texts <<<"$original") ]] ||
                fail "the $naming copy of the double-precision original reads unlike it"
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
