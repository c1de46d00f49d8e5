#!/usr/bin/env bash
# Wizards and the file items of ask dialogs, through the probe: containers sized along their
# rows, an action button that collects the page and goes on at its label, a close button, the
# page's failures in the warning, the container options' stops, and the chooser type of ASK FILE.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkwizard.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir -p "$work/tree/batch"
for d in "$KESTRUM"/*; do [[ $(basename "$d") == batch ]] || ln -s "$d" "$work/tree/"; done
export KESTRUM="$work/tree"
jobs_of() { grep '^batch: job' <<<"$1" | sed 's/job [0-9]* //'; }

# Two pages of one wizard: three unsized containers in a row share the page's width; the
# typed name reaches the script at the label of the button; a row with one container of 200
# pixels leaves the rest to its neighbour; a CLOSE GOTO button closes the wizard.
cat >"$work/tree/batch/pages.ksb" <<KSB
SET OUTPUT TO "$work/pages.txt"
WIZARD BEGIN "W"
TITLE "Three"
CONTAINER BEGIN "A" LEFT "B"
ASK TEXT "Name" \$name
CONTAINER END
CONTAINER BEGIN "B" LEFT "C"
SAY "middle"
CONTAINER END
CONTAINER BEGIN "C"
ASK ACTION "Next" GOTO next
CONTAINER END
WIZARD END
PRINTLN "not after the button"
EXIT 3
next:
PRINTLN "name " + \$name
WIZARD BEGIN "W"
CONTAINER BEGIN "A" LEFT "B" WIDTH_PIXELS 200
SAY "x"
CONTAINER END
CONTAINER BEGIN "B"
ASK ACTION "Done" CLOSE GOTO done
CONTAINER END
WIZARD END
EXIT 4
done:
EXIT 5
KSB
out=$(timeout 600 "$probe" 2>"$work/pages.err" <<'STEPS'
batch-queue pages
wizard-layout
ask-set 1 Fred
wizard-press Next
wizard-layout
wizard-press Done
batch-wait
exit
STEPS
) || fail "pages: probe: $(err_report "$work/pages.err")"
[[ $(grep '^container' <<<"$out" | awk '{print $2, $5}') == "A 146
B 146
C 146
A 200
B 240" ]] || fail "pages: layout $out"
# The row is laid out left to right edge to edge.
[[ $(grep '^container' <<<"$out" | head -3 | awk '{print $3}' | tr '\n' ' ') == "0 146 292 " ]] ||
    fail "pages: places $out"
[[ $(jobs_of "$out") == "batch: status 5 message " ]] || fail "pages: $out"
[[ $(tr -d '\r' <"$work/pages.txt") == "name Fred" ]] || fail "pages: file $(cat -A "$work/pages.txt")"

# Two wizards open at once: a click anywhere in a wizard's window, over its page or one of the
# page's fields, makes that wizard the current one, whose page the next steps see.
cat >"$work/tree/batch/two.ksb" <<KSB
WIZARD BEGIN "A"
TITLE "First"
CONTAINER BEGIN "PA"
ASK ACTION "Next" GOTO second
CONTAINER END
WIZARD END
EXIT 3
second:
WIZARD BEGIN "B"
TITLE "Second"
CONTAINER BEGIN "PB"
ASK TEXT "Name" \$name
ASK ACTION "Done" CLOSE GOTO done
CONTAINER END
WIZARD END
EXIT 4
done:
EXIT 5
KSB
out=$(timeout 600 "$probe" 2>"$work/two.err" <<'STEPS'
batch-queue two
wizard-press Next
wizard-layout
click-window centre First
wizard-layout
click-window text Second
wizard-layout
wizard-press Done
batch-wait
exit
STEPS
) || fail "two wizards: probe: $(err_report "$work/two.err")"
[[ $(grep -c '^click-window: clicked$' <<<"$out") == 2 ]] || fail "two wizards: clicks $out"
[[ $(grep '^container' <<<"$out" | awk '{print $2}' | tr '\n' ' ') == "PB PA PB " ]] ||
    fail "two wizards: current pages $out"
[[ $(jobs_of "$out") == "batch: status 5 message " ]] || fail "two wizards: $out"

# Pages that cannot be laid out: the warning names the reason and the script goes on after
# WIZARD END; sizes out of range and misplaced option words stop the script.
page() { # name, container statements
    printf 'WIZARD BEGIN\n%b\nWIZARD END\nEXIT 7 "after"\n' "$2" >"$work/tree/batch/$1.ksb"
}
page same 'CONTAINER BEGIN "A"\nCONTAINER END\nCONTAINER BEGIN "a"\nCONTAINER END'
page cycle 'CONTAINER BEGIN "A" LEFT "B"\nCONTAINER END\nCONTAINER BEGIN "B" LEFT "A"\nCONTAINER END'
page vcycle 'CONTAINER BEGIN "A" ABOVE "B"\nCONTAINER END\nCONTAINER BEGIN "B" ABOVE "A"\nCONTAINER END'
page pct 'CONTAINER BEGIN "A" WIDTH_PCT 150\nCONTAINER END'
page pos 'CONTAINER BEGIN "A" LEFT 5\nCONTAINER END'
page size 'CONTAINER BEGIN "A" HEIGHT_PIXELS "x"\nCONTAINER END'
page empty 'CONTAINER BEGIN ""\nCONTAINER END'
page outside 'WIZARD END\nCONTAINER ITEMS VERTICAL'
printf 'CONTAINER BEGIN "A"\nEXIT 0\n' >"$work/tree/batch/nowizard.ksb"
printf 'SHOW IMAGE "Printer"\nEXIT 0\n' >"$work/tree/batch/image.ksb"
# Item operands of the wrong kind: the two-text ASK LINK names them, a band chooser's option
# that is no number ends the script without a message (also outside a dialog).
printf 'ASK BEGIN\nASK LINK 5 ".txt" $v\nASK END\nEXIT 0\n' >"$work/tree/batch/badlink.ksb"
printf 'ASK BANDCHOOSER "p" "t" $d "x" 0 $v\nEXIT 0\n' >"$work/tree/batch/badbands.ksb"
out=$(timeout 600 "$probe" 2>"$work/fail.err" <<'STEPS'
batch same
batch cycle
batch vcycle
batch pct
batch pos
batch size
batch empty
batch outside
batch nowizard
batch image
batch badlink
batch badbands
exit
STEPS
) || fail "failures: probe: $(err_report "$work/fail.err")"
for want in \
    'notice: Could not open wizard dialog -\nMore than one container with the same name: A' \
    'notice: Could not open wizard dialog -\nContainers connect in a horizontal cycle. Container name: A' \
    'notice: Could not open wizard dialog -\nContainers connect in a vertical cycle. Container name: A'; do
    grep -qxF "$want" <<<"$out" || fail "failures: no '$want' in $out"
done
[[ $(jobs_of "$out" | head -3) == "batch: status 7 message after
batch: status 7 message after
batch: status 7 message after" ]] || fail "failures: warnings $out"
for want in "Container width percent value must be between 0 and 100 percent." \
    "Container position keyword (above, below, left, or right) must be followed by a container name" \
    "Container size keyword (width_pct, width_pixels, height_pct, or height_pixels) must be followed by a number." \
    "A container name cannot be an empty string" \
    "Container parameters must be inside container blocks." \
    "Containers must be inside wizard blocks." \
    "Show image must be inside wizard block." \
    "File extention and label must be strings"; do
    grep -q "^batch: job [0-9]* status 1 message .*$want" <<<"$out" || fail "failures: no '$want' in $out"
done
[[ $(jobs_of "$out" | tail -1) == "batch: status 1 message " ]] || fail "failures: band chooser $out"

# ASK FILE: the chooser type follows the type list; the chosen path is the answer.
cat >"$work/tree/batch/files.ksb" <<KSB
SET OUTPUT TO "$work/files.txt"
\$f = "$work/x.alg"
ASK BEGIN
ASK FILE "Algorithm or dataset" ".alg,.kss" \$f
ASK FILE "Anything" "" \$g
ASK FILE "Vector" "$work" "" "ANYVECTOR,.kss" \$h
ASK END
PRINTLN \$f
PRINTLN \$g
EXIT 0
KSB
out=$(timeout 600 "$probe" 2>"$work/files.err" <<STEPS
batch-queue files
ask-chooser 1
ask-chooser 2
ask-chooser 3
ask-set 2 $work/typed.kss
ask-ok
batch-wait
exit
STEPS
) || fail "files: probe: $(grep -A20 "ERROR: Addr" "$work/files.err" | head -30)"
[[ $(grep '^ask-chooser' <<<"$out") == "ask-chooser: 1 10
ask-chooser: 2 36
ask-chooser: 3 14" ]] || fail "files: $out"
[[ $(tr -d '\r' <"$work/files.txt") == "$work/x.alg
$work/typed.kss" ]] || fail "files: file $(cat -A "$work/files.txt")"
# The list items answer the listed element chosen, with its kind; a colour item makes a missing
# variable black; an item the user leaves alone writes nothing.
cat >"$work/tree/batch/lists.ksb" <<KSB
SET OUTPUT TO "$work/lists.txt"
\$l[1] = "alpha"
\$l[2] = 2.5
\$l[3] = ""
\$l[4] = "delta"
\$pick = "ALPHA"
\$one = 2.5
\$keep = "kept"
ASK BEGIN
SAY "Answers go to their own variables, also after a text"
ASK LISTMENU "Menu" "unused" \$l \$pick
ASK LISTMENU_EXCLUSIVE "Buttons" \$l \$one
ASK COLORCHOOSER "Colour" "Pick a colour" \$c
ASK DATUM "Datum" \$keep
ASK TEXT "Element" \$arr[2]
ASK END
PRINTLN \$arr[2]
PRINTLN \$pick
PRINTLN \$one
PRINT GET \$c COLOR_RED
PRINTLN " " + \$keep
EXIT 0
KSB
out=$(timeout 600 "$probe" 2>"$work/lists.err" <<STEPS
batch-queue lists
ask-set 2 3
ask-set 3 1
ask-set 6 second
ask-ok
batch-wait
exit
STEPS
) || fail "lists: probe: $(err_report "$work/lists.err")"
[[ $(jobs_of "$out") == "batch: status 0 message " ]] || fail "lists: $out"
[[ $(tr -d '\r' <"$work/lists.txt") == "second
delta
alpha
0.000000 kept" ]] || fail "lists: file $(cat -A "$work/lists.txt")"
# Band, grid layer and link items and list labels: a file chosen into the dataset variable
# rebuilds the band menu at its first band with the variable 0; lists label each kind.
hdr() { # file, bands
    printf 'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n\t\tDatum\t= "RAW"\n\t\tProjection\t= "RAW"\n\t\tCoordinateType\t= RAW\n\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n\t\tNrOfLines\t= 4\n\t\tNrOfCellsPerLine\t= 4\n\t\tNrOfBands\t= %d\n\tRasterInfo End\nDatasetHeader End\n' "$2" >"$1"
}
hdr "$work/three.kss" 3
hdr "$work/five.kss" 5
cat >"$work/tree/batch/items.ksb" <<KSB
SET OUTPUT TO "$work/items.txt"
\$ds = "$work/three.kss"
\$band = 3
\$l[1] = "alpha"
\$l[2] = 2.5
\$l[3] = RED
\$l[4] = NEAREST
\$l[5] = ""
\$l[6] = FEATHER
\$l[7] = LINK
\$pick = 2.5
ASK BEGIN
ASK FILE "Dataset" ".kss" \$ds
ASK BANDMENU "Band" \$ds \$band
ASK GRIDLAYERMENU "Grid" \$proj \$layer
ASK BANDCHOOSER "Bands" "Pick bands" \$ds \$bands
ASK LINK "Link" "$work" "name.txt" ".txt" \$link
ASK LISTMENU "Kinds" "unused" \$l \$pick
ASK END
PRINTLN \$ds
PRINTLN \$band
PRINTLN \$bands
PRINTLN \$link
IF \$pick == RED THEN GOTO isred
EXIT 6
isred:
PRINTLN "red"
EXIT 0
KSB
out=$(timeout 600 "$probe" 2>"$work/items.err" <<STEPS
batch-queue items
ask-entries 2
ask-entries 3
ask-entries 5
ask-entries 6
ask-choose 1 $work/five.kss
ask-entries 2
ask-set 4 1-2
ask-set 6 3
ask-ok
batch-wait
exit
STEPS
) || fail "items: probe: $(err_report "$work/items.err")"
[[ $(grep '^ask-entries' <<<"$out") == "ask-entries: 2 3 Band chooser:B1:|B2:|B3:
ask-entries: 3 1 Empty:No GridLayers
ask-entries: 5 $work/name.txt
ask-entries: 6 2 :alpha|2.5         |Red|Nearest Neighbor|Feather
ask-entries: 2 1 Band chooser:B1:|B2:|B3:|B4:|B5:" ]] || fail "items: entries $out"
[[ $(jobs_of "$out") == "batch: status 0 message " ]] || fail "items: $out"
[[ $(tr -d '\r' <"$work/items.txt") == "$work/five.kss
0.000000
1-2
$work/name.txt
red" ]] || fail "items: file $(cat -A "$work/items.txt")"

# Selections beyond any integer, or no number at all, start the menus at an entry of their own.
printf '$ds = "%s"\n$band = 1.0e30\n$layer = -1.0e30\n$pick = SQRT -1\n$l[1] = "a"\nASK BEGIN\nASK BANDMENU "Band" $ds $band\nASK GRIDLAYERMENU "Grid" $proj $layer\nASK LISTMENU "Kinds" "unused" $l $pick\nASK END\nEXIT 0\n' \
    "$work/three.kss" >"$work/tree/batch/huge.ksb"
out=$(printf 'batch-queue huge\nask-ok\nbatch-wait\nexit\n' | timeout 600 "$probe" 2>"$work/huge.err") ||
    fail "huge: probe: $(err_report "$work/huge.err")"
[[ $(jobs_of "$out") == "batch: status 0 message " ]] || fail "huge: $out"

echo "wizard: ok"
