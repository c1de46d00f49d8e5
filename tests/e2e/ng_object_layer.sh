#!/usr/bin/env bash
# The object layer through its probe program, on a copy of the installation's examples and a
# private registry store: the engine is ready once the library is loaded, dataset headers survive
# a load and save, cells and coordinates agree with GDAL and PROJ, and the header beside a
# compressed image names its bands.
set -euo pipefail
probe="$KESTRUM_TEST_BIN/ng_probe"
lib="$KESTRUM_BIN/libkestrum_ng.so"
work=$(mktemp -d "$KSMTMP/e2e-ng-XXXXXX")
trap 'rm -rf "$work"' EXIT
export KSM_REGISTRY_DIR="$work/registry"
mkdir -p "$work/ex" "$work/W"
cp -r "$KESTRUM"/examples/* "$work/ex/"
ex="$work/ex"

fail() { echo "FAIL: $*"; exit 1; }

# --- Loading: nothing but the library's load initialises the engine. ---
out=$("$probe" init "$ex/rgb_composite.alg") || fail "init: $out"
[[ $out == "open 0" ]] || fail "init: $out"
# Without an installation the load-time start-up fails and says why; the core library derives
# every other variable (KSM_MACHINE_TYPE among them) from the installation it finds.
if out=$(env -u KESTRUM -u KESTRUMDEV "$probe" init "$ex/rgb_composite.alg"); then
    fail "opened without an installation: $out"
fi
grep -qx 'loaded 28 Environment variable "KESTRUM" not set' <<<"$out" || fail "no installation: $out"

symbols=$(nm -DC --defined-only "$lib")
for s in 'KSM::Initialise(char\*)' 'CKSMString::CKSMString' 'CKSMError::GetErrorNumber' \
    'CKSMDatasetHeader::Load'; do
    grep -q " $s" <<<"$symbols" || fail "$s not exported"
done
weak=$(awk '$2 ~ /^[WwVvu]$/' <<<"$symbols")
[[ -z $weak ]] || fail "weak symbols in $lib: $weak"

# --- Headers: a load and save keeps every member; a second one changes nothing. ---
for kss in "$ex"/*.kss; do
    n=$(basename "$kss")
    mkdir -p "$work/once" "$work/twice"
    "$probe" hdr "$kss" "$work/once/$n" >/dev/null || fail "hdr $n"
    "$probe" hdr "$work/once/$n" "$work/twice/$n" >/dev/null || fail "hdr again $n"
    lost=$(diff "$kss" "$work/once/$n" | grep '^<' | grep -v $'^< \tName\t' || true)
    [[ -z $lost ]] || fail "$n lost members: $lost"
    # (Name says where the header was read from, LastUpdated when it was written.)
    strip() { grep -Ev $'^\t(Name|LastUpdated)\t' "$1"; }
    cmp <(strip "$work/once/$n") <(strip "$work/twice/$n") ||
        fail "$n changed in a second round trip"
done
# A name too short for a header: a native dataset's data file is its raw data, kept as it was.
cp "$ex/valley_image" "$work/before"
if out=$("$probe" hdr "$ex/valley_image.kss" ab); then fail "short name accepted: $out"; fi
[[ $out == "hdr 12 "*"Header file name too short"* ]] || fail "short name: $out"
cmp "$work/before" "$ex/valley_image" || fail "the data file changed"

# --- Conversions against GDAL's affine transform of the ENVI twin and against PROJ. ---
cat >"$ex/valley_elevation.hdr" <<'EOF'
ENVI
samples = 160
lines = 120
bands = 1
header offset = 0
file type = ENVI Standard
data type = 4
interleave = bsq
byte order = 0
map info = {UTM, 1, 1, 320000, 5900000, 30, 30, 55, South, WGS-84}
EOF
gt=$(gdalinfo -json "$ex/valley_elevation" |
    /usr/bin/python3 -c 'import json,sys; print(*json.load(sys.stdin)["geoTransform"])')
read -r ours_x ours_y < <("$probe" cell2coord "$ex/valley_elevation.kss" 10.5 20.5)
/usr/bin/python3 - "$ours_x" "$ours_y" $gt <<'EOF' || fail "cell2coord differs from GDAL"
import sys
x, y, g0, g1, g2, g3, g4, g5 = map(float, sys.argv[1:])
ex, ey = g0 + 10.5 * g1 + 20.5 * g2, g3 + 10.5 * g4 + 20.5 * g5
sys.exit(0 if abs(x - ex) <= 1e-9 and abs(y - ey) <= 1e-9 else 1)
EOF
read -r lat lon < <("$probe" cell2coord "$ex/valley_elevation.kss" 10.5 20.5 WGS84 GEODETIC)
read -r plon plat _ < <(echo "$ours_x $ours_y" |
    cs2cs +proj=utm +zone=55 +south +datum=WGS84 +to +proj=longlat +datum=WGS84 -f %.12f)
/usr/bin/python3 - "$lat" "$lon" "$plat" "$plon" <<'EOF' || fail "geodetic: $lat $lon, PROJ $plat $plon"
import sys
lat, lon, plat, plon = map(float, sys.argv[1:])
sys.exit(0 if abs(lat - plat) <= 1e-9 and abs(lon - plon) <= 1e-9 else 1)
EOF
read -r cx cy < <("$probe" coord2cell "$ex/valley_elevation.kss" "$ours_x" "$ours_y")
/usr/bin/python3 -c "import sys; sys.exit(0 if abs($cx - 10.5) <= 1e-9 and abs($cy - 20.5) <= 1e-9 else 1)" ||
    fail "coord2cell: $cx $cy"
out=$("$probe" vcell2coord "$ex/valley_elevation.kss" 1,2,3 4,5)
[[ $out == $'points 2\n320030.0000000000 5899880.0000000000\n320060.0000000000 5899850.0000000000' ]] ||
    fail "vcell2coord: $out"

# --- The header beside a compressed image. The test translator reads any file of its own
# format whatever the name, so a stand-in image lets the core's reader read each header back. ---
image() { # path cells lines bands
    /usr/bin/python3 -c 'import struct,sys
p, c, l, b = sys.argv[1], *map(int, sys.argv[2:])
open(p, "wb").write(b"KTST" + struct.pack("<IIHBc", c, l, b, 2, b"L") + bytes(c * l * b))' "$@"
}
values() { grep -A1 'BandId Begin' "$1" | sed -n 's/^\t*Value\t*= "\(.*\)"$/\1/p' | paste -sd, -; }
check() { # source bands kind opacity expected-values
    rm -f "$work/W/city.kss"
    out=$("$probe" compressedhdr "$ex/$1" "$work/W/city.jp2" "$2" "$3" "$4") || fail "$*: $out"
    local h="$work/W/city.kss"
    grep -q $'^\tDataSetType\t= Translated$' "$h" || fail "$*: not translated"
    grep -q $'^\tDataFile\t= "city.jp2"$' "$h" || fail "$*: data file"
    [[ $(values "$h") == "$5" ]] || fail "$*: band values $(values "$h")"
    grep -q $'^\t\tNrOfBands\t= '"$2\$" "$h" || fail "$*: band count"
    image "$work/W/city.jp2" 160 120 "$2"
    "$probe" hdr "$h" "$work/W/back.kss" >/dev/null || fail "$*: not read back"
    [[ $(values "$work/W/back.kss") == "$5" ]] || fail "$*: read back $(values "$work/W/back.kss")"
}
check valley_image.kss 4 rgb 1 "Red,Green,Blue,AllOpacity"
check valley_elevation.kss 2 grey 1 "Grey,AllOpacity"
check valley_elevation.kss 1 grey 1 "Grey"
check valley_image.kss 5 multi 0 "blue,green,red,nir"
echo "object layer: ok"
