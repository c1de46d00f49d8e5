#!/usr/bin/env python3
"""The main program's commands by name: the callback table, the menu files and the code agree.

Names are case-blind, as the table is searched. Reported:
- an item of install/config/*.ksm or *.bar whose CALLBACK names a callback, or a callback-data
  value, that the table lacks (such an item would only warn at start-up);
- a callback that no installed menu, toolbar or pop-up item reaches, and that code does not run
  either (a person could not use it);
- a command constant of the window commands (WindowCommand in app/include/window_commands.h)
  that no entry of the table is spelled with, so that a feature's button would only warn;
- a WindowCommand made from a text anywhere else in src/g_kestrum: code names its commands by
  the constants only;
- a name that two entries of the table hold (the second could never be found).
usage: command_names.py <source dir>
"""
import pathlib
import re
import shlex
import sys

PROGRAM = "src/g_kestrum"
CONSTANTS = "app/include/window_commands.h"
TABLE = "shell/callbacks.cpp"
CONSTANT = re.compile(r'WindowCommand\s+(\w+)\{"([^"]+)"\}')
ENTRY = re.compile(r'\{(?:"([^"]+)"|window_commands::(\w+)\.name),\s*([^,]+),')
MADE_FROM_TEXT = re.compile(r'WindowCommand\s*[({]\s*"')


def constants(program):
    """{constant: command name} of the window commands."""
    return {c: name.lower()
            for c, name in CONSTANT.findall((program / CONSTANTS).read_text())}


def table(program, named):
    """(callbacks, data values, constants used, errors) of the callback table."""
    text = (program / TABLE).read_text()
    body = text[text.index("kTable[] = {"):]
    body = body[:body.index("};")]
    callbacks, data, used, errors = set(), set(), set(), []
    for literal, constant, action in ENTRY.findall(body):
        if constant:
            if constant not in named:
                errors.append(f"{TABLE}: no window command {constant}")
                continue
            used.add(constant)
        name = literal.lower() if literal else named[constant]
        if name in callbacks or name in data:
            errors.append(f"{TABLE}: two entries named {name!r}")
        (data if action.strip() == "nullptr" else callbacks).add(name)
    return callbacks, data, used, errors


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


def made_from_text(program):
    """(file, line number) of each WindowCommand made from a text outside the constants."""
    for path in sorted(program.rglob("*")):
        if path.suffix not in (".cpp", ".h") or path.relative_to(program).as_posix() == CONSTANTS:
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            if MADE_FROM_TEXT.search(line):
                yield path.relative_to(program).as_posix(), number


def main():
    source = pathlib.Path(sys.argv[1])
    program = source / PROGRAM
    named = constants(program)
    callbacks, data, used, errors = table(program, named)
    reached = {named[c] for c in used}
    for name, number, callback, value in items(source):
        if callback not in callbacks:
            errors.append(f"{name}:{number}: no callback {callback!r} in the table")
        if value and value not in data:
            errors.append(f"{name}:{number}: no callback data {value!r} in the table")
        reached.add(callback)
    for constant in sorted(set(named) - used):
        errors.append(f"window command {constant} ({named[constant]!r}) has no entry in the table")
    for path, number in made_from_text(program):
        errors.append(f"{path}:{number}: a WindowCommand made from a text (name it in {CONSTANTS})")
    for callback in sorted(callbacks - reached):
        errors.append(f"no installed menu, toolbar or pop-up item reaches {callback}")
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
