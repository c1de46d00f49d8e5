#!/usr/bin/env bash
# The page set-up dialog on a window over a 200 x 100 cell UTM raster of 10 m cells: a script
# sets the contents, a 10 x 10 in page without borders and the constraint Scale; the dialog
# shows the fitted scale and the border that takes the slack, reads typed lengths in their
# units, refuses an invalid size, applies the page extents python3 computes from the borders and
# the scale, and shows the same scale when opened again. The item states of the four modes and
# of a window without 2-D view, and a border typed while another window has the focus, are
# pinned too.
set -euo pipefail
name=gkpage
. "$(dirname "$0")/page_fixture.bash"

# Step 1: the dialog over the script's page.
run <<STEPS
window-at 0 0 400 300
batch "$work/page.ksb"
cb pagesize_cb
idle
text page_dialog scale
text page_dialog border_bottom
page-items
page-focus page_dialog
field page_width 12 cm
text page_dialog page_width
field page_width 72pt
text page_dialog page_width
field page_width 5 meters
text page_dialog page_width
field page_width 2 km
text page_dialog page_width
field page_width -3
text page_dialog page_width
field page_width 10 in
press apply
alg-write $work/applied.alg
press close
cb pagesize_cb
text page_dialog scale
exit
STEPS
out="$work/out.txt"
[[ $(after "text page_dialog scale") == "text: scale = 7874" ]] || fail "scale: $(after "text page_dialog scale")"
[[ $(after "text page_dialog border_bottom") == "text: border_bottom = 127.00 mm" ]] ||
    fail "bottom border: $(after "text page_dialog border_bottom")"
n=0
for want in "120.00 mm" "25.40 mm" "127.00 mm" "2000000.00 mm" "0.00 mm"; do
    n=$((n + 1))
    got=$(after "text page_dialog page_width" $n)
    [[ $got == "text: page_width = $want" ]] || fail "typed width $n: '$got', want $want"
done
[[ $(grep -c "^notice: An invalid page dimension has been entered, please try again.$" "$out") == 1 ]] ||
    fail "the invalid page dimension is not refused once: $(grep notice: "$out")"
grep -B1 "^notice: An invalid page" "$out" | grep -qx "step: field page_width -3" ||
    fail "the refusal is not the -3's"
# The page extents from the contents, the borders and the scale as the apply computes them.
/usr/bin/python3 - "$work/applied.alg" <<'PY2' || fail "applied page extents"
import re, sys
text = open(sys.argv[1]).read()
block = text[text.index("PageSize Begin"):text.index("PageSize End")]
def num(name, where):
    return float(re.search(r"\b%s\s*=\s*(\S+)" % name, where).group(1))
scale = 2000 * 1000 / 10 / 25.4
d = lambda v: scale * v / 39.37007874015748
top, bottom, left, right = 0.0, 5.0, 0.0, 0.0
want = (500000 - d(left), 6000000 + d(top), 502000 + d(right), 5999000 - d(bottom))
page = block[block.index("PageExtents Begin"):block.index("PageExtents End")]
tl = page[page.index("TopLeftCorner Begin"):page.index("TopLeftCorner End")]
br = page[page.index("BottomRightCorner Begin"):page.index("BottomRightCorner End")]
got = (num("Eastings", tl), num("Northings", tl), num("Eastings", br), num("Northings", br))
assert re.search(r"PageConstraint\s*=\s*Scale\b", block), block
assert all(abs(g - w) <= 1e-6 * max(1, abs(w)) for g, w in zip(got, want)), (got, want)
assert abs(num("Scale", block) - scale) <= 1e-6 * scale, block
PY2
[[ $(after "text page_dialog scale" 2) == "text: scale = 7874" ]] ||
    fail "reopened: $(after "text page_dialog scale" 2)"

# Step 2: the item states of the four modes as the mode menu chooses them, a border typed while
# the main window has the focus, and the 2-D gate: a window without 2-D view, then none.
run <<STEPS
window-at 0 0 400 300
batch "$work/page.ksb"
cb pagesize_cb
idle
page-focus main
field border_top 20 mm
text page_dialog border_bottom
text page_dialog scale
page-focus page_dialog
field border_top 20 mm
text page_dialog scale
option constraint 0
page-items
option constraint 1
page-items
option constraint 2
page-items
option constraint 3
page-items
d3 mode 2
cb pagesize_cb
page-items
STEPS
state() { # <mode n> <item>: on|off [edit|fixed]
    after "page-items" "$1" | awk -v i="$2" '$2 == i { $1 = ""; $2 = ""; sub(/^  /, ""); print }'
}
# The table of item states by mode (0 to 3).
while read -r name m0 m1 m2 m3; do
    n=0
    for want in "$m0" "$m1" "$m2" "$m3"; do
        n=$((n + 1))
        got=$(state $n "$name")
        [[ $got == "${want/_/ }" ]] || fail "mode $((n - 1)) $name: '$got', want '${want/_/ }'"
    done
