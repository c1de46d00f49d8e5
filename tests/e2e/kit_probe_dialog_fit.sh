#!/usr/bin/env bash
# Every dialog of the installed bundles fits its items, under a real X server (Xvfb): at its
# natural size and shrunk to its least size, no item reaches outside its container, none is
# smaller than it needs to show itself whole and no two items of a container overlap. A dialog
# whose items are placed by their geometry alone shrinks below them and is caught.
set -euo pipefail
probe="$KESTRUM/../tests/kit_probe"
pack="$KESTRUM/../tools/kit_vrpack"
work=$(mktemp -d "${KSMTMP:-/tmp}/kitfit.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" KSM_RESOURCE_FROM_FILE=1
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
fail() { echo "FAIL: $*" >&2; exit 1; }

# The test programs' own bundles hold dialogs placed by their geometry on purpose.
checks() {
    local status=0 b
    for f in "$KESTRUM"/bin/lib/*.vr; do
        b=$(basename "$f" .vr)
        [[ " glue_test glue_test2 kit_test ksmguig_probe " == *" $b "* ]] && continue
        "$probe" check "$b" >"$work/$b.txt" 2>"$work/$b.err" || {
            status=1
            cat "$work/$b.txt" "$work/$b.err"
        }
    done
    return $status
}
export -f checks
export probe work
bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" bash -c checks || fail "dialogs that do not fit"
n=$(cat "$work"/*.txt | awk '/ dialogs, / { n += $1 } END { print n + 0 }')
((n > 100)) || fail "only $n dialogs were checked"

# A dialog of two buttons placed by their geometry, without a layout, is caught.
cat >"$work/loose.ui" <<'UI'
<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <widget class="QDialog" name="loose">
  <property name="geometry"><rect><x>0</x><y>0</y><width>200</width><height>60</height></rect></property>
  <widget class="QPushButton" name="ok">
   <property name="geometry"><rect><x>10</x><y>20</y><width>80</width><height>26</height></rect></property>
   <property name="text"><string>OK</string></property>
  </widget>
  <widget class="QPushButton" name="cancel">
   <property name="geometry"><rect><x>60</x><y>20</y><width>80</width><height>26</height></rect></property>
   <property name="text"><string>Cancel</string></property>
  </widget>
 </widget>
</ui>
UI
mkdir -p "$work/tree/bin/lib"
"$pack" -o "$work/tree/bin/lib/loose.vr" "$work/loose.ui"
if KESTRUM="$work/tree" bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" \
    "$probe" check loose >"$work/loose.txt" 2>&1; then
    cat "$work/loose.txt"
    fail "the loose dialog passed"
fi
for want in 'fault loose natural ok overlaps cancel' 'fault loose minimum ok is cut off' \
    'fault loose minimum cancel is cut off'; do
    grep -qF "$want" "$work/loose.txt" || { cat "$work/loose.txt"; fail "not reported: $want"; }
done
