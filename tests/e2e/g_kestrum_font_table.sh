#!/usr/bin/env bash
# The font table of annotation text on the kit: a TrueType name finds its family and faces, a
# name nothing matches draws as Courier, and every kit font name draws with the file whose family
# fontconfig gives for that name's family under the system's configuration and the installation's
# win32_fonts/fonts.conf (the PostScript families on the fonts Ghostscript prints them with).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkfont.XXXXXX")
trap 'rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

printf 'font-table TrueType:Arial-Bold-Italic NoSuchFont Courier\nexit\n' |
    "$probe" >"$work/out.txt" 2>"$work/err.txt" || fail "probe: $(err_report "$work/err.txt")"
kit() { sed -n "s/^font kit: $1 //p" "$work/out.txt"; }
[[ $(kit TrueType:Arial-Bold-Italic) == "Arial-face:bold italic" ]] ||
    fail "Arial bold italic: '$(kit TrueType:Arial-Bold-Italic)'"
[[ -n $(kit Courier) && $(kit NoSuchFont) == "$(kit Courier)" ]] ||
    fail "NoSuchFont '$(kit NoSuchFont)', Courier '$(kit Courier)'"
grep -q '^font: Helvetica|Swiss-face:medium|' "$work/out.txt" || fail "Helvetica: $(grep '^font: Helvetica|' "$work/out.txt")"

# fontconfig's own answer for each family, with the installation's aliases.
cat >"$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <include>$KESTRUM/win32_fonts/fonts.conf</include>
</fontconfig>
CONF
checked=0
while IFS='|' read -r name kitname file; do
    family=${kitname%%-face:*}
    [[ -n $file && $family != *"["* ]] || continue
    want=$(FONTCONFIG_FILE="$work/fonts.conf" fc-match -f '%{family[0]}' "$family")
    got=$(fc-scan -f '%{family[0]}\n' "$file" | head -1)
    [[ $want == "$got" ]] || fail "$name ($kitname): draws with $got ($file), fc-match gives $want"
    checked=$((checked + 1))
done < <(sed -n 's/^font: //p' "$work/out.txt")
((checked > 50)) || fail "only $checked kit font names checked"
echo "g_kestrum_font_table: $checked kit font names agree with fontconfig"
