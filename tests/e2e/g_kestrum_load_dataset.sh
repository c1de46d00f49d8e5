#!/usr/bin/env bash
# Loading a dataset into the current layer, driven through the main program's probe: with no
# window, Load Dataset opens one and the raster chooser for its layer, and the chosen dataset gives
# the algorithm its extents; in an RGB window the layers that showed the same dataset follow the
# chosen one, and the window then draws exactly what GDAL makes of it; "OK this layer only" moves
# the current layer alone. A link layer edited by the vector editor gets the map-composition
# chooser for a ".KSV" file and the region chooser for a ".kss" one.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
data="$KESTRUM_TEST_DATA"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkload.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
# The lines the n-th step of that text printed (every such step without n).
section() {
    awk -v s="step: $1" -v n="${2:-0}" '$0 == s {k++; on = (n == 0 || k == n); next}
        /^step: / {on = 0} on' "$work/out.txt"
}

cp "$data"/g_kestrum/utm55 "$data"/g_kestrum/utm55.kss "$work/"
# Two datasets shaped as the RGB example (320 x 256, 3 bands of bytes, by line), other cells.
for name in b c; do
    /usr/bin/python3 - "$work/$name" "$name" <<'EOF'
import sys
path, name = sys.argv[1], sys.argv[2]
k = 7 if name == "b" else 13
with open(path, "wb") as f:
    for y in range(256):
        for band in range(3):
            f.write(bytes(((x * (band + 1) + y * k) * 37 // 11) % 256 for x in range(320)))
EOF
    cp "$data/ksmde/rgb.kss" "$work/$name.kss"
    cp "$data/ksmde/rgb.hdr" "$work/$name.hdr"
done

# Algorithms of one vector-editor link layer each.
for data_name in map.KSV region.kss; do
    cat >"$work/link_${data_name%.*}.alg" <<ALG
Algorithm Begin
	Version		= "7.1"
	Name		= "link_${data_name%.*}"
	CoordinateSpace Begin
		Datum		= "WGS84"
		Projection	= "NUTM55"
		CoordinateType	= EN
	CoordinateSpace End
	TopLeftCorner Begin
		Eastings	= 500000
		Northings	= 6000000
	TopLeftCorner End
	BottomRightCorner Begin
		Eastings	= 500800
		Northings	= 5999600
	BottomRightCorner End
	Surface Begin
		Name		= "links"
		ColorMode	= PSEUDO
		Stream Begin
			Type		= DynamicLink
			Dataset		= "$work/$data_name"
			FilterProgramName	= "ksmps_ksvec"
			FileExtent	= ".ksv"
			CanEdit		= Yes
			EditProgram	= "ksm_vec"
		Stream End
	Surface End
Algorithm End
ALG
done

"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
cb dataset_load_cb
state
chooser-ok $work/utm55.kss
state
window-at 0 0 320 256
open $data/ksmde/rgb.alg
idle
cb dataset_load_cb
chooser-ok $work/b.kss
cb refresh_cb
idle
state
dump $work/drawn.ppm
cb dataset_load_cb
chooser-ok-only $work/c.kss
state
window-at 0 0 320 256
open $work/link_map.alg
idle
cb dataset_load_cb
state
window-at 0 0 320 256
open $work/link_region.alg
idle
cb dataset_load_cb
state
STEPS

opened=$(section state 1)
grep -q '^window 1: ' <<<"$opened" || fail "no window opened: $opened"
grep -qxF "chooser: Raster Dataset = " <<<"$opened" ||
    fail "no raster chooser for the new window's layer: $opened"
first=$(section "chooser-ok $work/utm55.kss")
grep -qxF "notify: 0x8000 refresh" <<<"$first" || fail "no dataset announcement: $first"
grep -qxF "corners 1: 500000 6000000 500800 5999600" "$work/out.txt" ||
    fail "the algorithm did not take the dataset's extents: $(grep '^corners 1' "$work/out.txt")"
grep -qxF "layer 1: $work/utm55.kss off=0" "$work/out.txt" || fail "layer 1: $(grep '^layer 1' "$work/out.txt")"

# Every layer of the RGB window followed the red layer to b.kss, and the window draws b.
after=$(section "chooser-ok $work/b.kss")
grep -qxF "notify: 0x8000 refresh" <<<"$after" || fail "no dataset announcement: $after"
[[ $(grep -c "^layer 2: $work/b.kss off=0$" "$work/out.txt") -ge 3 ]] ||
    fail "the layers did not follow: $(grep '^layer 2' "$work/out.txt")"
gdal_translate -q -of PNM "$work/b" "$work/ref.ppm"
cmp <(ppmtoppm <"$work/ref.ppm") <(ppmtoppm <"$work/drawn.ppm") ||
    fail "the window's picture differs from GDAL's picture of the loaded dataset"

# "OK this layer only": the red layer shows c, green and blue stay on b.
last=$(section state 4 | grep '^layer 2: ')
[[ "$last" == "layer 2: $work/c.kss off=0
layer 2: $work/b.kss off=0
layer 2: $work/b.kss off=0" ]] || fail "this layer only: $last"

grep -qxF "chooser: Load Map Composition File = $work/map.KSV" <(section state 5) ||
    fail "no map-composition chooser for a .KSV link: $(section state 5)"
grep -qxF "chooser: Region Dataset = $work/region.kss" <(section state 6) ||
    fail "no region chooser for a .kss link: $(section state 6)"
echo OK
