#!/usr/bin/env bash
# The save-as-dataset dialog driven through the probe over an algorithm of one 1,000 by 500
# Unsigned8BitInteger layer: file-size texts, null values per cell type, square cells on 2:1
# extents (the other side as gdal_translate -outsize gives it), cells on paper, the GeoTIFF size
# limit and Cancel without preferences.
set -euo pipefail
probe="$KESTRUM_TEST_BIN/ksmguig_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/saveas.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

head -c 500000 /dev/zero >"$work/img"
cat >"$work/img.kss" <<KSS
DatasetHeader Begin
	DataSetType = KSStorage
	DataType = Raster
	ByteOrder = LSBFirst
	CoordinateSpace Begin
		Datum = "RAW"
		Projection = "RAW"
		CoordinateType = RAW
	CoordinateSpace End
	RasterInfo Begin
		CellType = Unsigned8BitInteger
		CellInfo Begin
			Xdimension = 1
			Ydimension = 1
		CellInfo End
		NrOfLines = 500
		NrOfCellsPerLine = 1000
		NrOfBands = 1
	RasterInfo End
DatasetHeader End
KSS
cat >"$work/a.alg" <<ALG
Algorithm Begin
	CoordinateSpace Begin
		Datum = "RAW"
		Projection = "RAW"
		CoordinateType = RAW
	CoordinateSpace End
	TopLeftCorner Begin
		MetersX = 0
		MetersY = 0
	TopLeftCorner End
	BottomRightCorner Begin
		MetersX = 1000
		MetersY = 500
	BottomRightCorner End
	Surface Begin
		ColorMode = PSEUDO
		Stream Begin
			Type = Pseudo
			Dataset = "$work/img.kss"
			StreamInput Begin
				StreamInputID = 1
			StreamInput End
			Formula Begin
				Formula = "I1"
				FormulaArg Begin
					StreamInput = 1
					BandNumber = 1
				FormulaArg End
			Formula End
		Stream End
	Surface End
Algorithm End
ALG

saveas() { "$probe" saveas "$work/a.alg" "$@" 2>"$work/err" || fail "probe $*: $(cat "$work/err")"; }

# File sizes: the whole raster, 1,024 bytes and 1,048,576 bytes of own format.
out=$(saveas show output_file_size toggle output_square_pixels 0 \
    type output_width 1024 type output_height 1 show output_file_size \
    type output_height 1024 show output_file_size)
diff -u <(printf '%s\n' 'output_file_size=File Size:488.28 Kb' \
    'output_file_size=File Size:1024.00 bytes' 'output_file_size=File Size:1024.00 Kb') \
    <(echo "$out") || fail "file sizes"

# Null values: Unsigned8BitInteger, Signed8BitInteger (entry 3), IEEE4ByteReal (entry 6).
out=$(saveas type output_null_value -3.7 show output_null_value \
    type output_null_value 300 show output_null_value \
    type output_null_value abc show output_null_value \
    choose output_data_type 3 type output_null_value 200 show output_null_value \
    choose output_data_type 6 type output_null_value 1.5 show output_null_value \
    type output_null_value abc show output_null_value)
diff -u <(printf 'output_null_value=%s\n' 3 44 44 -56 1.5 1.5) <(echo "$out") ||
    fail "null values"

# Square cells on 2:1 extents; on paper (RGB, inches, 300 dpi) 2.5 inches are 750 cells.
out=$(saveas type output_width 1000 show output_height type output_width 3 show output_height \
    choose output_mode 1 choose output_size_mode 1 choose output_dpi_menu 2 \
    type output_width 2.5 show output_width choose output_size_mode 0 show output_width)
diff -u <(printf '%s\n' output_height=500 output_height=2 output_width=2.5000 output_width=750) \
    <(echo "$out") || fail "sizes"

# Square cells: the other side in cells is the one gdal_translate -outsize gives the same
# raster (1,000 by 500 cells of 1 metre, read through an ENVI header) for that side.
printf '%s\n' ENVI 'samples = 1000' 'lines = 500' 'bands = 1' 'header offset = 0' \
    'data type = 1' 'interleave = bsq' 'byte order = 0' >"$work/img.hdr"
gdal_size() { gdal_translate -q -of VRT -outsize "$1" "$2" "$work/img" "$work/out.vrt" &&
    gdalinfo "$work/out.vrt" | sed -n 's/^Size is \([0-9]*\), \([0-9]*\)$/\1 \2/p'; }
steps=() want=()
for w in 1 3 7 333 999 1001 2047; do
    steps+=(type output_width "$w" show output_height)
    want+=("output_height=$(gdal_size "$w" 0 | cut -d' ' -f2)")
done
for h in 1 3 7 249 333; do
    steps+=(type output_height "$h" show output_width)
    want+=("output_width=$(gdal_size 0 "$h" | cut -d' ' -f1)")
done
diff -u <(printf '%s\n' "${want[@]}") <(saveas "${steps[@]}") || fail "sizes against gdal_translate"

# A GeoTIFF estimate of 4 GiB is refused at OK with the notice; one byte less is taken.
out=$(saveas translator GeoTIFF/TIFF estimate 4294967296 press output_ok \
    estimate 4294967295 press output_ok)
diff -u <(printf '%s\n' \
    'notice: GeoTiff/Tiff files can not be greater than 4.00 Gigabytes in size.' 'done 1') \
    <(echo "$out") || fail "GeoTIFF limit"

# Cancel ends the dialog and saves no preference, here or for the next program (a store that
# no OK has written yet).
export KSM_REGISTRY_DIR="$work/registry2"
out=$(saveas toggle output_square_pixels 0 press output_cancel prefs)
diff -u <(printf '%s\n' 'done 0' 'pref save_as_maintain_aspect 42' \
    'pref preserve_exact_extents 42' 'pref save_as_output_trans 42') <(echo "$out") ||
    fail "Cancel"
[[ $("$probe" pref-load-int save_as_maintain_aspect 42 2>/dev/null) == 42 ]] ||
    fail "Cancel left a preference"
# OK saves them.
out=$(saveas toggle output_square_pixels 0 press output_ok prefs)
grep -qx 'pref save_as_maintain_aspect 0' <<<"$out" || fail "OK: $out"
echo "save-as dialog: all checks passed"
