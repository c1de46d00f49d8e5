#!/usr/bin/env bash
# The Map Composition Attribute dialog. On a vector-file annotation three lines and a map box
# selected give four rows; Apply All asks for the vector rows and marks the annotation modified
# even when the answer is No; a change announced with data word 2 leaves the list as it is while
# any other rebuilds it; Apply stores a line's text and Revert shows the stored one again; a
# region annotation lists REGION rows. On a coverage drawn with the tools a 500-wide character
# field is made 320 wide after the warning as the eighth field of the arc table, a 17-character
# name is refused, a standard field is only deselected, a click on one moves to the first user
# field, and a value applied to the second arc is what ogrinfo reads from the saved coverage.
# Help opens the dialog's topic of the user guide.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkattrib.XXXXXX")
trap 'rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v ogrinfo >/dev/null || fail "ogrinfo missing"
cp "$KESTRUM_TEST_DATA"/ksmde/rgb "$KESTRUM_TEST_DATA"/ksmde/rgb.kss "$work/"
sed -n '1,19p' "$KESTRUM_TEST_DATA"/algwin/tree.alg | grep -v '^#' >"$work/one.alg"
cat >>"$work/one.alg" <<'ALG'
	Surface Begin
		Name		= "one"
		ColorMode	= PSEUDO
		Stream Begin
			Type		= Pseudo
			Description	= "Grey"
			Dataset		= "rgb.kss"
			StreamInput Begin
				StreamInputID	= 1
			StreamInput End
			Formula Begin
				Formula		= "I1"
				FormulaArg Begin
					StreamInput	= 1
					BandNumber	= 1
				FormulaArg End
			Formula End
		Stream End
	Surface End
Algorithm End
ALG

