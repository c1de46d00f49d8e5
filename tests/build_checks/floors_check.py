#!/usr/bin/env python3
"""The floors of a program or library (cmake/KestrumFloors.cmake), checked on the include graph in
one pass.

    floors_check.py <source dir> <compile_commands.json> <floors file> <folder>
                    [--wrong-way <list>] [--current-window <floor>,...]
                    [--widget-globals <list>]

The floors file holds one line a floor, lowest first: its name, a colon, the floors it stands on,
a bar, the floors it still reaches the wrong way, a bar, the folder of its public headers. A floor
is a folder of <folder> (src/g_kestrum, src/ksmguig); its public headers are in its public folder,
its private headers anywhere else in the folder.
Checked:
- the order: a floor stands only on floors below it;
- the build: the include path of each floor's sources holds the public headers of the floors it
  stands on, and of another floor nothing but the public headers of a floor it stands on or still
  reaches;
- the sources: every quoted or angled include of a floor's sources and headers that resolves to a
  header of another floor resolves to a public header of a floor it stands on, or is listed in the
  wrong-way list (lines "file -> header", both relative to <folder>); a public header includes
  only public headers;
- with --current-window: `current_dest` is named only in the floors given, or by a file listed
  ("file -> current_dest");
- with --widget-globals: no source keeps more widget pointers at file scope than the list gives
  it, nor fewer (widget_globals.py), so that the count only falls, floor by floor, to none;
- the list: every line of it is still an include of the sources (or a use of the current
  window), and every floor that still reaches another has a line for it, so that the list only
  shrinks.
"""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from layering_check import INCLUDE, include_dirs  # noqa: E402
import widget_globals  # noqa: E402

SOURCES = (".cpp", ".h", ".c", ".def")
# The current window of the main program is the shell's and the batch request road's; a feature
# is given its window.
CURRENT_WINDOW = re.compile(r"\bcurrent_dest\b")


def reach(floor, header, path, reached, seen):
    """The floors a wrong-way include of `header` brings onto the include path of `floor`."""
    if header in seen:
        return
    seen.add(header)
    reached.add((floor, floor_of(header)))
    folder = os.path.dirname(header)
    for kind, name in INCLUDE.findall(open(header, encoding="utf-8", errors="replace").read()):
        search = ([folder] if kind == '"' else []) + path
        found = next((os.path.join(d, name) for d in search
                      if os.path.isfile(os.path.join(d, name))), None)
        if found and floor_of(found) not in (None, floor):
            reach(floor, found, path, reached, seen)


