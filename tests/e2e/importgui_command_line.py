"""The installed importgui refuses bad command lines before it opens a window; through the probe,
-H and -V hide exactly the groups of items they name."""
import os
import subprocess

from checks import check, finish
from importgui_support import KESTRUM, probe

IMPORTGUI = os.path.join(KESTRUM, "bin", "linux", "importgui")
USAGE = "importgui: Usage: importgui [switches] -e import_program\nSwitches:\n-i\ttype \n"


def refusals():
    # A platform that cannot start: had any window been opened, Qt would have said so.
    env = dict(os.environ, QT_QPA_PLATFORM="no_such_platform")
    for args, first in ((["-Z", "-e", "imp_bil"], "importgui: Illegal switch 'Z'.\n"),
                        (["-v", "in", "out"],
                         "importgui: No import program to execute, need -e switch\n")):
        r = subprocess.run([IMPORTGUI] + args, capture_output=True, text=True, timeout=600, env=env)
        check(r.returncode == 1, "%s: status %d" % (args, r.returncode))
        check(first + USAGE in r.stderr, "%s: message and usage:\n%s" % (args, r.stderr))
        check("platform" not in r.stderr, "%s: a window was started:\n%s" % (args, r.stderr))


def group(stem):
    return ["%s_label" % stem, "%s_optional" % stem, "%s_text" % stem]


def hidden_groups():
    cases = [
        (["-H", "LZB"], group("band_range") + group("line_range"),
         "importgui: Illegal switch 'Z' for -H switch\n"),
        (["-V", "-H", "L"], group("band_range") + group("cell_range") + group("line_range"), None),
        (["-V"], group("band_range") + group("cell_range") + group("line_range"), None),
        (["-H", "DPT"], ["datum_label", "datum_select", "datum_text", "projection_label",
                         "projection_select", "projection_text", "table_of_contents_toggle"], None),
    ]
    for switches, names, message in cases:
        status, out, err = probe(switches + ["-e", "imp_bil"], ["hidden", "show", "datum_text"])
        check(status == 0, "%s: probe status %d\n%s" % (switches, status, err))
        check("hidden: " + " ".join(sorted(names)) in out, "%s hides %s: %s" % (switches, names, out))
        if message:
            check(message in err, "%s reports the letter: %s" % (switches, err))
        else:
            check("for -H switch" not in err, "%s: no letter refused: %s" % (switches, err))
        # A hidden datum group is emptied, so that it is never passed on.
        datum = "" if "D" in "".join(switches) else "RAW"
        check(("datum_text: " + datum).strip() in [line.strip() for line in out],
              "%s: datum text %s" % (switches, out))


refusals()
hidden_groups()
finish()
