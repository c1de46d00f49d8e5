"""What the e2e tests of real sample rasters share: the samples (test.sh fetches them with
scripts/get-sample-data) and a list of failures reported at the end."""
import os
import sys

SAMPLES = os.path.join(os.environ["KESTRUM"], "..", "sample-data", "stars")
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


def sample(name):
    """A real sample raster: missing is a failure."""
    path = os.path.join(SAMPLES, name)
    if not os.path.exists(path):
        check(False, "sample data missing: %s (run scripts/get-sample-data)" % path)
        finish()
    return path
