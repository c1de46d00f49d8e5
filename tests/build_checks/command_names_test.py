#!/usr/bin/env python3
"""The command-name check (command_names.py) on a copy of the callback table, the window command
constants and the installed menu files: the copy as it stands passes, and each way a name can
drift apart fails with its message.

    command_names_test.py <source dir>
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "command_names.py")
TABLE = "src/g_kestrum/shell/callbacks.cpp"
CONSTANTS = "src/g_kestrum/app/include/window_commands.h"
MENU = "install/config/utilities.ksm"

# (what the case is, the file changed, its text, what replaces it (None: appended), what the
# check must print; none for a copy that passes)
CASES = [
    ("the tree as it stands", None, None, None, []),
    ("a callback renamed in the table", TABLE, '{"profile_cb", ', '{"cell_profile_cb", ',
     ["utilities.ksm:2: no callback 'profile_cb' in the table",
      "no installed menu, toolbar or pop-up item reaches cell_profile_cb"]),
    ("a command that code runs renamed in the table", TABLE,
     "{window_commands::refresh.name, ", '{"reprocess_cb", ',
     ["window command refresh ('refresh_cb') has no entry in the table",
      "processmenu.ksm:2: no callback 'refresh_cb' in the table"]),
    ("a command constant renamed", CONSTANTS, '{"stop_cb"}', '{"halt_cb"}',
     ["processmenu.ksm:3: no callback 'stop_cb' in the table"]),
    ("a command that code runs made from a text",
     "src/g_kestrum/algwin/run_by_text.cpp", None,
     'void f() { window_command_run(WindowCommand{"stop_cb"}); }\n',
     ["algwin/run_by_text.cpp:1: a WindowCommand made from a text"]),
    ("a menu item naming no callback of the table", MENU, None,
     '"&Nothing" "a missing callback" CALLBACK nosuch_cb\n',
     ["utilities.ksm:", "no callback 'nosuch_cb' in the table"]),
    ("a menu item naming no callback data of the table", MENU, None,
     '"&Zoom" "an unknown zoom" CALLBACK zoom_buttons_cb ZOOM_BUTTON_NOWHERE\n',
     ["no callback data 'zoom_button_nowhere' in the table"]),
    ("two entries of one name", TABLE, '{"profile_cb", ', '{"PROFILE_CB", &profile_cb, 0, false},\n    {"profile_cb", ',
     ["two entries named 'profile_cb'"]),
]


def copy_tree(source, work):
    for rel in (TABLE, CONSTANTS):
        (work / rel).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(source / rel, work / rel)
    config = work / "install/config"
    config.mkdir(parents=True)
    for path in list((source / "install/config").glob("*.ksm")) + \
            list((source / "install/config").glob("*.bar")):
        shutil.copy(path, config / path.name)


def main():
    source = pathlib.Path(sys.argv[1])
    failures = []
    for what, rel, old, new, expected in CASES:
        with tempfile.TemporaryDirectory() as tmp:
            work = pathlib.Path(tmp)
            copy_tree(source, work)
            if rel:
                path = work / rel
                path.parent.mkdir(parents=True, exist_ok=True)
                text = path.read_text() if path.exists() else ""
                if old is None:
                    text += new
                else:
                    if text.count(old) != 1:
                        failures.append(f"{what}: {old!r} is not once in {rel}")
                        continue
                    text = text.replace(old, new)
                path.write_text(text)
            run = subprocess.run([sys.executable, CHECK, str(work)], capture_output=True, text=True)
            out = run.stdout + run.stderr
            if bool(expected) != (run.returncode != 0):
                failures.append(f"{what}: status {run.returncode}\n{out}")
            for line in expected:
                if line not in out:
                    failures.append(f"{what}: no {line!r} in\n{out}")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
