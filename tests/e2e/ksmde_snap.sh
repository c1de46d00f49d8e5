#!/usr/bin/env bash
# ksmde_snap draws the fixture rgb.alg through roam_memory and, on Qt's offscreen platform,
# through roam_qt: both pictures equal gdal_translate's PNM of the fixture's ENVI twin, and the
# busy callbacks come as 0, 8, 1, once each. Under Xvfb the window that --show opens, captured
# with xwd, equals the same picture. A missing dataset is reported once as error 7 with the
# engine's text; a view whose layers are all off shows no data and reports nothing.
set -euo pipefail
snap="$KESTRUM_BIN/ksmde_snap"
data="$KESTRUM_TEST_DATA/ksmde"
tmp=$(mktemp -d "${KSMTMP:-/tmp}/ksmde_snap.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

gdal_translate -q -of PNM "$data/rgb" "$tmp/ref.ppm"
ppmtoppm <"$tmp/ref.ppm" >"$tmp/ref_n.ppm"

for mode in memory qt; do
    args=()
    [[ $mode == qt ]] && args=(--qt)
    QT_QPA_PLATFORM=offscreen "$snap" "$data/rgb.alg" 320 256 "$tmp/$mode.ppm" "${args[@]}" \
        --log "$tmp/$mode.log" || fail "$mode: ksmde_snap failed"
    ppmtoppm <"$tmp/$mode.ppm" >"$tmp/${mode}_n.ppm"
    cmp "$tmp/ref_n.ppm" "$tmp/${mode}_n.ppm" || fail "$mode: the picture differs from GDAL's"
    busy=$(grep -E '^cb (0|1|8)$' "$tmp/$mode.log" | tr '\n' ' ')
    [[ $busy == "cb 0 cb 8 cb 1 " ]] || fail "$mode: busy callbacks $busy"
    ! grep -q '^cb 7' "$tmp/$mode.log" || fail "$mode: an error was reported"
done

# The shown window under Xvfb, captured from the screen.
cat >"$tmp/show.sh" <<SHOW
set -e
source "$KESTRUM_SOURCE_DIR/scripts/own_process.bash"
QT_QPA_PLATFORM=xcb "$snap" "$data/rgb.alg" 320 256 "$tmp/shown.ppm" --qt --show --log "$tmp/show.log" &
pid=\$!
own_process "\$pid"
for i in \$(seq 1 600); do [ -s "$tmp/shown.ppm" ] && break; sleep 0.1; done
# The screen as it shows the window: taken again until it has the picture, a minute at most.
for i in \$(seq 1 120); do
    xwd -root -silent >"$tmp/shot.xwd"
    xwdtopnm "$tmp/shot.xwd" 2>/dev/null | pamcut -left 0 -top 0 -width 320 -height 256 |
        pamdepth 255 | ppmtoppm >"$tmp/shot_n.ppm" || true
    cmp -s "$tmp/ref_n.ppm" "$tmp/shot_n.ppm" && break
    sleep 0.5
done
signal_own TERM "\$pid"
wait \$pid || true
SHOW
bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 640x480x24" \
    bash "$tmp/show.sh" || fail "the X session failed"
xwdtopnm "$tmp/shot.xwd" 2>/dev/null | pamcut -left 0 -top 0 -width 320 -height 256 |
    pamdepth 255 | ppmtoppm >"$tmp/shot_n.ppm"
cmp "$tmp/ref_n.ppm" "$tmp/shot_n.ppm" || fail "the window on the screen differs from GDAL's picture"

# A dataset that does not exist: error 7, once, with the engine's text.
QT_QPA_PLATFORM=offscreen "$snap" "$data/rgb_missing.alg" 320 256 "$tmp/missing.ppm" \
    --log "$tmp/missing.log" 2>"$tmp/missing.err" || fail "missing: ksmde_snap failed"
[[ $(grep -c '^cb 7 7$' "$tmp/missing.log") == 1 ]] || fail "missing: error 7 not reported once"
grep -q 'Cannot open file "no_such_dataset.kss"' "$tmp/missing.err" || fail "missing: no text"

# Every layer off: no error, and no pixel of the data (an empty view: the algorithm's
# background colour, black, and the grey 128 of the hatch).
QT_QPA_PLATFORM=offscreen "$snap" "$data/rgb_off.alg" 320 256 "$tmp/off.ppm" \
    --log "$tmp/off.log" || fail "off: ksmde_snap failed"
! grep -q '^cb 7' "$tmp/off.log" || fail "off: an error was reported"
colours=$(ppmhist -noheader "$tmp/off.ppm" | awk '{print $1 "," $2 "," $3}' | sort | tr '\n' ' ')
[[ $colours == "0,0,0 128,128,128 " ]] || fail "off: colours $colours"
echo "ksmde_snap: all checks passed"
