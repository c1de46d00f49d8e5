"""What the e2e tests of real sample rasters share: the samples (test.sh fetches them with
scripts/get-sample-data) and a list of failures reported at the end."""
import os

from checks import check, finish  # noqa: F401

SAMPLES = os.path.join(os.environ["KESTRUM"], "..", "sample-data", "stars")


def sample(name):
    """A real sample raster: missing is a failure."""
    path = os.path.join(SAMPLES, name)
    if not os.path.exists(path):
        check(False, "sample data missing: %s (run scripts/get-sample-data)" % path)
        finish()
    return path
