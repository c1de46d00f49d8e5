#!/usr/bin/env python3
"""Mechanical faults of the Designer forms (.ui files) of the suite's dialogs.

    ui_forms.py <folder or .ui file>...

Every form under the folders (or each file named) is read and checked:
  layout   a window and every container that holds widgets (a plain widget, a frame, a group
           box, a tab's or a stacked widget's page, a scroll area's contents, a main window's
           central widget) arranges them with a Designer layout, so that they grow with the window
           and keep their sizes when it shrinks. A container that is not a window may instead
           place every item it holds by springs (the toolkit's own arrangement, which stretches
           with it), and one of a toolkit class of the program's own (a split container, a tool
           palette) arranges its items itself;
  colour   no style sheet sets a colour and no widget carries a palette of its own: colours come
           from the palette of the user's desktop (a "background" of ours is a colour swatch,
           whose text the toolkit draws in black or white, whichever reads on it);
  default  a dialog window with a button that accepts it (OK, Done, Finish, Go, or a button named
           "ok" or "..._ok") has exactly one default button, which Return presses, or a button
           box; no dialog has more than one;
  sizes    no widget's minimum size is larger than its maximum size, and a window's size is not
           smaller than the minimum size the form gives it.
Each fault is printed as "FILE: WIDGET: KIND: what is wrong"; the status is 1 when there is one.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

CONTAINERS = {'QWidget', 'QFrame', 'QGroupBox'}
PAGED = {'QTabWidget', 'QStackedWidget', 'QToolBox'}
BUTTONS = {'QPushButton', 'QToolButton', 'QCommandLinkButton'}
ACCEPT_TEXTS = {'ok', 'done', 'finish', 'go'}
# A colour in a style sheet: a colour property, or a value that can only be a colour.
STYLE_COLOUR = re.compile(r'(^|[;{\s])(color|background(-color)?|border(-\w+)?-color|'
                          r'selection-(background-)?color|alternate-background-color|'
                          r'gridline-color)\s*:|#[0-9a-fA-F]{3,8}\b|\brgba?\s*\(|\bhsva?\s*\(',
                          re.IGNORECASE)


def prop(widget, name):
    """The value element of a widget's property, or None."""
    for p in widget.findall('property'):
        if p.get('name') == name:
            return p
    return None


def prop_text(widget, name):
    p = prop(widget, name)
    if p is None:
        return None
    return ''.join(p.itertext()).strip()


def size_of(widget, name):
    p = prop(widget, name)
    if p is None:
        return None
    el = p.find('size')
    if el is None:
        el = p.find('rect')
    if el is None:
        return None
    return int(el.findtext('width', '0')), int(el.findtext('height', '0'))


def widgets_among(elements):
    """The widgets among elements, and those of the layouts among them."""
    out = []
    for el in elements:
        if el.tag == 'widget':
            out.append(el)
        elif el.tag == 'layout':
            out.extend(layout_widgets(el))
    return out


def child_widgets(widget):
    """The widgets a widget holds, directly or through its layout."""
    return widgets_among(widget)


def layout_widgets(layout):
    return [w for item in layout.findall('item') for w in widgets_among(item)]


def accepts_dialog(button):
    """Whether a button accepts its dialog, by its text or its name."""
    text = (prop_text(button, 'text') or '').replace('&', '').strip().lower()
    name = button.get('name', '').lower()
    return text in ACCEPT_TEXTS or name == 'ok' or name.endswith('_ok')


