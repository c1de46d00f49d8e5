#!/usr/bin/env bash
# The algorithm window: the tree of surfaces and layers (labels, order, row height) painted to an
# image, where the red arrow of the current layer and the red crosses of layers that cannot be
# shown are measured with netpbm; the view-mode menus, the mosaic toggle, the notebook's pages in
# 2-D and 3-D, the description, the refusal of 3-D while annotating, the look-up-table menu and
# the layer-type buttons.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
for tool in pamcut ppmhist pamfile; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool missing" >&2; exit 1; }
done
work=$(mktemp -d "${KSMTMP:-/tmp}/gkalgwin.XXXXXX")
trap 'rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
cp "$KESTRUM_TEST_DATA"/ksmde/rgb "$KESTRUM_TEST_DATA"/ksmde/rgb.kss "$work/"
cp "$KESTRUM_TEST_DATA"/algwin/*.alg "$work/"

"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 320 256
open $work/tree.alg
idle
cb edit_alg_cb
# 2d
alg-tree
alg-tree-dump $work/t2d.ppm
alg-viewmode
alg-menu lookup_table
field alg_desc_text A new description
alg-write $work/described.alg
annotating on
alg-viewmode 3D Perspective
idle
current
annotating off
d3 mode 2
# 3d
alg-tree
alg-tree-dump $work/t3d.ppm
alg-viewmode
open $work/buttons.alg
idle
# buttons
type-buttons press b_button
type-buttons press r_button
type-buttons press r_button
type-buttons press r_button
STEPS
out="$work/out.txt"
# The lines of a part of the output (from "step: # <name>" to the next such mark).
part() { awk -v p="step: # $1" '$0 == p {on = 1; next} /^step: # / {on = 0} on' "$out"; }
has() { part "$1" | grep -qxF -- "$2" || fail "$1: no line \"$2\""; }

# Rows: each surface, then its layers from the file's last to its first; only the first surface
# is expanded; labels by colour mode, a layer's own description or its type's name.
for row in "tree: 0 S [HSI]: hsi" "tree: 1 L Intensity Layer" "tree: 2 L Red A" \
           "tree: 3 L Height Layer [arrow] [selected] [last] [mark]" "tree: 4 S [NONE]: shade" \
           "tree: 5 S [RGB]: Surface 1" "mosaic: off enabled" \
           "pages: page_layer page_surface page_algorithm"; do
    has 2d "$row"
done
[[ $(part 2d | grep -c '^tree: [0-9]') == 6 ]] || fail "not six rows"
h=$(part 2d | sed -n 's/^tree-height: //p')
((h >= 25)) || fail "row height $h"
# With OpenGL (offscreen, as on the screen) the 3-D modes are enabled; "Page Layout" needs a page
# set-up.
for row in "viewmode: Normal enabled on [selected]" "viewmode: Page Layout disabled off" \
           "viewmode: 3D Perspective enabled off" "viewmode: 3D Flythrough enabled off"; do
    has 2d "$row"
done
has 2d "viewmenu: Normal enabled on"
has 2d "viewmenu: Page Contents enabled off"
# The look-up tables of the installation, sorted by name.
expected=$(cd "$KESTRUM/lut" && ls -1 *.lut | sed 's/\.lut$//' | LC_ALL=C sort)
[[ -n $expected ]] || fail "no look-up tables installed"
[[ $(part 2d | sed -n 's/^menu: //p') == "$expected" ]] || fail "look-up-table menu"
# The description is stored and announced without a refresh.
has 2d "notify: 0x20 no-refresh"
grep -q 'Description.*= "A new description"' "$work/described.alg" || fail "description not stored"
# 3-D while a layer is being annotated: refused, still 2-D.
has 2d "notice: You cannot change to 3D viewing while you are annotating your map.\n\nPlease close the Map Composition system before moving to 3D."
has 2d "view: mode 0 page 0"

# The painted rows: the red arrow only in columns 10-26 of the current layer's row, red crosses
# only over the icon (columns 53-65) of the Red layer in the HSI surface and, in 2-D, of the
# Height layer.
red() { # image row x0 x1: the number of pure red pixels in columns x0..x1 of a row
    pamcut -left "$3" -right "$4" -top $(($2 * h)) -height "$h" "$1" | ppmhist -noheader |
        awk '$1 == 255 && $2 == 0 && $3 == 0 {n += $4} END {print n + 0}'
}
check_row() { # image row arrow(0/1) cross(0/1)
    local img=$1 row=$2 arrow=$3 cross=$4
    (($(red "$img" "$row" 0 9) == 0)) || fail "$img row $row: red left of the arrow"
    (($(red "$img" "$row" 27 52) == 0)) || fail "$img row $row: red between arrow and icon"
    (($(red "$img" "$row" 66 499) == 0)) || fail "$img row $row: red right of the icon"
    (($(red "$img" "$row" 10 26) > 0 == arrow)) || fail "$img row $row: arrow should be $arrow"
    (($(red "$img" "$row" 53 65) > 0 == cross)) || fail "$img row $row: cross should be $cross"
}
for img in t2d t3d; do
    read -r w ht < <(pamfile "$work/$img.ppm" | sed -E 's/.* ([0-9]+) by ([0-9]+) .*/\1 \2/')
    ((w == 500 && ht == 6 * h)) || fail "$img is $w x $ht, not 500 x $((6 * h))"
