"""What the raster translator tests share: the probe, the sample data, GDAL as the judge of what
a file holds, and a list of failures reported at the end."""
import json
import atexit
import os
import shutil
import subprocess
import tempfile

from sample_checks import check, finish, sample  # noqa: F401

PROBE = os.path.join(os.environ["KESTRUM_TEST_BIN"], "raster_probe")


def probe(*args, ok=True, cwd=None, env=None):
    """Runs the probe; its standard output. With ok, a failure is recorded."""
    run_env = dict(os.environ)
    if env:
        run_env.update(env)
    r = subprocess.run([PROBE] + [str(a) for a in args], capture_output=True, text=True,
                       timeout=300, cwd=cwd, env=run_env)
    if ok:
        check(r.returncode == 0, "probe %s: status %d: %s %s" % (" ".join(map(str, args)),
                                                             r.returncode, r.stdout, r.stderr))
    return r.stdout


def run(*args, cwd=None):
    """Runs a tool that must succeed; what it says goes to the output only when it fails."""
    r = subprocess.run([str(a) for a in args], timeout=300, cwd=cwd, capture_output=True,
                       text=True)
    if r.returncode != 0:
        raise RuntimeError("%s: status %d\n%s%s" % (" ".join(map(str, args)), r.returncode,
                                                    r.stdout, r.stderr))
    return r.stdout


def read(path):
    with open(path, "rb") as f:
        return f.read()


def gdal_bil(source, out, extra=()):
    """What GDAL reads of the source, band-interleaved by line in the machine's byte order. The
    file (and the ENVI header beside it) goes to the folder "gdal", out of the way of the
    datasets."""
    os.makedirs("gdal", exist_ok=True)
    out = os.path.join("gdal", out)
    run("gdal_translate", "-q", "-of", "ENVI", "-co", "INTERLEAVE=BIL", *extra, source, out)
    return read(out)


def gdalinfo(path):
    r = subprocess.run(["gdalinfo", "-json", path], capture_output=True, text=True, timeout=600,
                       check=True)
    return json.loads(r.stdout)


def header_fields(path):
    """The members of a written ".kss" header, by name (the first of each name), and the list of
    band names."""
    fields, bands = {}, []
    with open(path) as f:
        for line in f:
            if "=" not in line:
                continue
            name, value = [p.strip() for p in line.split("=", 1)]
            value = value.strip('"')
            if name == "Value":
                bands.append(value)
            fields.setdefault(name, value)
    return fields, bands


def degrees(text):
    """An angle written "d:m:s" (a sign in front makes it negative)."""
    negative = text.startswith("-")
    d, m, s = (float(p) for p in text.lstrip("-").split(":"))
    v = d + m / 60 + s / 3600
    return -v if negative else v


def workdir():
    """A folder of the test's own, taken away as the script ends (kept when KEEP is set)."""
    path = tempfile.mkdtemp(prefix="rt_", dir=os.environ.get("KSMTMP"))
    if not os.environ.get("KEEP"):
        atexit.register(shutil.rmtree, path, ignore_errors=True)
    return path
