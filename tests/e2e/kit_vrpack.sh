#!/usr/bin/env bash
# The bundle packer: Designer files with layouts, items without geometry and bad spring
# connections are refused with a message naming the item; custom classes keep their name and
# the toolkit class they fall back on.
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

ui layout '<layout class="QVBoxLayout" name="v"><item><widget class="QLabel" name="l"/></item></layout>'
refused layout "layout uses a Designer layout"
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
