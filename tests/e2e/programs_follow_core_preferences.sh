#!/usr/bin/env bash
# The programs of the suite follow the user's preferences in the core's own operations, read
# when each starts: ksswarp writing a GeoTIFF writes its world file with the header only when
# "WriteWorldFileOnHeaderUpdate" is on (the world file of the save itself is off), and ksm_runalg
# draws a UTM 55 layer into a UTM 56 algorithm only when "UseReprojectOnFly" is on.
set -euo pipefail
data="$KESTRUM_TEST_DATA/g_kestrum"
work=$(mktemp -d "${KSMTMP:-/tmp}/corepref.XXXXXX")
trap 'rm -rf "$work"' EXIT
export KSM_REGISTRY_DIR="$work/registry" KSSWARP_FAIL_PAUSE=0 QT_QPA_PLATFORM=offscreen
fail() { echo "FAIL: $*" >&2; exit 1; }
# The registry of the user with the one preference given.
prefer() {
    mkdir -p "$KSM_REGISTRY_DIR/user"
    printf '%s\n' '[Software\Nordvane Imaging\Common]' '"WriteWorldFileOnSave"=1:0\x00' \
        "\"$1\"=1:$2\\x00" >"$KSM_REGISTRY_DIR/user/registry"
}
cd "$work"
cp "$data"/utm55 "$data"/utm55.kss .

for on in 1 0; do
    prefer WriteWorldFileOnHeaderUpdate "$on"
    rm -f out.tif out.tfw out.kss
    "$KESTRUM_BIN/ksswarp" -tmap -dWGS84 -pNUTM56 utm55.kss out.tif >log 2>&1 || fail "ksswarp: $(cat log)"
    [[ -f out.tif ]] || fail "ksswarp wrote no GeoTIFF: $(cat log)"
    if [[ $on == 1 ]]; then
        [[ -f out.tfw ]] || fail "no world file with the header while the preference is on"
        # The world file places the GeoTIFF where GDAL's own reading of it does.
        want=$(gdalinfo -json out.tif | python3 -c 'import json, sys
t = json.load(sys.stdin)["geoTransform"]
print("%.3f %.3f" % (t[0] + t[1] / 2, t[3] + t[5] / 2))')
        got=$(LC_ALL=C awk 'NR == 5 {x = $1} NR == 6 {printf "%.3f %.3f\n", x, $1}' out.tfw)
        [[ $got == "$want" ]] || fail "the world file's top-left cell $got, GDAL's $want"
    else
        [[ ! -e out.tfw ]] || fail "a world file with the header while the preference is off"
    fi
done

# A UTM 56 algorithm around the dataset's place: its layer is in UTM 55.
source "$(dirname "$0")/utm56_alg.bash"
utm56_alg "$data/utm55.alg" utm56.alg
grep -q "NUTM56" utm56.alg && ! grep -q "= 500000$" utm56.alg || fail "algorithm: $(cat utm56.alg)"
# How many pixels of the image differ from its top-left one, off the layer: the cells drawn.
drawn() {
    python3 -c 'import sys
d = open(sys.argv[1], "rb").read().split(b"\n", 3)[3]
print(sum(1 for i in range(0, len(d), 3) if d[i:i + 3] != d[0:3]))' "$1"
}
for on in 1 0; do
    prefer UseReprojectOnFly "$on"
    rm -f out.ppm
    status=0
    "$KESTRUM_BIN/ksm_runalg" utm56.alg out.ppm >log 2>&1 || status=$?
    ! grep -q Sanitizer log || fail "ksm_runalg: $(cat log)"
    if [[ $on == 1 ]]; then
        [[ $status == 0 ]] || fail "ksm_runalg with reprojection: $status $(cat log)"
        [[ $(drawn out.ppm) -gt 1000 ]] || fail "the reprojected layer is not drawn: $(cat log)"
    else
        [[ $status != 0 || ! -e out.ppm || $(drawn out.ppm) == 0 ]] ||
            fail "the UTM 55 layer was drawn without reprojection: $status $(cat log)"
    fi
done
echo OK