def main():
    source, commands_file, floors_file, program = sys.argv[1:5]
    options = dict(zip(sys.argv[5::2], sys.argv[6::2]))
    wrong_way_file = options.get("--wrong-way")
    own_current_window = options["--current-window"].split(",") \
        if "--current-window" in options else None
    root = os.path.realpath(os.path.join(source, program))
    sees, legacy, public = {}, {}, {}
    order = []
    for line in open(floors_file):
        if ":" not in line:
            continue
        name, rest = line.split(":", 1)
        name = name.strip()
        below, wrong, pub = (rest.split("|") + ["", ""])[:3]
        order.append(name)
        sees[name] = set(below.split())
        legacy[name] = set(wrong.split())
        public[name] = os.path.realpath(pub.strip() or os.path.join(root, name, "include"))

    allowed = set()
    for n, line in enumerate(open(wrong_way_file) if wrong_way_file else [], 1):
        line = line.split("#", 1)[0].strip()
        if line:
            where, _, what = line.partition("->")
            allowed.add((where.strip(), what.strip()))

    def rel(path):
        return os.path.relpath(os.path.realpath(path), root)

    global floor_of

    def floor_of(path):
        r = rel(path)
        if r.startswith(".."):
            return None
        first = r.split(os.sep)[0]
        return first if first in sees else None

    def is_public(path):
        f = floor_of(path)
        real = os.path.realpath(path)
        return f is not None and (real.startswith(public[f] + os.sep)
                                  or os.path.dirname(real) == public[f])

    # The include path of each floor, from the build: every compile command of a source in it.
    paths = {}
    for entry in json.load(open(commands_file)):
        file = os.path.join(entry["directory"], entry["file"])
        f = floor_of(file)
        if f is None and "/Unity/" in file and os.path.isfile(file):
            # A unity batch: the floor of the sources it gathers.
            batch = [floor_of(name) for _, name in INCLUDE.findall(open(file).read())]
            f = batch[0] if batch and batch.count(batch[0]) == len(batch) else None
        if f is None:
            continue
        paths.setdefault(f, [])
        for d in include_dirs(entry["command"]):
            d = os.path.realpath(os.path.join(entry["directory"], d))
            if d not in paths[f]:
                paths[f].append(d)

    faults = []
    for f in order:
        if f not in paths:
            faults.append(f"{f}: no compile command of the floor in {commands_file}")
            continue
        for d in paths[f]:
            other = floor_of(d)
            if other is None or other == f:
                continue
            if d != public[other]:
                faults.append(f"{f}: the private headers of {other} are on its include path ({d})")
            elif other not in sees[f] and other not in legacy[f]:
                faults.append(f"{f}: the public headers of {other}, a floor it does not stand on, "
                              f"are on its include path")
        for below in sees[f]:
            if below not in order[:order.index(f)]:
                faults.append(f"{f}: stands on {below}, which is not a floor below it")
            if public[below] not in paths[f]:
                faults.append(f"{f}: the public headers of {below}, which it stands on, are "
                              f"missing from its include path")

    checked = 0
    files = 0
    used = set()
    reached = set()
    for f in order:
        own_path = paths.get(f, [])
        for folder, _, names in os.walk(os.path.join(root, f)):
            for n in sorted(names):
                if not n.endswith(SOURCES):
                    continue
                path = os.path.join(folder, n)
                files += 1
                text = open(path, encoding="utf-8", errors="replace").read()
                if (own_current_window is not None and f not in own_current_window
                        and CURRENT_WINDOW.search(text)):
                    if (rel(path), "current_dest") in allowed:
                        used.add((rel(path), "current_dest"))
                    else:
                        faults.append(f"{program}/{rel(path)}: uses current_dest, which only "
                                      f"the shell and the batch engine use: take the window as "
                                      f"an argument")
                for kind, name in INCLUDE.findall(text):
                    search = ([folder] if kind == '"' else []) + own_path
                    found = next((os.path.join(d, name) for d in search
                                  if os.path.isfile(os.path.join(d, name))), None)
                    target = floor_of(found) if found else None
                    if target is None:
                        continue
                    checked += 1
                    where, what = rel(path), rel(found)
                    if target != f and (where, what) in allowed:
                        used.add((where, what))
                        reach(f, found, own_path, reached, set())
                    elif target != f and not is_public(found):
                        faults.append(f"{program}/{where}: includes {what}, a private header "
                                      f"of {target}")
                    elif target != f and target not in sees[f]:
                        faults.append(f"{program}/{where}: includes {what} of {target}, a "
                                      f"floor that {f} does not stand on")
                    elif target == f and is_public(path) and not is_public(found):
                        faults.append(f"{program}/{where}: a public header includes the "
                                      f"private {what}")

    for where, what in sorted(allowed - used):
        faults.append(f"{wrong_way_file}: '{where} -> {what}' is no longer included: remove the "
                      f"line")
    for f in order:
        for other in sorted(legacy[f]):
            if (f, other) not in reached:
                faults.append(f"{f}: reaches {other} no more: take {other} from its LEGACY floors")

    widgets = ""
    if "--widget-globals" in options:
        found, per_floor = widget_globals.check(root, options["--widget-globals"])
        faults += [f"{program}/{fault}" if not fault.startswith(options["--widget-globals"])
                   else fault for fault in found]
        widgets = (f", {sum(per_floor.values())} widget pointers kept at file scope (" +
                   ", ".join(f"{f} {n}" for f, n in sorted(per_floor.items()) if n) + ")")

    for fault in faults:
        print("FAIL " + fault)
    print(f"{len(order)} floors, {files} files, {checked} includes of the program's floors "
          f"checked, {len(used)} wrong-way includes and uses of the current window still "
          f"listed{widgets}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
