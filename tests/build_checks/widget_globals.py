#!/usr/bin/env python3
"""The widget pointers that a folder's sources keep at file scope: a dialog's items held in
variables of the program (namespace scope, static or not) instead of by the dialog's object.

    widget_globals.py <folder>        prints each source that keeps any, with its pointers

The floors check (floors_check.py --widget-globals <list>) holds the sources of a program to a
list, "file count" a line (relative to the program's folder), that may only shrink: a source
keeping more than its count (or one not listed) fails, and so does a count above what the source
still keeps, so that the list is lowered as dialogs become objects that hold their own items.
"""
import os
import re
import sys

# The toolkit's window and item types: a pointer to one of them is a widget pointer.
WIDGETS = ("vwindow vdialog vdialogItem vcontrol vtextitem voptionmenu vtoggle vbutton vlabel "
           "vlistview vcombobox vnotebook vnotebookPage vspinner vcontainer vscrollContainer "
           "vmenu vmenuItem vmenubar vpalette vcanvas vdomainview vcolorchsr vfilechsr "
           "vnotice").split()
SOURCES = (".cpp", ".h", ".c")
TYPE = re.compile(r"^(?:(?:static|inline|extern|const|constexpr|thread_local)\s+)*(?:const\s+)?"
                  r"(?:struct\s+)?(" + "|".join(WIDGETS) + r")\b\s*(.*)$", re.S)
# What remains of a source once comments, strings and characters are blanked.
LEXEME = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def blank(text):
    return LEXEME.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def declarators(rest):
    """The names that a declaration's remainder declares as pointers, skipping initializers."""
    parts, depth, word = [], 0, ""
    for c in rest:
        if c in "([{<":
            depth += 1
        elif c in ")]}>":
            depth -= 1
        if c == "," and depth == 0:
            parts.append(word)
            word = ""
        else:
            word += c
    parts.append(word)
    names = []
    for p in parts:
        head = p.split("=", 1)[0]
        m = re.match(r"\s*((?:\*\s*(?:const\s+)?)+)([A-Za-z_]\w*)\s*(\[[^\]]*\])?\s*$",
                     head.split("{", 1)[0])
        if m:
            names.append(m.group(2))
    return names


def count(path):
    """The widget pointers declared at namespace scope in one source, as (line, name) pairs."""
    text = blank(open(path, encoding="utf-8", errors="replace").read())
    text = re.sub(r"^\s*#[^\n]*(?:\\\n[^\n]*)*", lambda m: re.sub(r"[^\n]", " ", m.group(0)),
                  text, flags=re.M)
    found = []
    # Each open brace: whether it opens a namespace (or a linkage block), where declarations are
    # still at file scope.
    stack = []
    start = 0
    i = -1
    while True:
        i += 1
        if i >= len(text):
            break
        c = text[i]
        if c not in "{};":
            continue
        statement = text[start:i].strip()
        at_file_scope = all(stack)
        if c == "{":
            opens_namespace = bool(re.match(r"^(?:inline\s+)?namespace\b[\w:\s]*$|^extern\s*$",
                                            statement))
            # A variable's braced initializer is part of its declaration: skip over it.
            if at_file_scope and not opens_namespace and TYPE.match(statement) \
                    and "(" not in statement.split("=", 1)[0]:
                depth = 1
                j = i + 1
                while j < len(text) and depth:
                    depth += {"{": 1, "}": -1}.get(text[j], 0)
                    j += 1
                i = j - 1
                continue
            stack.append(opens_namespace)
            start = i + 1
        elif c == "}":
            if stack:
                stack.pop()
            start = i + 1
        else:
            if at_file_scope:
                m = TYPE.match(statement)
                if m and "(" not in m.group(2).split("=", 1)[0]:
                    lead = len(text[start:i]) - len(text[start:i].lstrip())
                    line = text.count("\n", 0, start + lead) + 1
                    found += [(line, name) for name in declarators(m.group(2))]
            start = i + 1
    return found


def counts(folders):
    result = {}
    for folder in folders:
        for where, _, names in os.walk(folder):
            for n in sorted(names):
                if n.endswith(SOURCES):
                    path = os.path.join(where, n)
                    found = count(path)
                    if found:
                        result[path] = found
    return result


def check(root, list_file):
    """The faults of a program's sources against its list, and the count of each floor."""
    listed = {}
    for line in open(list_file):
        line = line.split("#", 1)[0].split()
        if line:
            listed[line[0]] = int(line[1])
    faults, floors = [], {}
    kept = {os.path.relpath(path, root): found for path, found in counts([root]).items()}
    for where in sorted(set(kept) | set(listed)):
        found, allowed = kept.get(where, []), listed.get(where, 0)
        floor = where.split(os.sep)[0]
        floors[floor] = floors.get(floor, 0) + len(found)
        if len(found) > allowed:
            names = ", ".join(f"{n} (line {l})" for l, n in found)
            faults.append(f"{where}: keeps {len(found)} widget pointers at file scope, "
                          f"{allowed} allowed: {names}; let the dialog's object hold them")
        elif len(found) < allowed:
            faults.append(f"{list_file}: {where} keeps {len(found)} widget pointers at file "
                          f"scope, not {allowed}: lower its line" +
                          (" (remove it)" if not found else f" to '{where} {len(found)}'"))
    return faults, floors


if __name__ == "__main__":
    total = 0
    for path, found in sorted(counts(sys.argv[1:]).items()):
        print(f"{path}: {len(found)}  " + " ".join(f"{n}@{l}" for l, n in found))
        total += len(found)
    print(f"total {total}")
