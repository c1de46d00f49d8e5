#!/usr/bin/env python3
"""The file-scope widget pointer count (widget_globals.py) finds the pointers a source keeps at
namespace scope and nothing held by a function, a class or a dialog's object, and its list only
shrinks.

    widget_globals_test.py
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import widget_globals  # noqa: E402

# (what the case is, the source, the names the count must find)
CASES = [
    ('pointers at file scope, static, in namespaces and in a list',
     '''static vdialog *dialog = nullptr;
        namespace { vtextitem *a = nullptr, *b; vdialogItem *items[4] = {}; }
        namespace outer::inner { extern vtoggle *t; }
        const vbutton *const fixed = nullptr;''',
     ['dialog', 'a', 'b', 'items', 't', 'fixed']),
    ('what functions, classes, declarations of functions and function pointers hold',
     '''struct Page { vtextitem *text = nullptr; vbutton *find(const char *n); };
        vdialogItem *item(const char *name) { vdialog *d = nullptr; return nullptr; }
        void notify(vdialogItem *item, vevent *, int);
        vtoggle *(*maker)(int);
        class Dialog { vdialog *window_ = nullptr; void f() { static vlabel *l; } };
        int count = 0; // vdialog *in_a_comment;
        const char *text = "vdialog *in_a_string;";''',
     []),
    ('a pointer after a braced initializer and a template',
     '''std::array<int, 2> pair{1, 2};
        voptionmenu *menu{nullptr};
        template <class T> T *find_as(const char *name) { return nullptr; }
        vcontrol *slider = nullptr;''',
     ['menu', 'slider']),
]

faults = 0
with tempfile.TemporaryDirectory() as tmp:
    for n, (what, text, names) in enumerate(CASES):
        path = os.path.join(tmp, f"case{n}.cpp")
        with open(path, "w") as f:
            f.write(text)
        found = [name for _, name in widget_globals.count(path)]
        if found != names:
            print(f"FAIL {what}: found {found}, expected {names}")
            faults += 1

    # The list: more than listed fails and names the pointer, fewer than listed asks for the
    # line to be lowered, the right count passes.
    os.makedirs(os.path.join(tmp, "prog", "floor"))
    with open(os.path.join(tmp, "prog", "floor", "page.cpp"), "w") as f:
        f.write("namespace { vdialog *dialog; vtoggle *on; }\n")
    for listed, expect in [("2", ""), ("1", "on (line 1)"), ("3", "lower its line"),
                           (None, "2 widget pointers at file scope, 0 allowed")]:
        list_file = os.path.join(tmp, "list.txt")
        with open(list_file, "w") as f:
            f.write("# pointers\n" + (f"floor/page.cpp {listed}\n" if listed else ""))
        found, floors = widget_globals.check(os.path.join(tmp, "prog"), list_file)
        ok = (not found) if not expect else (len(found) == 1 and expect in found[0])
        if not ok or floors != {"floor": 2}:
            print(f"FAIL list '{listed}': {found}, {floors}; expected '{expect or 'no fault'}'")
            faults += 1

print(f"{len(CASES)} cases of sources and 4 of the list checked, {faults} failed")
sys.exit(1 if faults else 0)
