#!/usr/bin/env bash
# The text style window on a UTM 55 raster: a text's size, angle, colour, justification, font, lines and
# an inserted symbol typed or chosen in the window and stored in the object (12 selects "12.0", 13 the empty
# entry; -30 and 720 stored as 330 and 0; white as 254, 254, 254); the window not refilled by its
# own announcement but by another's; two selected texts of which only the size changes; a poly
# line that takes only the colour; the window emptied and made inactive when the palette is; and
# refilled when the layer's colour changes.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkatext.XXXXXX")
trap 'rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
export QT_FONT_DPI=96
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v /usr/bin/python3 >/dev/null || fail "no python3"

/usr/bin/python3 - "$work" <<'PY'
import struct, sys
w = sys.argv[1]
with open(f"{w}/ramp", "wb") as f:
    for y in range(48):
        f.write(struct.pack("<64f", *[3 * x + 0.25 * y for x in range(64)]))
space = ('\tCoordinateSpace Begin\n\t\tDatum\t= "WGS84"\n\t\tProjection\t= "NUTM55"\n'
         '\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n')
open(f"{w}/ramp.kss", "w").write(
    'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n'
    '\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tDataFile\t= "%s/ramp"\n' % w + space +
    '\tRasterInfo Begin\n\t\tCellType\t= IEEE4ByteReal\n'
    '\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n\t\t\tYdimension\t= 10\n\t\tCellInfo End\n'
    '\t\tNrOfLines\t= 48\n\t\tNrOfCellsPerLine\t= 64\n\t\tRegistrationCoord Begin\n'
    '\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 6000000\n\t\tRegistrationCoord End\n'
    '\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n')
open(f"{w}/ramp.alg", "w").write(
    'Algorithm Begin\n\tVersion\t= "7.1"\n\tName\t= "ramp"\n' + space +
    '\tTopLeftCorner Begin\n\t\tEastings\t= 500000\n\t\tNorthings\t= 6000000\n'
    '\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tEastings\t= 500640\n'
    '\t\tNorthings\t= 5999520\n\tBottomRightCorner End\n\tOutputWidth\t= 640\n'
    '\tSurface Begin\n\t\tName\t= "ramp"\n\t\tColorMode\t= PSEUDO\n\t\tStream Begin\n'
    '\t\t\tType\t= Pseudo\n\t\t\tDataset\t= "ramp.kss"\n\t\t\tStreamInput Begin\n'
    '\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n\t\t\tFormula Begin\n'
    '\t\t\t\tFormula\t= "I1"\n\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n'
    '\t\t\t\t\tBandNumber\t= 1\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n'
    '\t\tStream End\n\tSurface End\nAlgorithm End\n')
PY