run() {
    "$probe" >"$work/out.txt" 2>"$work/err.txt" || fail "probe: $(err_report "$work/err.txt")"
}
after() { # the lines printed by the n-th step that starts with $1
    awk -v s="step: $1" -v n="${2:-1}" '
        index($0, "step: ") == 1 { on = (index($0, s) == 1) ? (++k == n) : 0; next }
        on' "$work/out.txt"
}
has() { grep -qxF -- "$2" <<<"$1" || fail "expected '$2' in:
$1"; }
rows() { grep '^row:' <<<"$1" | sed 's/ selected$//'; }

run <<STEPS
window-at 0 0 320 256
open $work/one.alg
idle
annot-open
annot-objects add poly 10 10 60 40
annot-objects add poly 20 200 80 150
annot-objects add poly 100 100 200 120
annot-objects add map-box 5 5 300 250
annot-select 0 1 2 3
annot-set modified 0
attrib-rows open
field attrib_text river side
press attrib_apply_all
answer no
annot-state
attrib-rows
press attrib_apply_all
answer yes
attrib-rows
annot-select quiet 1
annot-notify 400 2
attrib-rows
annot-notify 400 0
attrib-rows
listen 0x400
field attrib_text bridge
press attrib_apply
attrib-rows
field attrib_text ford
press attrib_revert
attrib-rows
annot-select 0 3
annot-notify 400 0
attrib-select objects 1
attrib-rows
cb close_current_dest_cb
window-at 0 0 320 256
open $work/one.alg
idle
annot-open region
annot-objects add poly 10 10 60 40
annot-objects add box 20 200 80 150
annot-select all
annot-notify 400 0
attrib-rows
exit
STEPS
a=$(after 'attrib-rows open')
[[ $(rows "$a") == "row: 1 VECTOR ''
row: 2 VECTOR ''
row: 3 VECTOR ''
row: 4 MAP/COMP ''" ]] || fail "rows: $a"
has "$a" "row: 1 VECTOR '' selected"
has "$a" "text: '' editable"
has "$(after 'press attrib_apply_all' 1)" 'notice: This action will update the attributes for all 3 selected vector objects.\n\nThe 1 other objects will not be effected.\n\nDo you wish to proceed?'
# No stores nothing but marks the annotation modified.
grep -q '^annot: kind 0 objects 4 modified 1 ' <<<"$(after annot-state 1)" \
    || fail "modified: $(after annot-state 1)"
has "$(after attrib-rows 2)" "row: 2 VECTOR ''"
a=$(rows "$(after attrib-rows 3)")
for n in 1 2 3; do has "$a" "row: $n VECTOR 'river side'"; done
has "$a" "row: 4 MAP/COMP ''"
# Data word 2 leaves the four rows; another word rebuilds them from the one selected line.
[[ $(rows "$(after attrib-rows 4)") == "$(rows "$(after attrib-rows 3)")" ]] \
    || fail "word 2 rebuilt: $(after attrib-rows 4)"
[[ $(rows "$(after attrib-rows 5)") == "row: 1 VECTOR 'river side'" ]] \
    || fail "rebuild: $(after attrib-rows 5)"
# Apply stores the text and announces the change with data word 2.
has "$(after 'press attrib_apply' 3)" "notify: 0x400 refresh"
has "$(after attrib-rows 6)" "row: 1 VECTOR 'bridge' selected"
has "$(after attrib-rows 7)" "text: 'bridge' editable"
# A map box's row is read-only and cannot be applied.
a=$(after attrib-rows 8)
has "$a" "row: 2 MAP/COMP '' selected"
has "$a" "text: '' read-only"
has "$a" "item: attrib_apply shown disabled"
a=$(after attrib-rows 9)
[[ $(rows "$a") == "row: 1 REGION ''
row: 2 REGION ''" ]] || fail "regions: $a"

# A coverage: a rectangle arc and a polygon arc drawn with the tools, the second selected.
mkdir "$work/ws"
long=$(printf 'x%.0s' $(seq 321)) # one character more than the field holds
run <<STEPS
window-at 0 0 320 256
open $work/one.alg
idle
annot-open arcinfo
annot-tool 2 0 40 200
annot-tool 2 1 160 80
annot-tool 4 0 20 20
annot-tool 4 2 60 50
annot-tool 4 2 100 30
annot-tool 4 1
annot-select 1
attrib-rows open
press attrib_col_add
attrib-rows
field attrib_info_add_name NOTE
pick attrib_info_add_type 1
field attrib_info_add_width 500
press attrib_info_add_field
attrib-rows
attrib-fields
field attrib_info_add_name ABCDEFGHIJKLMNOPQ
press attrib_col_add
press attrib_info_add_field
press attrib_col_del
attrib-select fields 2 quiet
press attrib_info_del_field
attrib-fields
attrib-select fields 2
attrib-fields
attrib-select fields 3 double
press attrib_col_show
info-value 7 $long
info-value 7 river
press attrib_apply
attrib-rows
annot-state
annot-save-cover "$work/ws" cov
exit
STEPS
has "$(after 'attrib-rows open')" "row: 1 ARC/INFO '' selected"
a=$(after attrib-rows 2)
has "$a" "item: attrib_info_add shown enabled"
has "$a" "item: attrib_arc_info hidden disabled"
has "$(after 'press attrib_info_add_field' 1)" 'notice: The maximum permitted string length in an INFO field is 320 characters.\n\nThe value entered for the width exceeded this.\n\nThe field has been created 320 characters wide.\n'
# The added field is the eighth, after the seven standard ones, which are read-only; it has
# the focus. Its panel is gone after the rebuild.
f=$(after attrib-fields 1)
has "$f" "fields: 8"
[[ $(grep -c "^field: [0-6] .* static$" <<<"$f") == 7 ]] || fail "standard fields: $f"
has "$f" "field: 7 NOTE: '' editable focus"
has "$(after attrib-rows 3)" "item: attrib_info_add hidden disabled"
has "$(after 'press attrib_info_add_field' 2)" 'notice: The field name specified was too large.\nYou must specify a valid field for addition. Valid field names are alphanumeric 16 characters or less.'
# Deleting the third (standard) field deselects it and keeps the table.
f=$(after attrib-fields 2)
has "$f" "fields: 8"
has "$f" "list: 3 LPOLY# 4 Byte Integer"
has "$f" "list: 8 NOTE Character String"
! grep -q ' selected$' <<<"$f" || fail "still selected: $f"
# A click on a standard field selects the first user field.
has "$(after attrib-fields 3)" "list: 8 NOTE Character String selected"
has "$(after 'attrib-select fields 3')" "notice: Can't delete the entry by double clicking"
# A value longer than the field is refused and the stored one shown again; an accepted value
# shows as typed.
v=$(after 'info-value 7 x')
grep -q '^notice: The ARC/INFO string value entered is invalid for this field.*The string must be 320 characters or less.$' <<<"$v" \
    || fail "too long: $v"
has "$v" "info-value: ''"
has "$(after 'info-value 7 river')" "info-value: 'river'"
has "$(after 'press attrib_apply' 1)" "status: Annotation: ARC/INFO attributes updated"
grep -q "^row: 1 ARC/INFO '.*NOTE:river  *' selected$" <<<"$(after attrib-rows 4)" \
    || fail "summary: $(after attrib-rows 4)"
grep -q '^annot: kind 2 objects 2 modified 1 ' <<<"$(after annot-state)" \
    || fail "modified: $(after annot-state)"
has "$(after annot-save-cover)" "annot-save-cover: 1"
ogrinfo -ro -al "$work/ws/cov" >"$work/ogr.txt" 2>&1 || fail "ogrinfo: $(tail -3 "$work/ogr.txt")"
/usr/bin/python3 - "$work/ogr.txt" <<'PY' || fail "ogrinfo: $(cat "$work/ogr.txt")"
import re, sys
text = open(sys.argv[1]).read()
assert "using driver `AVCBin'" in text, "driver"
assert re.search(r"^NOTE: String \(320\.0\)$", text, re.M), "field"
arcs = {}
for block in re.split(r"^OGRFeature\(ARC\):", text, flags=re.M)[1:]:
    n = int(block.split("\n", 1)[0])
    m = re.search(r"^  NOTE \(String\) = ?(.*)$", block, re.M)
    arcs[n] = m.group(1).strip() if m else None
assert arcs == {1: "", 2: "river"}, arcs
PY

# Help: the dialog's Help and the alignment dialog's open their topics of the user guide, through
# a test xdg-open that records its words.
mkdir "$work/bin"
cat >"$work/bin/xdg-open" <<SH
#!/bin/sh
printf '%s\n' "\$@" >>"$work/opened.txt"
SH
chmod +x "$work/bin/xdg-open"
PATH="$work/bin:$PATH" run <<STEPS
window-at 0 0 320 256
open $work/one.alg
idle
annot-open
annot-objects add poly 10 10 60 40
annot-select 0
attrib-rows open
press attrib_help
annot-align open
press annot_align_help
exit
STEPS
for _ in $(seq 600); do [[ -f "$work/opened.txt" && $(wc -l <"$work/opened.txt") -ge 2 ]] && break; sleep 0.1; done
# The two viewers run apart from the program, so their lines may come in either order.
[[ $(LC_ALL=C sort "$work/opened.txt" 2>/dev/null) == "file://$KESTRUM/online_manuals/linux/User_Guide.html#ANNOTATION
file://$KESTRUM/online_manuals/linux/User_Guide.html#ANNOT_ATTRIB" ]] || fail "help: $(cat "$work/opened.txt" 2>/dev/null)"
for topic in ANNOT_ATTRIB ANNOTATION; do
    grep -q "id=\"$topic\"" "$KESTRUM/online_manuals/linux/User_Guide.html" || fail "no $topic anchor"
done
echo PASS