done
check_row "$work/t2d.ppm" 0 0 0
check_row "$work/t2d.ppm" 1 0 0
check_row "$work/t2d.ppm" 2 0 1
check_row "$work/t2d.ppm" 3 1 1
check_row "$work/t2d.ppm" 4 0 0
check_row "$work/t3d.ppm" 2 0 1
check_row "$work/t3d.ppm" 3 1 0
# 3-D adds the two 3-D pages; both view-mode menus mark the mode.
has 3d "pages: page_layer page_surface page_algorithm page_3d_view page_3d_properties"
has 3d "viewmode: 3D Perspective enabled on [selected]"
has 3d "viewmenu: 3D Perspective enabled on"
has 3d "viewmenu: Normal enabled off"

# Layer-type buttons over Red A, Green, Red B, Blue: Blue first, then r_button walks back to the
# nearest Red and from the first Red to the last.
[[ $(part buttons | sed -n 's/^current: surface 0 layer //p' | tr '\n' ,) == "Blue,Red B,Red A,Red B," ]] ||
    fail "layer-type buttons: $(part buttons | grep current | tr '\n' ' ')"
has buttons "buttons: r_button g_button b_button"
# An installation without look-up tables: the menu says so. An algorithm of one Pseudo layer
# keeps the mosaic toggle disabled; an added surface is a pseudocolour "Default Surface" whose
# Pseudo layer, in the other surface, enables it.
mkdir -p "$work/tree/lut"
for d in "$KESTRUM"/*; do [[ $(basename "$d") == lut ]] || ln -s "$d" "$work/tree/"; done
cp "$KESTRUM_TEST_DATA"/algwin/utm.alg "$KESTRUM_TEST_DATA"/algwin/utm.kss "$work/"
KESTRUM="$work/tree" "$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS ||
window-at 0 0 320 256
open $work/utm.alg
idle
cb edit_alg_cb
# no-lut
alg-tree
alg-menu lookup_table
# added
alg-cmd alg_toolbar_new_surface
alg-tree
STEPS
    fail "probe: $(err_report "$work/err.txt")"
has no-lut "menu-title: No lut"
! part no-lut | grep -q '^menu: ' || fail "no-lut: $(part no-lut | grep '^menu: ')"
has no-lut "mosaic: off disabled"
has added "tree: 2 S [Ps]: Default Surface"
has added "mosaic: off enabled"
has added "tree: 0 S [Ps]: ground"

# Where EGL finds no driver the display has no OpenGL: the 3-D modes are disabled in both menus.
# A View menu item of viewmode_cb that names no mode, or names a number, holds no data, and
# choosing it gives the Normal view.
rm -rf "$work/tree/config"
cp -r "$KESTRUM/config" "$work/tree/config"
echo '"&Bare Mode" "No mode named" CALLBACK viewmode_cb' >>"$work/tree/config/viewmenu.ksm"
echo '"N&umber Mode" "A number named" CALLBACK viewmode_cb 1' >>"$work/tree/config/viewmenu.ksm"
KESTRUM="$work/tree" __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json \
    "$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 320 256
open $work/tree.alg
idle
cb edit_alg_cb
# no-gl
alg-viewmode
menu-data view_menu 3D Perspective
menu-data view_menu Bare Mode
menu-data view_menu Number Mode
cb viewmode_cb 2DLAYOUT
idle
# bare
item view_menu Bare Mode
idle
alg-viewmode
cb viewmode_cb 2DLAYOUT
idle
# number
item view_menu Number Mode
idle
alg-viewmode
STEPS
for row in "viewmode: Normal enabled on [selected]" "viewmode: 3D Perspective disabled off" \
           "viewmode: 3D Flythrough disabled off" "viewmenu: 3D Perspective disabled off" \
           "viewmenu: 3D Flythrough disabled off" "viewmenu: Normal enabled on" \
           "menu-data: 3DPERSPECTIVE"; do
    has no-gl "$row"
done
[[ $(part no-gl | grep -c '^menu-data: none$') == 2 ]] || fail "menu data: $(part no-gl | grep '^menu-data')"
has bare "view: mode 0 page 0"
has number "view: mode 0 page 0"
! grep -q "Sanitizer\|runtime error" "$work/err.txt" || fail "bare mode: $(grep -m1 "Sanitizer\|runtime error" "$work/err.txt")"

# Leaving the program with the algorithm window open frees the windows' algorithms after the
# window that shows their rows has gone.
"$probe" >"$work/exit.txt" 2>"$work/exit_err.txt" <<STEPS || fail "exit: $(err_report "$work/exit_err.txt")"
window-at 0 0 320 256
open $work/tree.alg
idle
cb edit_alg_cb
exit
STEPS
! grep -q "Sanitizer" "$work/exit_err.txt" || fail "exit: $(grep -m1 Sanitizer "$work/exit_err.txt")"
echo OK
