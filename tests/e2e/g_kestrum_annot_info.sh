#!/usr/bin/env bash
# The Map Composition Information dialog: without a window only the warning; on a new vector
# annotation "Not yet saved", "Vector File", the mode of the tool class, the object and
# selection counts and the modified toggles, which a click or a key stroke cannot change; the
# texts are emptied while the annotation is inactive; a refresh of an iconified dialog does
# nothing and opening it again de-iconifies it; no selection counts 0; Alt+C closes it; a raster-region state and an
# unknown kind.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkainfo.XXXXXX")
trap 'rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
cp "$KESTRUM_TEST_DATA"/ksmde/rgb "$KESTRUM_TEST_DATA"/ksmde/rgb.kss "$work/"
sed -n '1,19p' "$KESTRUM_TEST_DATA"/algwin/tree.alg | grep -v '^#' >"$work/one.alg"
cat >>"$work/one.alg" <<'ALG'
	Surface Begin
		Name		= "one"
		ColorMode	= PSEUDO
		Stream Begin
			Type		= Pseudo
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
# The dialog's contents as one line: state, then file|type|mode|num|selected|yes no.
shown() {
    after "$1" "${2:-1}" | awk '
        /^info: (open|closed)/ { state = $2 ($3 == "iconified" ? " iconified" : "") }
        /^info: annot_info_/ && / = / { sub(/^info: [a-z_]+ = /, ""); t = t $0 "|" }
        /^info: annot_info_modified_yes/ { y = $3 } /^info: annot_info_modified_no/ { n = $3 }
        END { print state " " t y " " n }'
}
expect() { # step, n, wanted contents
    local got; got=$(shown "$1" "$2")
    [[ $got == "$3" ]] || fail "$1 $2: '$got', wanted '$3'"
}

run <<STEPS
annot-info open 1
window-at 0 0 640 480
open $work/one.alg
idle
annot-open
idle
annot-info open 1
annot-objects add box 10 10 60 40
annot-objects add poly 20 200 80 150
annot-objects add point 100 100
annot-select 0 2
annot-set modified 1
annot-info refresh
press annot_info_modified_no
annot-info
annot-info key n
annot-set modified 0
annot-info key y
annot-set tool-class 6
annot-info refresh
annot-info active 0
annot-info active 1
annot-info iconify
annot-set tool-class 2
annot-info refresh
annot-info open 1
annot-set kind 1
annot-set tool-class 4
annot-info refresh
annot-set kind 5
annot-set tool-class 3
annot-info refresh
annot-select none
annot-info refresh
annot-info key c
exit
STEPS
grep -qxF "notice: Current window is not annotation destination" <<<"$(after "annot-info open" 1)" ||
    fail "no-window warning: $(after "annot-info open" 1)"
[[ $(after "annot-info open" 1 | grep -c '^info: none') == 1 ]] || fail "a dialog without window"
expect "annot-info open" 2 "open Not yet saved|Vector File|Select and edit points mode|0|0|off on"
grep -qxF "info: open title Map Composition Information" <<<"$(after "annot-info open" 2)" ||
    fail "title: $(after "annot-info open" 2)"
expect "annot-info refresh" 1 "open Not yet saved|Vector File|Select and edit points mode|3|2|on off"
expect "annot-info" 3 "open Not yet saved|Vector File|Select and edit points mode|3|2|on off"
grep -qxF "info: key n annot_info_modified_no" <<<"$(after "annot-info key n")" ||
    fail "Alt+N: $(after "annot-info key n")"
expect "annot-info key n" 1 "open Not yet saved|Vector File|Select and edit points mode|3|2|on off"
expect "annot-info key y" 1 "open Not yet saved|Vector File|Select and edit points mode|3|2|off on"
expect "annot-info refresh" 2 "open Not yet saved|Vector File|Transient internal mode: 6|3|2|off on"
expect "annot-info active 0" 1 "open |||||off on"
expect "annot-info active 1" 1 "open Not yet saved|Vector File|Transient internal mode: 6|3|2|off on"
expect "annot-info refresh" 3 "open iconified Not yet saved|Vector File|Transient internal mode: 6|3|2|off on"
expect "annot-info open" 3 "open Not yet saved|Vector File|Select and move/resize mode|3|2|off on"
expect "annot-info refresh" 4 "open Not yet saved|Raster Region|Add new vector object mode|3|2|off on"
expect "annot-info refresh" 5 "open Not yet saved||Zoom mode|3|2|off on"
expect "annot-info refresh" 6 "open Not yet saved||Zoom mode|3|0|off on"
grep -qxF "info: key c annot_info_cancel" <<<"$(after "annot-info key c")" ||
    fail "Alt+C: $(after "annot-info key c")"
[[ $(shown "annot-info key c") == "closed "* ]] || fail "Alt+C left the dialog open"
echo "annotation information dialog: ok"
