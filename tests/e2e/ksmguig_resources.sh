#!/usr/bin/env bash
# Resource look-ups and text items: a missing dialog reported with the caller's place, the
# installed resource file that KSM_RESOURCE_FROM_FILE asks for, a program's own file first, and
# lengths with units against python3's arithmetic.
set -euo pipefail
probe="$KESTRUM_TEST_BIN/ksmguig_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/glueres.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset KSM_RESOURCE_FROM_FILE
fail() { echo "FAIL: $*" >&2; exit 1; }

"$probe" dialog list_chooser_dialog 2>/dev/null | grep -x 'loaded list_chooser_dialog title List Chooser' >/dev/null ||
    fail "compiled-in dialog"
# The probe's own file comes before the library's.
"$probe" dialog msg_dialog 2>/dev/null | grep -x "loaded msg_dialog title the program's own" >/dev/null ||
    fail "program's file first"
status=0
"$probe" dialog no_such_dialog >"$work/out.txt" 2>"$work/err.txt" || status=$?
[[ $status -eq 1 ]] || fail "missing dialog: status $status"
grep -qzF $'WARNING: Resource with name no_such_dialog not found\nFILE:\'ksmguig_probe.cpp\',LINE:4242\n' \
    "$work/err.txt" || fail "warning: $(cat "$work/err.txt")"

# From the installed file only: another installation without bin/lib/ksmguig.vr.
mkdir -p "$work/tree/bin/lib"
KSM_RESOURCE_FROM_FILE=1 "$probe" dialog list_chooser_dialog 2>/dev/null | grep loaded >/dev/null ||
    fail "installed file"
status=0
KESTRUM="$work/tree" KSM_RESOURCE_FROM_FILE=1 "$probe" dialog list_chooser_dialog \
    >"$work/out.txt" 2>"$work/err.txt" || status=$?
[[ $status -eq 1 ]] || fail "no installed file: status $status"
grep -qx "missing list_chooser_dialog: Cannot find or open the resource file 'ksmguig'" "$work/out.txt" ||
    fail "error 55: $(cat "$work/out.txt")"
# A damaged installed file: its own error.
head -c 100 "$KESTRUM/bin/lib/ksmguig.vr" >"$work/tree/bin/lib/ksmguig.vr"
KESTRUM="$work/tree" KSM_RESOURCE_FROM_FILE=1 "$probe" dialog list_chooser_dialog \
    >"$work/out.txt" 2>/dev/null || true
grep -qx 'missing list_chooser_dialog: Btree problems with a Rovuzu resource file' "$work/out.txt" ||
    fail "damaged file: $(cat "$work/out.txt")"

# Lengths in inches, checked against python3.
check() {
    local text=$1 expr=$2 units=$3
    out=$("$probe" units "$text" 2>/dev/null | grep '^value')
    want=$(/usr/bin/python3 -c "print('value %s units %s' % (repr(float($expr)), '$units'))")
    got=$(/usr/bin/python3 -c "import sys; v, u = sys.argv[1].split()[1], sys.argv[1].split()[3]; print('value %s units %s' % (repr(float(v)), u))" "$out")
    [[ $got == "$want" ]] || fail "$text: $got, not $want"
}
check "2.5 cm" "2.5 / 2.54" cm
check "1 km" "1 / 0.0000254" km
check "10" "10" "(null)"
check "3 Inches" "3" In
"$probe" units "3 ft" 2>/dev/null >"$work/ft.txt"
grep -qxF "notice: Unknown units string 'ft' entered.\\nValid units are: in \" '' pt mm cm m km\\nPlease try again." \
    "$work/ft.txt" || fail "unknown units notice: $(cat "$work/ft.txt")"
check "3 ft" "3" ft
echo OK
