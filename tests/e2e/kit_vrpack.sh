#!/usr/bin/env bash
# The bundle packer: items without geometry outside a layout and bad spring connections are
# refused with a message naming the item; a property the toolkit does not keep is a warning naming
# it; Designer layouts place their items (word wrap and group box titles kept); custom classes
# keep their name and the toolkit class they fall back on; values files with a bad line are
# refused naming it.
set -euo pipefail
pack="$KESTRUM/../tools/kit_vrpack"
probe="$KESTRUM/../tests/kit_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/vrpack.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

ui() { # name, body of the top widget
    cat >"$work/$1.ui" <<UI
<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0"><widget class="QDialog" name="$1">
<property name="geometry"><rect><x>0</x><y>0</y><width>200</width><height>100</height></rect></property>
$2
</widget>
<customwidgets><customwidget><class>g_vdialog_item</class><extends>QPushButton</extends></customwidget></customwidgets>
</ui>
UI
}
refused() { # ui name, expected message part
    local out
    if out=$("$pack" -o "$work/out.vr" "$work/$1.ui" 2>&1); then
        fail "$1 was packed"
    fi
    [[ $out == *"$2"* ]] || fail "$1: '$out' does not say '$2'"
    [[ ! -e $work/out.vr ]] || fail "$1 left an output file"
}

ui nogeometry '<widget class="QLabel" name="floating"/>'
refused nogeometry "floating has no geometry"
ui badspring '<widget class="QLabel" name="l"><property name="geometry"><rect><x>0</x><y>0</y><width>10</width><height>10</height></rect></property><property name="springs" stdset="0"><string>left=parent.middle:3</string></property></widget>'
refused badspring "unknown spring edge on l"
ui unknown '<widget class="QCalendarWidget" name="cal"><property name="geometry"><rect><x>0</x><y>0</y><width>10</width><height>10</height></rect></property></widget>'
refused unknown "no toolkit class for QCalendarWidget"
# A spring naming an item that is not there is refused when the dialog loads.
ui strayspring '<widget class="QLabel" name="l"><property name="geometry"><rect><x>0</x><y>0</y><width>10</width><height>10</height></rect></property><property name="springs" stdset="0"><string>left=ghost.right:3</string></property></widget>'
"$pack" -o "$work/stray.vr" "$work/strayspring.ui" || fail "strayspring was not packed"

ui custom '<widget class="g_vdialog_item" name="own"><property name="geometry"><rect><x>5</x><y>10</y><width>50</width><height>20</height></rect></property></widget>'
"$pack" -o "$work/custom.vr" "$work/custom.ui" || fail "custom was not packed"
mkdir -p "$work/tree/bin/lib"
cp "$work/custom.vr" "$work/stray.vr" "$work/tree/bin/lib/"
out=$(KESTRUM="$work/tree" KSM_RESOURCE_FROM_FILE=1 "$probe" dump custom custom)
# No such class is registered in the probe: the item comes out as the button it extends.
[[ $out == *"own vbutton 5 70 50 20"* ]] || fail "custom item: $out"
status=0
out=$(KESTRUM="$work/tree" KSM_RESOURCE_FROM_FILE=1 "$probe" dump stray strayspring) || status=$?
[[ $status -eq 4 && $out == *"ghost"* ]] || fail "stray spring: status $status, $out"

# A layout: a group box with its title over a wrapped label, a stretching list and a row of
# buttons kept at the bottom-right by a spacer; an unknown property is reported, not dropped.
ui laidout '<layout class="QVBoxLayout" name="v">
<item><widget class="QGroupBox" name="box"><property name="title"><string>Area</string></property>
 <layout class="QHBoxLayout" name="h"><item><widget class="QLabel" name="words">
 <property name="wordWrap"><bool>true</bool></property>
 <property name="text"><string>A long text that wraps inside the box.</string></property></widget></item></layout></widget></item>
<item><widget class="QListWidget" name="rows"><property name="minimumSize"><size><width>0</width><height>40</height></size></property><property name="sizePolicy"><sizepolicy hsizetype="Expanding" vsizetype="Expanding"><horstretch>0</horstretch><verstretch>1</verstretch></sizepolicy></property></widget></item>
<item><layout class="QHBoxLayout" name="buttons" stretch="1,0">
 <item><spacer name="push"><property name="orientation"><enum>Qt::Horizontal</enum></property></spacer></item>
 <item><widget class="QPushButton" name="ok"><property name="text"><string>OK</string></property>
  <property name="default"><bool>true</bool></property><property name="flat"><bool>true</bool></property></widget></item>
</layout></item></layout>'
warnings=$("$pack" -o "$work/laidout.vr" "$work/laidout.ui" 2>&1) || fail "laidout was not packed: $warnings"
[[ $warnings == *"warning"*"ok: property flat is not kept"* ]] || fail "no warning for flat: $warnings"
cp "$work/laidout.vr" "$work/tree/bin/lib/"
out=$(KESTRUM="$work/tree" KSM_RESOURCE_FROM_FILE=1 "$probe" dump laidout laidout)
/usr/bin/python3 - "$out" <<'PY' || fail "laid-out rectangles: $out"
import sys
r = {}
for line in sys.argv[1].splitlines():
    f = line.split()
    r[f[0]] = list(map(int, f[2:6]))
W, H = r['laidout'][2], r['laidout'][3]
box, rows, ok = r['box'], r['rows'], r['ok']
assert box[2] > 150 and box[1] + box[3] <= H, box          # the box across the top
assert rows[1] + rows[3] <= box[1] and rows[3] > 20, rows  # the list below it
assert ok[1] < rows[1] and ok[0] + ok[2] > W - 20, ok      # OK below, at the right
PY

# Values files: a line without "=" or with a word that is no number is refused with its line.
printf '# pens\nPen Set/Solid/Pattern = 0 0\nPen Set/Dash/Pattern = 4 4 x\n' >"$work/bad.values"
if out=$("$pack" -o "$work/values.vr" --values "$work/bad.values" 2>&1); then fail "bad values packed"; fi
[[ $out == *"bad.values:3: not a number: x"* ]] || fail "values message: $out"
[[ ! -e $work/values.vr ]] || fail "bad values left an output file"
printf 'Pattern Set/Empty/Pattern 0 0\n' >"$work/noeq.values"
if out=$("$pack" -o "$work/values.vr" --values "$work/noeq.values" 2>&1); then fail "no = packed"; fi
[[ $out == *"noeq.values:1: no '='"* ]] || fail "values message: $out"
printf 'Pen Set/Solid/Pattern = 0 0 0 0 0 0\nPen Set/Dash/Pattern = 4 0x4\n' >"$work/good.values"
"$pack" -o "$work/values.vr" --values "$work/good.values" || fail "good values not packed"
[[ -s $work/values.vr ]] || fail "no values output"
