"""What the raster translator tests share: the probe, the sample data, GDAL as the judge of what
a file holds, and a list of failures reported at the end."""
import json
import atexit
import os
import select
import shutil
import subprocess
import tempfile

from sample_checks import check, sample  # noqa: F401
from sample_checks import finish as checks_finish

PROBE = os.path.join(os.environ["KESTRUM_TEST_BIN"], "raster_probe")


def probe(*args, ok=True, cwd=None, env=None):
    """Runs the probe; its standard output. With ok, a failure is recorded. Each command runs in
    a process of its own, forked by one probe that serves them all (`raster_probe serve`) once
    it has loaded the translators. A command with an environment of its own runs in a probe of
    its own, and so does one that says "-quiet", which the translators find in the command line
    (a served command's is the serving probe's)."""
    words = [str(a) for a in args]
    if env or "-quiet" in words:
        r = subprocess.run([PROBE] + words, capture_output=True, text=True, timeout=300,
                           cwd=cwd, env=dict(os.environ, **(env or {})))
        status, out, err = r.returncode, r.stdout, r.stderr
    else:
        status, out, err = served(os.path.abspath(cwd or os.getcwd()), words)
    if ok:
        check(status == 0, "probe %s: status %d: %s %s" % (" ".join(words), status, out, err))
    return out


_server = []


def served(folder, words):
    """The status, standard output and error of the probe's command in folder, from the serving
    probe."""
    if not _server:
        _server.append(subprocess.Popen([PROBE, "serve"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE))
        atexit.register(_end_server_at_exit)
    server = _server[0]
    if any(c in w for w in [folder] + words for c in "\t\n"):
        raise ValueError("a probe word with a tab or a line feed: %r" % words)
    server.stdin.write(("\t".join([folder] + words) + "\n").encode())
    server.stdin.flush()
    answer = b""
    while b"\n" not in answer or len(answer) < _answer_size(answer):
        if not select.select([server.stdout], [], [], 300)[0]:
            raise RuntimeError("probe %s: no answer in 300 seconds" % " ".join(words))
        more = os.read(server.stdout.fileno(), 1 << 20)
        if not more:
            raise RuntimeError("probe %s: the serving probe ended with %s" %
                               (" ".join(words), server.wait()))
        answer += more
    head, body = answer.split(b"\n", 1)
    status, out_size, _ = map(int, head.split())
    return (status, body[:out_size].decode(errors="replace"),
            body[out_size:].decode(errors="replace"))


def _answer_size(answer):
    head = answer.split(b"\n", 1)[0].split()
    return len(answer.split(b"\n", 1)[0]) + 1 + int(head[1]) + int(head[2])


def _end_server():
    """Ends the serving probe; whether it ended well."""
    if not _server:
        return True
    server = _server.pop()
    server.stdin.close()
    return server.wait(timeout=300) == 0


def _end_server_at_exit():
    # For a script that ends without finish() of this module.
    if not _end_server():
        print("FAIL: the serving probe did not end well")
        os._exit(1)


def finish():
    check(_end_server(), "the serving probe did not end well")
    checks_finish()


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
