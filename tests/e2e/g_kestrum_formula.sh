#!/usr/bin/env bash
# The Formula dialog over an RGB algorithm of a generated three-band U8 dataset: opening without
# an image window; formula texts applied and refused with the parser's messages; inputs bound to
# bands; regions, datasets and variables on their pages and the page chosen by what the formula
# binds; the written-out view; formula files saved, read and written again byte for byte and
# loaded back; the stored formula menus; the views; a layer that is not a raster layer; Save As
# proposing the formula's own file.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkfrm.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
cp "$KESTRUM_TEST_DATA"/editors/u8.kss "$KESTRUM_TEST_DATA"/editors/rgb.alg "$work/"
/usr/bin/python3 -c "
import sys, numpy as np
np.random.default_rng(7).integers(0, 255, (120, 3, 160), dtype=np.uint8).tofile(sys.argv[1])
" "$work/u8"

"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
# no-window
cb formula_open_cb
state
window-at 0 0 320 256
open $work/rgb.alg
idle
cb formula_open_cb
# default
frm
# missing-input
frm-text INPUT2*2
frm-cmd apply_button
frm
# unfinished
frm-text INPUT1 +
frm-cmd apply_button
# sum
frm-text INPUT1+INPUT2
frm-cmd apply_button
frm
# bind
frm-band 2 2
frm
# variables
frm-text INPUT1*gain+offset
frm-cmd apply_button
frm
# gain
frm-var 0 2.5
frm
# word
frm-var 0 abc
frm
# same
frm-var 0 0
# five-datasets
frm-text NRROWS(D1)+NRROWS(D2)+NRROWS(D3)+NRROWS(D4)+NRROWS(D5)
frm-cmd apply_button
frm
# three-datasets
frm-text NRROWS(D1)+NRROWS(D2)+NRROWS(D3)
frm-cmd apply_button
frm
# dataset-chosen
frm-dataset 2 $work/other.img
frm-dataset 2
frm
# only-variables
frm-text k*2
frm-cmd apply_button
frm
# region
frm-text IF INREGION(REGION1) THEN INPUT1 ELSE 0
frm-cmd apply_button
frm-region 1 All
frm-region 1 Nowhere
frm
# saved
frm-text INPUT1+INPUT2
frm-cmd apply_button
frm-band 2 1
field desc_textitem Sum of two bands
frm-cmd save_as_button
chooser-ok $work/sum.frm
frm
# save-again
frm-cmd save_button no
frm-rw "$work/sum.frm" "$work/again.frm"
# loaded
frm-cmd default_button
frm
frm-load $work/sum.frm
frm
# menus
frm-menu
frm-choose Formulae/Threshold
frm
# menu-save-as
frm-cmd save_as_button
chooser-name
# views
frm-cmd specific_button
frm
frm-cmd specific_button
# clear
frm-cmd clear_button
frm
STEPS
out="$work/out.txt"
part() { awk -v p="step: # $1" '$0 == p {on = 1; next} /^step: # / {on = 0} on' "$out"; }
has() { part "$1" | grep -qxF -- "$2" || fail "$1: no line \"$2\": $(part "$1")"; }
hasnt() { ! part "$1" | grep -qxF -- "$2" || fail "$1: line \"$2\""; }
field() { part "$1" | sed -n "s/^$2: //p" | tail -1; }
enabled() { [[ " $(field "$1" frm-enabled) " == *" $2 "* ]]; }

# Without an image window the editor opens one first.
part no-window | grep -q "^window" || fail "no-window: $(part no-window)"
has default "frm: type 2 text I1"
has default "frm-text: specific_text = $(part default | sed -n 's/^frm-rows: inputs_container shown INPUT1: \[\(.*\)\]$/\1/p')"
has default "frm-page: inputs_button enabled selected"
enabled default open_button || fail "default: open disabled"
! enabled default save_button || fail "default: save enabled without a file name"
! enabled default apply_button || fail "default: apply enabled"

# Refused texts keep the formula; the messages are the parser's.
has missing-input "notice: Syntax error in generic formula:  Missing input(s) before I2.  (Inputs must start with 1 and be consecutive.)"
has missing-input "frm: type 2 text I1"
enabled missing-input apply_button || fail "missing-input: apply disabled after a refusal"
hasnt missing-input "notify: 0x100000 refresh"
msg=$(part unfinished | sed -n 's/^notice: //p')
[[ $msg == "Syntax error in generic formula:  "?* && $msg != *"Missing input"* ]] || fail "unfinished: $msg"

has sum "notify: 0x100000 refresh"
has sum "frm: type 2 text INPUT1+INPUT2"
has sum "frm-input: 1 band 1"
has sum "frm-input: 2 band 2"
has bind "frm-input: 2 band 3"
has bind "notify: 0x100000 refresh"
[[ $(field bind frm-text) != "" ]]
sv=$(part bind | sed -n 's/^frm-text: specific_text = //p')
[[ $sv == B1:*" + B3:"* ]] || fail "bind: specific view $sv"

