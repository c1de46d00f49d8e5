"""The failure list the e2e scripts share: each check that fails is printed at once, and finish()
ends the script with status 1 when any did."""
import sys

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)
    return condition


def finish():
    if failures:
        print("%d failure(s)" % len(failures))
        sys.exit(1)
    print("ok")
