#!/usr/bin/env python3
"""The core library's layering, checked on the include graph in one pass.

    layering_check.py <source dir> <compile_commands.json> <layers file>

The layers file holds one line a layer, lowest first: its name, a colon, the layers it sees.
Two things are checked:
- the build: the include path of each layer's sources holds the public headers of every layer it
  sees, and nothing of a layer it does not see, nor the private headers of any other layer;
- the sources: every quoted or angled include of a layer's sources and headers that resolves to a
  header of the core library resolves, along that layer's own include path, to a header the layer
  may use (its own, or a public header of a layer it sees); a public header includes only public
  headers, so that every user of the library can compile it.
"""
import json
import os
import re
import shlex
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
OPTIONS = ("-I", "-isystem", "-iquote", "-idirafter")


def include_dirs(command):
    words = shlex.split(command)
    dirs = []
    for i, w in enumerate(words):
        if w in OPTIONS and i + 1 < len(words):
            dirs.append(words[i + 1])
        else:
            for o in OPTIONS:
                if w.startswith(o) and len(w) > len(o) and w[len(o)] != "-":
                    dirs.append(w[len(o):])
                    break
    return dirs


def main():
    source, commands_file, layers_file = sys.argv[1:4]
    root = os.path.realpath(os.path.join(source, "src", "kestrum"))
    sees = {}
    order = []
    for line in open(layers_file):
        if ":" in line:
            name, below = line.split(":", 1)
            order.append(name.strip())
            sees[name.strip()] = set(below.split())

    def layer_of(path):
        rel = os.path.relpath(os.path.realpath(path), root)
        if rel.startswith(".."):
            return None
        first = rel.split(os.sep)[0]
        return first if first in sees else None

    def public_dir(layer):
        return os.path.join(root, layer, "include")

    def is_public(path):
        layer = layer_of(path)
        return layer is not None and os.path.realpath(path).startswith(public_dir(layer) + os.sep)

    # The include path of each layer, from the build.
    paths = {}
    for entry in json.load(open(commands_file)):
        out = entry.get("output", "") + " " + entry.get("command", "")
        m = re.search(r"CMakeFiles/kestrum_([a-z_]+)\.dir/", out)
        if not m or m.group(1) not in sees:
            continue
        dirs = [os.path.realpath(os.path.join(entry["directory"], d))
                for d in include_dirs(entry["command"])]
        paths.setdefault(m.group(1), [])
        for d in dirs:
            if d not in paths[m.group(1)]:
                paths[m.group(1)].append(d)

    faults = []
    for layer in order:
        if layer not in paths:
            faults.append(f"{layer}: no compile command of the layer in {commands_file}")
            continue
        for d in paths[layer]:
            other = layer_of(d)
            if other is None or other == layer:
                continue
            if d != public_dir(other):
                faults.append(f"{layer}: the private headers of {other} are on its include path ({d})")
            elif other not in sees[layer]:
                faults.append(f"{layer}: the public headers of {other}, a layer it does not "
                              f"stand on, are on its include path")
        for below in sees[layer]:
            if public_dir(below) not in paths[layer]:
                faults.append(f"{layer}: the public headers of {below}, which it stands on, are "
                              f"missing from its include path")

    checked = 0
    files = 0
    for layer in order:
        own_path = paths.get(layer, [])
        for folder, _, names in os.walk(os.path.join(root, layer)):
            for n in sorted(names):
                if not n.endswith((".cpp", ".h", ".c", ".def")):
                    continue
                path = os.path.join(folder, n)
                files += 1
                public = is_public(path)
                text = open(path, encoding="utf-8", errors="replace").read()
                for kind, name in INCLUDE.findall(text):
                    search = ([folder] if kind == '"' else []) + own_path
                    found = next((os.path.join(d, name) for d in search
                                  if os.path.isfile(os.path.join(d, name))), None)
                    if found is None:
                        if name.startswith("kestrum/"):
                            faults.append(f"{os.path.relpath(path, source)}: {name} is not found "
                                          f"on the include path of {layer}")
                        continue
                    target = layer_of(found)
                    if target is None:
                        continue
                    checked += 1
                    where = os.path.relpath(path, source)
                    what = os.path.relpath(os.path.realpath(found), source)
                    if target != layer and not is_public(found):
                        faults.append(f"{where}: includes {what}, a private header of {target}")
                    elif target != layer and target not in sees[layer]:
                        faults.append(f"{where}: includes {what} of {target}, a layer that "
                                      f"{layer} does not stand on")
                    elif public and not is_public(found):
                        faults.append(f"{where}: a public header includes the private {what}")

    for f in faults:
        print("FAIL " + f)
    print(f"{len(order)} layers, {files} files, {checked} includes of the core library checked")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