# Variables: a number is stored and announced; a word reads as 0 and shows 0.000000; the stored
# value again changes nothing.
has variables "frm-page: inputs_button enabled selected"
has variables "frm-page: variables_button enabled"
has variables "frm-rows: variables_container hidden gain {0.000000} offset {0.000000}"
has gain "frm-variable: gain 2.5"
has gain "notify: 0x100000 refresh"
has gain "frm-rows: variables_container hidden gain {2.500000} offset {0.000000}"
has word "frm-variable: gain 0"
has word "notify: 0x100000 refresh"
has word "frm-rows: variables_container hidden gain {0.000000} offset {0.000000}"
hasnt same "notify: 0x100000 refresh"

# Dataset choosers: five slots kept, the last two freed for three datasets; a chosen file shows
# with the header's extension at once and is not announced; one out of range is refused.
has five-datasets "frm-choosers: 5 made made made made made"
has five-datasets "frm-page: datasets_button enabled selected"
has three-datasets "frm-choosers: 5 made made made free free"
has dataset-chosen "frm-dataset-result: 1"
has dataset-chosen "frm-dataset: 2 $work/other.kss"
hasnt dataset-chosen "notify: 0x100000 refresh"
has dataset-chosen "notice: Unable to set dataset argument"
[[ $(field dataset-chosen frm-text | tail -1) == *"NRROWS($work/other.kss)"* ]] ||
    part dataset-chosen | grep -q "^frm-text: specific_text = .*NRROWS($work/other.kss)" ||
    fail "dataset-chosen: specific view"

# A formula of variables only selects the Variables page.
has only-variables "frm-page: variables_button enabled selected"
has only-variables "frm-page: inputs_button disabled"
# A region title the dataset does not have is ignored.
has region "frm-region: 1 All"
part region | grep -q "^frm-text: specific_text = IF INREGION(All) THEN" || fail "region: specific"

# Save As stores the name; the file read and written again is the same byte for byte; loading
# it back gives the same text and bindings.
has saved "frm: name $work/sum.frm"
enabled saved save_button || fail "saved: save disabled with a file name"
has save-again "question: Formula file \"$work/sum.frm\" exists. Do you want to overwrite?"
has save-again "frm-rw: written"
cmp "$work/sum.frm" "$work/again.frm" || fail "sum.frm written again differs: $(diff "$work/sum.frm" "$work/again.frm")"
grep -qF 'Formula		= "INPUT1+INPUT2"' "$work/sum.frm" || fail "sum.frm: $(cat "$work/sum.frm")"
has loaded "frm-load: 1"
has loaded "frm: type 2 text INPUT1+INPUT2"
has loaded "frm-input: 2 band 2"
has loaded "frm: description Sum of two bands"

# The stored formula menus and a formula chosen from them.
has menus "frm-menu: Formulae/Ratio (frm_menu_item)"
has menus "frm-menu: Formulae/Normalised difference (frm_menu_item)"
has menus "frm-menu: File/Open... (open_button)"
has menus "frm: type 2 text IF INPUT1 > threshold THEN INPUT1 ELSE NULL"
has menus "frm-variable: threshold 128"
# Save As proposes the formula's own file, not the name the chooser showed last.
has menu-save-as "chooser-name: threshold.frm"
has menus "notify: 0x100000 refresh"

has views "frm-view: specific_text hidden"
has views "frm-view: generic_container shown"
has clear "frm-text: generic_text = "
has clear "frm-text: desc_textitem = "
enabled clear apply_button || fail "clear: apply disabled"

# A formula saved into the installation's formula folder is kept by its name there; Save As
# proposes that file again, not a name the chooser showed last (a private installation copy).
mkdir -p "$work/tree/formula"
for d in "$KESTRUM"/*; do [[ $(basename "$d") == formula ]] || ln -s "$d" "$work/tree/"; done
cp "$KESTRUM"/formula/* "$work/tree/formula/"
KESTRUM="$work/tree" "$probe" >"$work/own.txt" 2>"$work/own.err" <<STEPS ||
window-at 0 0 320 256
open $work/rgb.alg
idle
cb formula_open_cb
frm-text INPUT1*3
frm-cmd apply_button
frm-cmd save_as_button
chooser-ok $work/tree/formula/mine.frm
frm-cmd save_as_button
chooser-name
exit
STEPS
    fail "own tree: $(err_report "$work/own.err")"
[[ -s $work/tree/formula/mine.frm ]] || fail "own tree: not saved"
grep -qxF "chooser-name: $work/tree/formula/mine.frm" "$work/own.txt" ||
    grep -qxF "chooser-name: mine.frm" "$work/own.txt" ||
    fail "own tree: Save As proposed $(grep '^chooser-name' "$work/own.txt")"
echo OK
