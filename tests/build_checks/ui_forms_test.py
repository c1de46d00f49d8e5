#!/usr/bin/env python3
"""The form check (ui_forms.py) flags each kind of fault in a small form and passes a sound one.

    ui_forms_test.py
"""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'ui_forms.py')

BUTTONS = '''<item><layout class="QHBoxLayout" name="buttons">
  <item><widget class="QPushButton" name="ok"><property name="text"><string>OK</string></property>
    %s</widget></item>
  <item><widget class="QPushButton" name="cancel"><property name="text"><string>Cancel</string>
    </property></widget></item></layout></item>'''
DEFAULT = '<property name="default"><bool>true</bool></property>'


def dialog(body, buttons=BUTTONS % DEFAULT, top_props=''):
    return '''<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0"><class>d</class>
 <widget class="QDialog" name="d">
  <property name="geometry"><rect><x>0</x><y>0</y><width>300</width><height>200</height></rect>
  </property>%s
  <layout class="QVBoxLayout" name="top">%s%s</layout>
 </widget>
</ui>''' % (top_props, body, buttons)


LINE = '<item><widget class="QLineEdit" name="name"/></item>'
# (what the case is, the form, the fault kinds the check must report)
CASES = [
    ('a sound dialog', dialog(LINE), []),
    ('a dialog whose items are placed by their geometry',
     '''<ui version="4.0"><widget class="QDialog" name="d">
      <widget class="QPushButton" name="ok"><property name="geometry"><rect><x>1</x><y>1</y>
      <width>80</width><height>26</height></rect></property>%s
      <property name="text"><string>OK</string></property></widget></widget></ui>''' % DEFAULT,
     ['layout']),
    ('a dialog window whose items are placed by springs',
     '''<ui version="4.0"><widget class="QDialog" name="d">
      <widget class="QPushButton" name="ok"><property name="geometry"><rect><x>1</x><y>1</y>
      <width>80</width><height>26</height></rect></property>%s
      <property name="springs" stdset="0"><string>right=parent.right:10</string></property>
      <property name="text"><string>OK</string></property></widget></widget></ui>''' % DEFAULT,
     ['layout']),
    ('a row template whose items are placed by springs',
     '''<ui version="4.0"><widget class="QWidget" name="row">
      <property name="kitClass" stdset="0"><string>vbox</string></property>
      <widget class="QLineEdit" name="v"><property name="geometry"><rect><x>1</x><y>1</y>
      <width>80</width><height>26</height></rect></property>
      <property name="springs" stdset="0"><string>left=parent.left:4; right=parent.right:4</string>
      </property></widget></widget></ui>''', []),
    ('a row template with one item placed by its geometry',
     '''<ui version="4.0"><widget class="QWidget" name="row">
      <property name="kitClass" stdset="0"><string>vbox</string></property>
      <widget class="QLineEdit" name="v"><property name="geometry"><rect><x>1</x><y>1</y>
      <width>80</width><height>26</height></rect></property>
      <property name="springs" stdset="0"><string>left=parent.left:4</string></property></widget>
      <widget class="QLineEdit" name="w"><property name="geometry"><rect><x>90</x><y>1</y>
      <width>80</width><height>26</height></rect></property></widget></widget></ui>''',
     ['layout']),
    ('a group box without a layout',
     dialog('''<item><widget class="QGroupBox" name="g"><widget class="QLineEdit" name="v">
      <property name="geometry"><rect><x>1</x><y>1</y><width>80</width><height>26</height></rect>
      </property></widget></widget></item>'''), ['layout']),
    ('a tab page without a layout',
     dialog('''<item><widget class="QTabWidget" name="tabs"><widget class="QWidget" name="page">
      <widget class="QLineEdit" name="v"><property name="geometry"><rect><x>1</x><y>1</y>
      <width>80</width><height>26</height></rect></property></widget></widget></widget></item>'''),
     ['layout']),
    ('a split container of the program\'s own class',
     dialog('''<item><widget class="QWidget" name="split">
      <property name="kitClass" stdset="0"><string>g_split_container</string></property>
      <widget class="QListWidget" name="a"><property name="geometry"><rect><x>1</x><y>1</y>
      <width>80</width><height>26</height></rect></property></widget></widget></item>'''), []),
    ('a style sheet that sets a text colour',
     dialog('''<item><widget class="QLabel" name="l"><property name="styleSheet">
      <string>QLabel { color: red; }</string></property></widget></item>'''), ['colour']),
    ('a style sheet that sets a background by its number',
     dialog('''<item><widget class="QLabel" name="l"><property name="styleSheet">
      <string>background: #202020</string></property></widget></item>'''), ['colour']),
    ('a style sheet without colours',
     dialog('''<item><widget class="QLabel" name="l"><property name="styleSheet">
      <string>QLabel { font-weight: bold; }</string></property></widget></item>'''), []),
    ('a palette of its own',
     dialog('''<item><widget class="QLabel" name="l"><property name="palette"><palette>
      <active/><inactive/><disabled/></palette></property></widget></item>'''), ['colour']),
    ('a dialog with OK but no default button', dialog(LINE, BUTTONS % ''), ['default']),
    ('a dialog with two default buttons',
     dialog('<item><widget class="QPushButton" name="other">%s</widget></item>' % DEFAULT),
     ['default']),
    ('a dialog with a button box', dialog(
        '<item><widget class="QDialogButtonBox" name="box"/></item>', BUTTONS % ''), []),
    ('a tool window with only a Close button', dialog(LINE, '''<item>
      <widget class="QPushButton" name="close"><property name="text"><string>Close</string>
      </property></widget></item>'''), []),
    ('a minimum size above the maximum size',
     dialog('''<item><widget class="QLineEdit" name="l">
      <property name="minimumSize"><size><width>200</width><height>0</height></size></property>
      <property name="maximumSize"><size><width>100</width><height>30</height></size></property>
      </widget></item>'''), ['sizes']),
    ('a window smaller than its minimum size',
     dialog(LINE, top_props='''<property name="minimumSize"><size><width>400</width>
      <height>100</height></size></property>'''), ['sizes']),
    ('a file that is not XML', '<ui><widget class="QDialog" name="d">', ['xml']),
]


def kinds(output):
    """The fault kinds in the check's output."""
    out = []
    for line in output.splitlines():
        parts = line.split(': ')
        if len(parts) >= 4:
            out.append(parts[2])
    return sorted(out)


def main():
    bad = []
    with tempfile.TemporaryDirectory() as d:
        for what, form, expected in CASES:
            path = os.path.join(d, 'form.ui')
            with open(path, 'w') as f:
                f.write(form)
            r = subprocess.run([sys.executable, CHECK, path], capture_output=True, text=True)
            got = kinds(r.stdout)
            if got != sorted(expected) or r.returncode != (1 if expected else 0):
                bad.append('%s: expected %s (status %d), got %s (status %d):\n%s' %
                           (what, expected, 1 if expected else 0, got, r.returncode, r.stdout))
        # A folder without forms is a mistake of the caller, not a clean result.
        r = subprocess.run([sys.executable, CHECK, d + '/none'], capture_output=True, text=True)
        if r.returncode == 0:
            bad.append('a missing file passed')
    for b in bad:
        print('FAIL:', b)
    print('%d cases, %d failed' % (len(CASES), len(bad)))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
