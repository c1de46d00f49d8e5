"""The failure list the e2e scripts share: each check that fails is printed at once, and finish()
ends the script with status 1 when any did."""
import sys

failures = []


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
