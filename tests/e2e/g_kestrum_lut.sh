#!/usr/bin/env bash
# The look-up tables of an image window's surfaces: the table an algorithm names is loaded into
# its window and titles the algorithm window's look-up-table menu, for the first algorithm and
# for one opened into the window later; a table that cannot be loaded gives way to the "Pseudo
# Lut Name" preference with a warning; a table chosen in the menu recolours the window, titles
# the menu, is stored in the surface and becomes the preference.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gklut.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

data="$KESTRUM_TEST_DATA/ksmde"
cp "$data"/rgb "$data"/rgb.kss "$data"/pseudo.alg "$work/"
# The one-surface pseudocolour algorithm naming a table.
with_lut() { sed "s/^\t\tColorMode\t= PSEUDO$/&\n\t\tLookupTable\t= \"$2\"/" "$work/pseudo.alg" >"$work/$1.alg"; }
with_lut terrain terrain
with_lut grey greyscale
with_lut missing nosuch
grep -q 'LookupTable.*"terrain"' "$work/terrain.alg" || fail "no table named in the fixture"
tables=$(cd "$KESTRUM/lut" && ls -1 *.lut | sed 's/\.lut$//' | LC_ALL=C sort)
entry() { grep -nx "$1" <<<"$tables" | cut -d: -f1 | awk '{print $1 - 1}'; }
[[ -n $(entry terrain) && -n $(entry greyscale) && -n $(entry red) && -n $(entry pseudocolor) ]] ||
    fail "tables missing from the installation: $tables"

"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 320 256
open $work/terrain.alg
idle
cb edit_alg_cb
# opened
alg-menu lookup_table
open $work/grey.alg
idle
# reopened
alg-menu lookup_table
dump $work/grey.ppm
# chosen
alg-menu lookup_table $(entry red)
idle
dump $work/red.ppm
pref-get "Pseudo Lut Name"
alg-write $work/chosen.alg
# missing
open $work/missing.alg
idle
alg-menu lookup_table
STEPS
out="$work/out.txt"
part() { awk -v p="step: # $1" '$0 == p {on = 1; next} /^step: # / {on = 0} on' "$out"; }
has() { part "$1" | grep -qxF -- "$2" || fail "$1: no line \"$2\" in: $(part "$1" | grep -v '^menu: ')"; }

# The menu names and selects the table of the window's current surface.
has opened "menu-title: terrain"
has opened "menu-selection: $(entry terrain)"
has reopened "menu-title: greyscale"
has reopened "menu-selection: $(entry greyscale)"
# A chosen table: the menu's title, the preference, the surface's table and the window's colours.
has chosen "menu-title: red"
has chosen "menu-selection: $(entry red)"
has chosen "pref: Pseudo Lut Name = red"
grep -q '^'$'\t\t''LookupTable'$'\t''= "red"$' "$work/chosen.alg" ||
    fail "the surface's table: $(grep LookupTable "$work/chosen.alg")"
! cmp -s "$work/grey.ppm" "$work/red.ppm" || fail "the chosen table left the window's colours alone"
# A table that cannot be loaded: the preference's table instead, with the warning. (The held
# preference follows the stored one at the next load of the preferences.)
has missing 'notice: Warning: Could not load the "nosuch" lookup table.\nDefaulting to the "pseudocolor" lookup table.\n'
has missing "menu-title: pseudocolor"
has missing "menu-selection: $(entry pseudocolor)"
echo OK
