"""The failure list the e2e scripts share: each check that fails is printed at once, and finish()
ends the script with status 1 when any did; the wait for a program to take kill requests; and
the run of an installed independent tool; the names that writers give the files and folders
they make beside an output.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import time

failures = []

# ".NAME.tmpPID-XXXXXX" (a file) or ".NAME.dirPID-XXXXXX" (a private folder) beside NAME.
BESIDE_NAME = re.compile(r"^\..+\.(tmp|dir)([0-9]+)-[A-Za-z0-9]{6}$")


def beside_names(folder, pid=None):
    """The names in folder that a writer (of process pid, when given) made beside its output."""
    found = []
    for n in os.listdir(folder):
        m = BESIDE_NAME.match(n)
        if m and (pid is None or int(m.group(2)) == pid):
            found.append(n)
    return found


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)
    return condition


def step_blocks(lines, word):
    """The lines each step of that word printed, in order, from a probe's "step: " output."""
    found, current = [], None
    for line in lines:
        if line.startswith("step: "):
            current = [] if line.split()[1] == word else None
            if current is not None:
                found.append(current)
        elif current is not None:
            current.append(line)
    return found


def finish():
    if failures:
        print("%d failure(s)" % len(failures))
        sys.exit(1)
    print("ok")


def takes_kill_requests(pid, seconds=60):
    """Waits until the process blocks SIGTERM, as the programs do from the moment their watcher
    thread takes kill requests (before that the signal's default action ends them); whether it
    came to that within the time."""
    end = time.time() + seconds
    while time.time() < end:
        try:
            with open("/proc/%d/status" % pid) as f:
                blocked = next((int(line.split()[1], 16) for line in f
                                if line.startswith("SigBlk:")), 0)
        except OSError:
            return False
        if blocked >> (signal.SIGTERM - 1) & 1:
            return True
        time.sleep(0.05)
    return False


def installed_tool(*args, text=False):
    """Runs an independent tool that must succeed: its standard output (bytes, or text when
    asked). A tool that is not installed is a failure that ends the script."""
    if shutil.which(args[0]) is None:
        check(False, "%s missing (scripts/install-deps installs it)" % args[0])
        finish()
    return subprocess.run(list(args), capture_output=True, text=text, check=True,
                          timeout=600).stdout