class Form:
    def __init__(self, path):
        self.path = path
        self.faults = []
        self.tree = ET.parse(path)
        self.extends = {}
        for cw in self.tree.getroot().iter('customwidget'):
            self.extends[cw.findtext('class', '').strip()] = cw.findtext('extends', '').strip()

    def base(self, cls):
        """The Qt class a (custom) class stands on."""
        seen = set()
        while cls in self.extends and cls not in seen:
            seen.add(cls)
            cls = self.extends[cls]
        return cls

    def fault(self, widget, kind, text):
        self.faults.append('%s: %s: %s: %s' % (self.path, widget.get('name'), kind, text))

    def check(self):
        for top in self.tree.getroot().findall('widget'):
            self.check_window(top)
            self.check_tree(top, top=True)
        return self.faults

    def check_window(self, top):
        cls = self.base(top.get('class'))
        kind = prop_text(top, 'windowKind') or ''
        if cls == 'QDialog' and kind not in ('main', 'splash'):
            buttons = [w for w in top.iter('widget') if self.base(w.get('class')) in BUTTONS]
            defaults = [w.get('name') for w in buttons if prop_text(w, 'default') == 'true']
            boxes = [w for w in top.iter('widget') if self.base(w.get('class')) == 'QDialogButtonBox']
            accepts = [w for w in buttons if accepts_dialog(w)]
            if len(defaults) > 1 or (accepts and not boxes and not defaults):
                self.fault(top, 'default',
                           'a dialog needs one default button, it has %s' %
                           (', '.join(defaults) if defaults else 'none'))
        geometry = size_of(top, 'geometry')
        minimum = size_of(top, 'minimumSize')
        if geometry and minimum and (geometry[0] < minimum[0] or geometry[1] < minimum[1]):
            self.fault(top, 'sizes', 'its size %dx%d is below its minimum size %dx%d' %
                       (geometry + minimum))

    def check_tree(self, widget, top=False, page=False):
        cls = self.base(widget.get('class'))
        kids = child_widgets(widget)
        has_layout = widget.find('layout') is not None
        if cls == 'QMainWindow':
            for c in kids:
                if c.get('class') == 'QWidget':
                    self.check_container(c)
        elif (top or page or cls in CONTAINERS) and kids and not has_layout:
            kit = prop_text(widget, 'kitClass')
            window = top and kit is None
            own_class = kit not in (None, 'vbox')
            sprung = all(prop_text(c, 'springs') for c in kids)
            if window or not (own_class or sprung):
                placed = [c.get('name') for c in kids if not prop_text(c, 'springs')]
                self.fault(widget, 'layout', 'holds %s without a layout' %
                           ', '.join(placed if placed and not window else
                                     [c.get('name') for c in kids]))
        self.check_colours(widget)
        self.check_sizes(widget)
        for c in kids:
            self.check_tree(c, page=cls in PAGED or cls == 'QScrollArea')

    def check_container(self, widget):
        if child_widgets(widget) and widget.find('layout') is None:
            self.fault(widget, 'layout', 'the central widget has no layout')
        for c in child_widgets(widget):
            self.check_tree(c)

    def check_colours(self, widget):
        style = prop_text(widget, 'styleSheet')
        if style and STYLE_COLOUR.search(style):
            self.fault(widget, 'colour', 'its style sheet sets a colour: ' + ' '.join(style.split()))
        if prop(widget, 'palette') is not None:
            self.fault(widget, 'colour', 'it has a palette of its own')

    def check_sizes(self, widget):
        minimum = size_of(widget, 'minimumSize')
        maximum = size_of(widget, 'maximumSize')
        if minimum and maximum and (minimum[0] > maximum[0] or minimum[1] > maximum[1]):
            self.fault(widget, 'sizes', 'its minimum size %dx%d exceeds its maximum size %dx%d' %
                       (minimum + maximum))


def forms(args):
    for a in args:
        if os.path.isdir(a):
            for d, subdirs, files in os.walk(a):
                subdirs.sort()
                for f in sorted(files):
                    if f.endswith('.ui'):
                        yield os.path.join(d, f)
        else:
            yield a


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip())
        return 2
    faults, count = [], 0
    for path in forms(sys.argv[1:]):
        count += 1
        try:
            faults += Form(path).check()
        except ET.ParseError as e:
            faults.append('%s: (file): xml: %s' % (path, e))
        except OSError as e:
            faults.append('%s: (file): read: %s' % (path, e.strerror))
    for f in faults:
        print(f)
    print('%d forms, %d faults' % (count, len(faults)))
    if count == 0:
        print('no forms found')
        return 1
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
