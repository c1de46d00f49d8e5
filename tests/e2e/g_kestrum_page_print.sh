#!/usr/bin/env bash
# The page set-up dialog's print device: a hardcopy control file chosen in the dialog is kept
# (by its bare name, with control-file printing) for the next process, the sheets across and down
# follow from its dots and resolution, Fit to Hardcopy takes its size (a roll plotter's height
# from the contents' aspect), and printing on a printer where there is none warns once and keeps
# the control file.
set -euo pipefail
name=gkprint
. "$(dirname "$0")/page_fixture.bash"

# No printer anywhere: a CUPS server that does not exist.
export CUPS_SERVER="$work/no-cups.sock"

# Step 1: the laser printer's control file chosen in the dialog, its sheets for a 20 in page, and
# Fit to Hardcopy.
run <<STEPS
window-at 0 0 400 300
batch "$work/page.ksb"
cb pagesize_cb
idle
page-focus page_dialog
press hardcopy_type_hc
press hc_chooser
chooser-ok $KESTRUM/hardcopy/laser.hc
idle
page-state
page-focus page_dialog
field page_width 20 in
page-state
option standard 0
text page_dialog page_width
text page_dialog page_height
exit
STEPS
st=$(after page-state 1)
has "$st" "mode: hc"
has "$st" "hardcopy: $KESTRUM/hardcopy/laser.hc"
# 2400 x 3150 dots at 300 dpi: 8 x 10.5 in; a 10 x 10 in page.
has "$st" "sheets: 1.25 0.95"
has "$(after page-state 2)" "sheets: 2.50 0.95"
[[ $(after "text page_dialog page_width") == "text: page_width = 203.20 mm" &&
   $(after "text page_dialog page_height") == "text: page_height = 266.70 mm" ]] ||
    fail "fit to hardcopy: $(after "text page_dialog page_width") $(after "text page_dialog page_height")"

# Step 2: a second process reads the choice back (the preference holds "laser" and control-file
# printing), then takes the roll plotter, which has no sheet length.
grep -rqsF '"Default Hardcopy Control File"=1:laser\x00' "$KSM_REGISTRY_DIR" ||
    fail "the control file is not kept as laser: $(grep -rs 'Hardcopy' "$KSM_REGISTRY_DIR")"
grep -rqsF '"Default PC Printing Flag"=1:0\x00' "$KSM_REGISTRY_DIR" || fail "control-file printing not kept"
run <<STEPS
window-at 0 0 400 300
batch "$work/page.ksb"
cb pagesize_cb
idle
page-state
page-focus page_dialog
press hc_chooser
chooser-ok $KESTRUM/hardcopy/roll.hc
idle
page-state
option standard 0
text page_dialog page_width
text page_dialog page_height
exit
STEPS
st=$(after page-state 1)
has "$st" "mode: hc"
has "$st" "hardcopy: $KESTRUM/hardcopy/laser.hc"
has "$(after page-state 2)" "sheets: 0.28 0.00"
# A roll 36 in wide: the page's height follows the contents' aspect (2000 x 1000 m).
[[ $(after "text page_dialog page_width") == "text: page_width = 914.40 mm" &&
   $(after "text page_dialog page_height") == "text: page_height = 457.20 mm" ]] ||
    fail "roll fit: $(after "text page_dialog page_width") $(after "text page_dialog page_height")"
grep -rqsF '"Default Hardcopy Control File"=1:roll\x00' "$KSM_REGISTRY_DIR" ||
    fail "the control file is not kept as roll: $(grep -rs 'Hardcopy' "$KSM_REGISTRY_DIR")"

# Step 3: printing on a printer when there is none: the warning once, the control file kept.
# The steps that open the dialog and choose printing on a printer, then its state.
printer_steps() {
    printf '%s\n' "window-at 0 0 400 300" "batch \"$work/page.ksb\"" "cb pagesize_cb" idle \
        "page-focus page_dialog" "press hardcopy_type_pc" idle page-state
}
run < <(printer_steps; echo exit)
[[ $(grep -c "^notice: There does not appear to be any printers configured correctly" "$work/out.txt") == 1 ]] ||
    fail "no printer: the warning is not shown once: $(grep notice: "$work/out.txt")"
has "$(after page-state)" "mode: hc"

# Step 4: the PDF printer (printer-driver-cups-pdf) set up on A4 as a person does, with lpadmin and
# the user's lpoptions, on a CUPS server of the test's own. Printing on it, the device is its A4,
# 595 x 842 points to the edges at 300 dpi (2479 x 3508 dots, not CUPS's own default media for
# the queue, Letter): the 10 x 10 in page spans 1.21 x 0.86 sheets, Fit to Hardcopy gives its
# size, and an A4 page is one sheet.
source "$(dirname "$0")/own_cups.bash"
trap 'own_cups_stop; rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap own_cups_stop EXIT
own_cups_start "$work/cups" || fail "no CUPS server"
lpadmin -p ksm_pdf -E -v file:///dev/null -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd \
    -o PageSize=A4 2>/dev/null || fail "lpadmin"
lpadmin -d ksm_pdf && lpoptions -o PageSize=A4 >/dev/null || fail "the default queue and its options"
run < <(printer_steps; printf '%s\n' "option standard 0" "text page_dialog page_width" \
    "text page_dialog page_height" page-state "option standard 8" page-state exit)
has "$(after page-state 1)" "mode: pc"
has "$(after page-state 1)" "sheets: 1.21 0.86"
[[ $(after "text page_dialog page_width") == "text: page_width = 209.89 mm" &&
   $(after "text page_dialog page_height") == "text: page_height = 297.01 mm" ]] ||
    fail "fit to the A4 printer: $(after "text page_dialog page_width") $(after "text page_dialog page_height")"
has "$(after page-state 2)" "standard: A4"
has "$(after page-state 3)" "sheets: 1.00 1.00"
echo "page print: ok"