done <<'TABLE'
standard on off on on
scale on_fixed on_edit on_edit on_fixed
page_width on_edit on_fixed on_edit on_edit
page_height on_edit on_fixed on_edit on_edit
border_top on_fixed on_edit on_edit on_edit
border_left on_fixed on_edit on_edit on_edit
max_scale on on on on
snapshot off on on on
snapshot_button_label off on on on
annot_align_horz_center off on on on
annot_align_vert_center off on on on
extents_tl_x on_fixed on_edit on_edit on_edit
extents_br_y on_fixed on_edit on_edit on_edit
TABLE
focus=$(after "page-focus main")
[[ $focus == "focus: elsewhere" ]] || fail "the main window did not take the focus: $focus"
[[ $(after "text page_dialog border_bottom" 1) == "text: border_bottom = 127.00 mm" &&
   $(after "text page_dialog scale" 1) == "text: scale = 7874" ]] ||
    fail "a border typed elsewhere changed the page: $(after "text page_dialog border_bottom" 1)"
# Typed in the dialog, the top border leaves less room: the scale is fitted to what is left.
want=$(/usr/bin/python3 -c 'H = 10 - 20 / 25.4 - 5; print("%.0f" % (1000 * 1000 / H / 25.4))')
[[ $(after "text page_dialog scale" 2) == "text: scale = $want" ]] ||
    fail "a border typed in the dialog: $(after "text page_dialog scale" 2), want $want"
# A 3-D window: the mode, size, border and scale items fixed or off, apply, ok and reset usable.
while read -r name want; do
    got=$(state 5 "$name")
    [[ $got == "${want/_/ }" ]] || fail "3-D $name: '$got', want '${want/_/ }'"
done <<'TABLE'
constraint off
standard off
max_scale off
snapshot off
scale on_fixed
page_width on_fixed
border_bottom on_fixed
apply on
ok on
reset on
TABLE

# Step 3: without a window the defaults show with every editing item off.
run <<STEPS
cb pagesize_cb
text page_dialog scale
text page_dialog extents_tl_x
text page_dialog extents_tl_y
page-items
STEPS
[[ $(after "text page_dialog scale") == "text: scale = 0.000000" ]] ||
    fail "no window: $(after "text page_dialog scale")"
[[ $(after "text page_dialog extents_tl_x") == "text: extents_tl_x = (" &&
   $(after "text page_dialog extents_tl_y") == "text: extents_tl_y = )" ]] || fail "no window: extents"
for i in constraint standard max_scale snapshot apply ok reset; do
    [[ $(state 1 $i) == off ]] || fail "no window: $i $(state 1 $i)"
done
for i in scale page_width border_top; do
    [[ $(state 1 $i) == "on fixed" ]] || fail "no window: $i $(state 1 $i)"
done
# Step 4: scripts open the dialog on the current window, and a script's hardcopy item hands the
# chosen control file to the dialog (shown there, kept as its bare name for control-file
# printing).
printf 'OPEN PAGE SETUP WINDOW\nEXIT 0 "opened"\n' >"$work/open.ksb"
cat >"$work/device.ksb" <<'KSB'
ASK BEGIN
ASK HARDCOPY KSM_DRIVER "Device"
ASK END
EXIT 0 "asked"
KSB
run <<STEPS
window-at 0 0 400 300
batch "$work/page.ksb"
batch "$work/open.ksb"
text page_dialog scale
batch-queue "$work/device.ksb"
page-ask-button
chooser-ok $KESTRUM/hardcopy/laser.hc
ask-ok
batch-wait
idle
page-state
STEPS
has "$(cat "$out")" "message opened"
[[ $(after "text page_dialog scale") == "text: scale = 7874" ]] ||
    fail "OPEN PAGE SETUP WINDOW: $(after "text page_dialog scale")"
has "$(after page-state)" "hardcopy: $KESTRUM/hardcopy/laser.hc"
has "$(after page-state)" "mode: hc"
has "$(after page-state)" "sheets: 1.25 0.95"
grep -rqsF '"Default Hardcopy Control File"=1:laser\x00' "$KSM_REGISTRY_DIR" ||
    fail "the script's choice is not kept as laser: $(grep -rs 'Hardcopy' "$KSM_REGISTRY_DIR")"
# Step 5: Help opens the page set-up's topic of the user guide.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$1" >>"%s/opened.txt"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
PATH="$work/bin:$PATH" run <<STEPS
cb pagesize_cb
press help
exit
STEPS
for _ in $(seq 600); do [[ -s "$work/opened.txt" ]] && break; sleep 0.1; done
[[ $(cat "$work/opened.txt" 2>/dev/null) == "file://$KESTRUM/online_manuals/linux/User_Guide.html#PAGESIZE" ]] ||
    fail "help: $(cat "$work/opened.txt" 2>/dev/null)"
grep -q 'id="PAGESIZE"' "$KESTRUM/online_manuals/linux/User_Guide.html" || fail "no PAGESIZE topic"
echo "page set-up: ok"
