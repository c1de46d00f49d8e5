#!/usr/bin/env python3
"""Every callback of g_kestrum's table is reached by an installed menu, toolbar or pop-up item.

Lists the callbacks that no item of install/config/*.ksm or *.bar names, and the items that name
a callback or a callback-data value the table lacks (such an item would only warn at start-up).
usage: menu_reach.py <source dir>
"""
import pathlib
import re
import shlex
import sys

# Callbacks that only make sense from code.
CODE_ONLY = set()


def table(source):
    text = (source / "src/g_kestrum/shell/callbacks.cpp").read_text()
    body = text[text.index("kTable[] = {"):]
    body = body[:body.index("};")]
    callbacks, data = set(), set()
    for name, action in re.findall(r'\{"([^"]+)",\s*([^,]+),', body):
        (data if action.strip() == "nullptr" else callbacks).add(name.lower())
    return callbacks, data


def items(source):
    """(file, line number, callback, data) of every CALLBACK item of the installed files."""
    config = source / "install/config"
    for path in sorted(list(config.glob("*.ksm")) + list(config.glob("*.bar"))):
        for number, line in enumerate(path.read_text().splitlines(), 1):
            if line.lstrip().startswith("#"):
                continue
            try:
                words = shlex.split(line)
            except ValueError:
                continue
            upper = [w.upper() for w in words]
            if "CALLBACK" not in upper:
                continue
            k = upper.index("CALLBACK")
            args = words[k + 1:]
            yield (path.name, number, args[0].lower() if args else "",
                   args[1].lower() if len(args) > 1 else "")


def main():
    source = pathlib.Path(sys.argv[1])
    callbacks, data = table(source)
    errors = []
    reached = set()
    for name, number, callback, value in items(source):
        if callback not in callbacks:
            errors.append(f"{name}:{number}: no callback {callback!r} in the table")
        if value and value not in data:
            errors.append(f"{name}:{number}: no callback data {value!r} in the table")
        reached.add(callback)
    for stale in sorted(CODE_ONLY - callbacks):
        errors.append(f"code-only callback {stale} is not in the table")
    for callback in sorted(callbacks - reached - CODE_ONLY):
        errors.append(f"no installed menu, toolbar or pop-up item reaches {callback}")
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