run() {
    "$probe" >"$work/out.txt" 2>"$work/err.txt" || fail "probe: $(err_report "$work/err.txt")"
}
after() { # the lines printed by the n-th step that is exactly $1
    awk -v s="step: $1" -v n="${2:-1}" '
        index($0, "step: ") == 1 { on = ($0 == s) ? (++k == n) : 0; next }
        on' "$work/out.txt"
}
has() { grep -qxF -- "$2" <<<"$1" || fail "expected '$2' in:
$1"; }
# An item of the n-th dump after a step: "<state> '<text>'".
item() { # step, item[, n]
    after "$1" "${3:-1}" | awk -v i="textdlg: $2 " 'index($0, i) == 1 { print substr($0, length(i) + 1) }'
}
want() { # step, item, wanted[, n]
    local got; got=$(item "$1" "$2" "${4:-1}")
    [[ $got == "$3" ]] || fail "$1 ($2): '$got', wanted '$3'"
}

run <<STEPS
open $work/ramp.alg
idle
annot-open
idle
textdlg-add text 500100 5999800 12 Kestrum
textdlg-add text 500300 5999700 24 Two\nlines
annot-objects add poly 500100 5999600 500200 5999650
annot-select 0
textdlg-open
textdlg-dump
textdlg-type text_size 12
textdlg-dump
textdlg-type text_size 13
textdlg-dump
textdlg-object 0
textdlg-type text_angle -30
textdlg-dump
textdlg-object 0
annot-notify 400
textdlg-dump
press text_colour
annot-colour 65535 65535 65535
textdlg-object 0
textdlg-type text_angle 720
textdlg-object 0
textdlg-choose text_angle_list 3
textdlg-dump
textdlg-choose text_just 2
textdlg-font TrueType:DejaVu-Serif
textdlg-dump
textdlg-type text_contents First line\nsecond
textdlg-object 0
textdlg-symbol e9
textdlg-object 0
textdlg-dump
annot-select 0 1
textdlg-open
textdlg-dump
textdlg-choose text_height_list 7
textdlg-object 0
textdlg-object 1
annot-select 2
textdlg-open
textdlg-dump
press text_colour
annot-colour 0 32896 65535
textdlg-object 2
annot-select none
textdlg-open
textdlg-dump
textdlg-enable 0
textdlg-dump
textdlg-enable 1
annot-select 0
textdlg-open
textdlg-choose text_page_relative 1
textdlg-object 0
textdlg-type text_font_name Times-Roman
textdlg-object 0
exit
STEPS

# The first text as the window shows it.
want "textdlg-dump" text_size "enabled '12.0'"
want "textdlg-dump" text_height_list "enabled entry 4 '12.0'"
want "textdlg-dump" text_contents "enabled 'Kestrum'"
want "textdlg-dump" text_type "enabled 'text'"
want "textdlg-dump" text_colour_text "enabled 'default'"
want "textdlg-dump" text_default_colour "enabled on ''"
# 12 typed selects "12.0"; 13 the empty entry and is the object's size.
want "textdlg-dump" text_height_list "enabled entry 4 '12.0'" 2
want "textdlg-dump" text_height_list "enabled entry 0 ''" 3
has "$(after "textdlg-object 0" 1)" \
    "text-object: type 3 size 13.0000 rotation 0.0000 just 0 font 'TrueType:DejaVu-Sans-Bold' colour -1 -1 -1 page 0 lines 'Kestrum'"
# -30 is stored as 330; the window's own announcement leaves it as typed, another's refills it.
has "$(after "textdlg-object 0" 2)" \
    "text-object: type 3 size 13.0000 rotation 330.0000 just 0 font 'TrueType:DejaVu-Sans-Bold' colour -1 -1 -1 page 0 lines 'Kestrum'"
want "textdlg-dump" text_angle "enabled '-30'" 4
want "textdlg-dump" text_angle "enabled '330.0'" 5
want "textdlg-dump" text_size "enabled '13.0'" 5
# White from the colour chooser is stored as 254, 254, 254; 720 degrees as 0.
has "$(after "textdlg-object 0" 3)" \
    "text-object: type 3 size 13.0000 rotation 330.0000 just 0 font 'TrueType:DejaVu-Sans-Bold' colour 254 254 254 page 0 lines 'Kestrum'"
has "$(after "textdlg-object 0" 4)" \
    "text-object: type 3 size 13.0000 rotation 0.0000 just 0 font 'TrueType:DejaVu-Sans-Bold' colour 254 254 254 page 0 lines 'Kestrum'"
# A list entry writes its value into the text item; a TrueType font is shown without its prefix.
want "textdlg-dump" text_angle "enabled '30.0'" 6
want "textdlg-dump" text_font_name "enabled 'DejaVu-Serif'" 7
want "textdlg-dump" text_just "enabled entry 2 'Right'" 7
has "$(after "textdlg-object 0" 5)" \
    "text-object: type 3 size 13.0000 rotation 30.0000 just 2 font 'TrueType:DejaVu-Serif' colour 254 254 254 page 0 lines 'First line|second'"
# A symbol is inserted as the character it stands for: Latin-1 in the object, shown as itself.
has "$(after "textdlg-object 0" 6)" \
    "text-object: type 3 size 13.0000 rotation 30.0000 just 2 font 'TrueType:DejaVu-Serif' colour 254 254 254 page 0 lines 'First line|second"$'\xe9'"'"
want "textdlg-dump" text_contents "enabled 'First line\\nsecondé'" 8
# Two texts: the window shows no size and no contents; changing the size changes only sizes.
want "textdlg-dump" text_type "enabled 'multiple objects'" 9
want "textdlg-dump" text_size "enabled ''" 9
want "textdlg-dump" text_contents "enabled ''" 9
has "$(after "textdlg-object 0" 7)" \
    "text-object: type 3 size 18.0000 rotation 30.0000 just 2 font 'TrueType:DejaVu-Serif' colour 254 254 254 page 0 lines 'First line|second"$'\xe9'"'"
has "$(after "textdlg-object 1" 1)" \
    "text-object: type 3 size 18.0000 rotation 0.0000 just 0 font 'TrueType:DejaVu-Sans-Bold' colour -1 -1 -1 page 0 lines 'Two|lines'"
# A poly line: size 24.0, no contents, and only its colour is taken.
want "textdlg-dump" text_type "enabled 'polyline'" 10
want "textdlg-dump" text_size "enabled '24.0'" 10
has "$(after "textdlg-object 2" 1)" "text-object: type 0 colour 0 128 255 page 0"
# Nothing selected: the size is empty; the palette made inactive empties the window.
want "textdlg-dump" text_size "enabled ''" 11
want "textdlg-dump" text_size "disabled read-only ''" 12
want "textdlg-dump" text_contents "disabled read-only ''" 12
has "$(after "textdlg-dump" 12)" "textdlg: applies 0"
# Page relative: the text goes over to page fractions.
after "textdlg-object 0" 8 | grep -q " page 1 lines " || fail "page relative: $(after "textdlg-object 0" 8)"
# A typed font name becomes the text's font as typed.
after "textdlg-object 0" 9 | grep -q " font 'Times-Roman' " || fail "typed font: $(after "textdlg-object 0" 9)"
# A change of the layer's colour takes the objects off the canvas and refills the window: with
# nothing selected any more its size is empty.
run <<STEPS
open $work/ramp.alg
idle
annot-open
idle
textdlg-add text 500100 5999800 12 Kestrum
annot-select 0
textdlg-open
textdlg-dump
annot-layer-colour 0 0 65535
textdlg-dump
exit
STEPS
want "textdlg-dump" text_size "enabled '12.0'"
want "textdlg-dump" text_size "enabled ''" 2
# Help opens the window's topic of the user guide, through a test xdg-open that records its words.
mkdir "$work/bin"
cat >"$work/bin/xdg-open" <<SH
#!/bin/sh
printf '%s\n' "\$@" >>"$work/opened.txt"
SH
chmod +x "$work/bin/xdg-open"
PATH="$work/bin:$PATH" run <<STEPS
open $work/ramp.alg
idle
annot-open
idle
textdlg-open
press text_help
exit
STEPS
for _ in $(seq 600); do [[ -s "$work/opened.txt" ]] && break; sleep 0.1; done
[[ $(cat "$work/opened.txt" 2>/dev/null) == "file://$KESTRUM/online_manuals/linux/User_Guide.html#ANNOT_TEXT" ]] ||
    fail "help: $(cat "$work/opened.txt" 2>/dev/null)"
grep -q 'id="ANNOT_TEXT"' "$KESTRUM/online_manuals/linux/User_Guide.html" || fail "no ANNOT_TEXT topic"
echo "text style window: ok"
