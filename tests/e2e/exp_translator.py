"""exp_translator saves a small UTM dataset (160 x 120 cells of 10 m, three bands named red,
green and blue) as GeoTIFF, as the system's own dataset and through kwv_compress; GDAL's checksums
and geotransforms judge the outputs, the registry file shows the georeferencing preferences, and
a kill, a write failure and refused arguments leave no output and end with 1."""
import os
import resource
import select
import shlex
import signal
import subprocess
import time

import numpy as np

from export_support import check, checksums, finish, geotransform, make_dataset, workdir
from importgui_support import installation

BIN = os.environ["KESTRUM_BIN"]
PROGRAM = os.path.join(BIN, "exp_translator")
work = workdir()
registry = os.path.join(work, "registry")
os.makedirs(os.path.join(registry, "user"))
KEY = "Software\\Nordvane Imaging\\Kestrum 7.1"
REGISTRY_FILE = os.path.join(registry, "user", "registry")
env = dict(os.environ, KSM_REGISTRY_DIR=registry)


def write_preferences(savegeo, nitf):
    with open(REGISTRY_FILE, "w") as f:
        f.write("# Kestrum registry; written by the suite, edit with care\n[%s]\n"
                "\"savegeo\"=1:%s\\x00\n\"NITFSaveGeo\"=1:%s\\x00\n" % (KEY, savegeo, nitf))


def preferences(text=None):
    """The two values as the registry file holds them."""
    if text is None:
        with open(REGISTRY_FILE) as f:
            text = f.read()
    found = {}
    for line in text.splitlines():
        for name in ("savegeo", "NITFSaveGeo"):
            if line.startswith('"%s"=' % name):
                found[name] = line.split(":", 1)[1].replace("\\x00", "")
    return found.get("savegeo"), found.get("NITFSaveGeo")


def labelled(stem, data, **kw):
    """make_dataset with band ids, so that the default algorithm shows band 1 as red."""
    kss, twin = make_dataset(work, stem, data, **kw)
    ids = "".join('\t\tBandId Begin\n\t\t\tValue\t\t= "%s"\n\t\tBandId End\n' % n
                  for n in ("Red", "Green", "Blue"))
    with open(kss) as f:
        text = f.read()
    with open(kss, "w") as f:
        f.write(text.replace("\t\tNrOfBands\t= 3\n", "\t\tNrOfBands\t= 3\n" + ids))
    return kss, twin


def run(*words, run_env=None, preexec=None):
    r = subprocess.run([PROGRAM] + list(words), capture_output=True, text=True, cwd=work,
                       env=run_env or env, preexec_fn=preexec, timeout=300)
    check("Sanitizer" not in r.stderr and "runtime error" not in r.stderr,
          "%s: sanitizer report:\n%s" % (words, r.stderr))
    return r


def path(name):
    return os.path.join(work, name)


rng = np.random.default_rng(7)
data = rng.integers(0, 256, (3, 120, 160)).astype(np.uint8)
# Every band spans 0 to 255: the default algorithm's stretch over the band's range is the identity.
data[:, 0, 0], data[:, 0, 1] = 0, 255
source, twin = labelled("en3", data)
write_preferences("0", "1")

# GeoTIFF with the source's cells and place.
r = run("-t", "tif", "-f", "en3.kss", "-z", "o.tif")
check(r.returncode == 0, "tif: %d\n%s%s" % (r.returncode, r.stdout, r.stderr))
check(checksums(path("o.tif")) == checksums(twin), "the bands of the GeoTIFF: %s against %s"
      % (checksums(path("o.tif")), checksums(twin)))
check(geotransform(path("o.tif")) == geotransform(twin), "the GeoTIFF's geotransform: %s"
      % (geotransform(path("o.tif")),))
check("\nEXPORTING FROM %s TO %s COMPLETE !\n" % (source, path("o.tif")) in r.stdout,
      "the completion line: %s" % r.stdout[-200:])
check(r.stdout.count("PROGRESS STATUS : ") == 121 and r.stdout.endswith("COMPLETE !\n")
      and "PROGRESS STATUS : 100%" in r.stdout, "one progress line a line and 100%%: %s"
      % r.stdout[-300:])

# A width only keeps the aspect: 100 x 75 cells of 16 m from the same origin.
r = run("-t", "tif", "-f", "en3.kss", "-z", "w.tif", "-w", "100", "-g")
check(r.returncode == 0, "-w 100: %d %s" % (r.returncode, r.stderr))
from osgeo import gdal  # noqa: E402
ds = gdal.Open(path("w.tif"))
check((ds.RasterXSize, ds.RasterYSize) == (100, 75), "100 x 75: %s" % ((ds.RasterXSize,
                                                                           ds.RasterYSize),))
check(geotransform(path("w.tif")) == (500000.0, 16.0, 0.0, 4500000.0, 0.0, -16.0),
      "origin and 16 m cells: %s" % (geotransform(path("w.tif")),))
ds = None

# NITF with georeferencing: the header's byte order reaches the writer.
r = run("-t", "ntf", "-f", "en3.kss", "-z", "n.ntf", "-g")
check(r.returncode == 0, "ntf: %d %s" % (r.returncode, r.stdout[-200:]))
check(os.path.exists(path("n.ntf")) and sorted(checksums(path("n.ntf"))) ==
      sorted(checksums(twin)) and geotransform(path("n.ntf")) == geotransform(twin),
      "the NITF file's bands and place")

# Several bands of IEEE4 to the GeoTIFF writer become bytes.
r = run("-t", "tif", "-f", "en3.kss", "-z", "m.tif", "-o", "M", "-l", "IEEE4")
check(r.returncode == 0, "-o M -l IEEE4: %d %s" % (r.returncode, r.stderr))
ds = gdal.Open(path("m.tif"))
check([ds.GetRasterBand(b + 1).DataType for b in range(ds.RasterCount)] == [gdal.GDT_Byte] * 3,
      "Byte bands: %s" % [ds.GetRasterBand(b + 1).DataType for b in range(ds.RasterCount)])
ds = None

# JPEG with the world-file preference on: GDAL places the JPEG by its world file as the source.
# Multi-band to JPEG is RGB in the cell type asked for: the JPEG equals that of -o R.
with open(REGISTRY_FILE) as f:
    kept = f.read()
COMMON = "[Software\\Nordvane Imaging\\Common]\n"
with open(REGISTRY_FILE, "w") as f:
    f.write((kept if COMMON in kept else kept + COMMON).replace(
        COMMON, COMMON + "\"WriteWorldFileOnSave\"=1:1\\x00\n"))
r = run("-t", "jpg", "-f", "en3.kss", "-z", "r.jpg", "-o", "R", "-c", "90")
with open(REGISTRY_FILE, "w") as f:
    f.write(kept)
check(r.returncode == 0 and "COMPLETE !" in r.stdout, "jpg -o R: %s" % r.stdout[-200:])
check(os.path.exists(path("r.jgw")) and geotransform(path("r.jpg")) == geotransform(twin),
      "the JPEG's world file: %s" % (geotransform(path("r.jpg")),))
subprocess.run(["gdal_translate", "-q", "-of", "PNM", twin, path("twin.ppm")], check=True)
subprocess.run("cjpeg -quality 90 twin.ppm > cjpeg.jpg", shell=True, check=True, cwd=work)
with open(path("r.jpg"), "rb") as a, open(path("cjpeg.jpg"), "rb") as b:
    check(a.read() == b.read(), "the JPEG of -c 90 equals cjpeg -quality 90 of the source")
for cell_type in ("UINT16", "INT16", "INT32", "IEEE4", "IEEE8"):
    r = run("-t", "jpg", "-f", "en3.kss", "-z", "m.jpg", "-o", "M", "-l", cell_type, "-c", "90")
    with open(path("m.jpg"), "rb") as a, open(path("r.jpg"), "rb") as b:
        same = a.read() == b.read()
    check(r.returncode == 0 and same, "jpg -o M -l %s equals -o R: %s" % (cell_type,
                                                                          r.stdout[-200:]))

# The system's own format: the same data file.
r = run("-t", "kss", "-f", "en3.kss", "-z", "k.kss")
with open(path("k"), "rb") as a, open(path("en3"), "rb") as b:
    same = a.read() == b.read()
check(r.returncode == 0 and same, "the native data file equals the source's: %d %s"
      % (r.returncode, r.stderr))

# The georeferencing preferences: "1" while a run with -g goes on (seen by a recording
# compressor), their earlier values after it.
record = path("compressor_args")
fake = path("fake_kwv_compress")
with open(fake, "w") as f:
    f.write("#!/bin/sh\nfor w in \"$@\"; do printf '%%s\\n' \"$w\"; done > %s\n"
            "cp %s %s\nexit \"${FAKE_STATUS:-0}\"\n" % (shlex.quote(record), shlex.quote(REGISTRY_FILE),
                                                   shlex.quote(path("during"))))
os.chmod(fake, 0o755)
fake_env = dict(env, **installation(path("fake"), {"kwv_compress": fake}))
odd = "$(touch x)`touch y`\"q.kss"
os.symlink(source, path(odd))
r = run("-t", "kwv", "-f", odd, "-z", "o.kwv", "-g", "-c", "30", "-b", "10", run_env=fake_env)
check(r.returncode == 0, "the recorded compression ends with 0: %d %s %s" % (r.returncode, r.stdout, r.stderr))
with open(path("during")) if os.path.exists(path("during")) else open(os.devnull) as f:
    check(preferences(f.read()) == ("1", "1"), "both values are 1 during a run with -g")
check(preferences() == ("0", "1"), "and 0 and 1 again after it: %s" % (preferences(),))
with open(record) if os.path.exists(record) else open(os.devnull) as f:
    words = f.read().splitlines()
check(words == [path(odd), "-o", path("o.kwv"), "-nowait", "-rgb", "-c", "10"],
      "the compressor's arguments, the name whole: %s" % words)
check(not os.path.exists(path("x")) and not os.path.exists(path("y")),
      "nothing in the name was run")
# Values the store did not hold are not there after a run either, whether it georeferenced or
# stopped at an unreadable input: "0" left behind would switch georeferencing off for good.
with open(REGISTRY_FILE) as f:
    kept = f.read()
with open(REGISTRY_FILE, "w") as f:
    f.write("# Kestrum registry; written by the suite, edit with care\n[%s]\n" % KEY)
with open(path("broken.alg"), "w") as f:
    f.write("not an algorithm\n")
for words in (("-t", "kwv", "-f", "en3.kss", "-z", "m.kwv", "-g"),
              ("-t", "tif", "-f", "broken.alg", "-z", "broken.tif")):
    r = run(*words, run_env=fake_env)
    check(preferences() == (None, None), "%s leaves the missing values missing: %s (%d)"
          % (" ".join(words), preferences(), r.returncode))
with open(path("during")) as f:
    check(preferences(f.read()) == ("1", "1"), "both values are 1 during -g from a bare store")
# Without -g they are 0 for the run from a bare store too, where a missing value counts as on:
# the NITF comes out without its place, as from a store that said 1.
r = run("-t", "kwv", "-f", "en3.kss", "-z", "m.kwv", run_env=fake_env)
with open(path("during")) as f:
    check(preferences(f.read()) == ("0", "0"), "both values are 0 during a run without -g")
check(preferences() == (None, None), "and missing again after it: %s" % (preferences(),))
r = run("-t", "ntf", "-f", "en3.kss", "-z", "bare.ntf")
check(r.returncode == 0 and geotransform(path("bare.ntf")) == (0.0, 1.0, 0.0, 0.0, 0.0, 1.0),
      "a NITF without -g from a bare store has no place: %d %s" % (r.returncode,
                                                                 geotransform(path("bare.ntf"))))
check(preferences() == (None, None), "the NITF save leaves them missing: %s" % (preferences(),))
# Without -g they are "0" for the run all the same: the NITF has no corners, that of -g has.
for name, words in (("bare.ntf", ()), ("bare_g.ntf", ("-g",))):
    r = run("-t", "ntf", "-f", "en3.kss", "-z", name, *words)
    icords = gdal.Info(path(name), format="json").get("metadata", {}).get("", {}).get(
        "NITF_ICORDS", "").strip() if r.returncode == 0 else "failed"
    check(icords == ("N" if words else "") and preferences() == (None, None),
          "%s from a bare store: corners %r, values after %s" % (name, icords, preferences()))
with open(REGISTRY_FILE, "w") as f:
    f.write(kept)
r = run("-t", "kwv", "-f", "en3.kss", "-z", "f.kwv", run_env=dict(fake_env, FAKE_STATUS="1"))
check(r.returncode == 1 and "COMPLETE" not in r.stdout,
      "a compressor that fails makes the save fail: %d %s" % (r.returncode, r.stdout))
r = run("-t", "kwv", "-f", "en3.kss", "-z", "o.jp2")
check(r.returncode == 0 and "Size is 160, 120" in subprocess.run(
    ["gdalinfo", path("o.jp2")], capture_output=True, text=True).stdout,
    "the real compressor writes a JPEG 2000 file gdalinfo reads: %d %s" % (r.returncode,
                                                                          r.stderr))

# Refusals: no translator, a reader only, the input itself, a missing input, bad options;
# nothing written.
before = sorted(os.listdir(work))
for words, text in [
        (("-t", "xyz", "-f", "en3.kss"),
         "ERROR :\tCould not find raster translator for your specified extension\n"),
        (("-t", "png", "-f", "en3.kss"),
         "ERROR :\tChosen raster translator does not have write capabilities\n"),
        (("-t", "tif", "-f", "en3.kss", "-z", "EN3.KSS"),
         "ERROR :\tInput filename cannot be the same as output filename"),
        (("-t", "tif", "-f", "missing.kss"), "is not a valid path or filename\n"),
        (("-t", "tif", "-q", "-f", "en3.kss"), None),
        (("-f", "en3.kss", "-z", "n.tif"), None)]:
    r = run(*words)
    check(r.returncode == 1, "%s ends with 1: %d" % (words, r.returncode))
    if text:
        check(text in r.stderr, "%s: %r in %r" % (words, text, r.stderr))
    else:
        check(r.stdout.startswith("Usage:\nexp_translator -t target_extension -f "
                                  "input_file_path\n") and "-t\ttarget_extension [KWV KSS " in
              r.stdout, "%s prints the usage: %s" % (words, r.stdout[:300]))
check(sorted(os.listdir(work)) == before, "refusals write nothing: %s"
      % sorted(set(os.listdir(work)) - set(before)))


# A write failure halfway (a file-size limit) leaves no output and ends with 1.
def limited():
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (30000, 30000))


r = run("-t", "tif", "-f", "en3.kss", "-z", "l.tif", preexec=limited)
check(r.returncode == 1 and not os.path.exists(path("l.tif")) and "COMPLETE" not in r.stdout,
      "a failed write: %d, left %s" % (r.returncode, os.path.exists(path("l.tif"))))
r = run("-t", "kss", "-f", "en3.kss", "-z", "l.kss", preexec=limited)
check(r.returncode == 1 and not os.path.exists(path("l.kss")) and not os.path.exists(path("l")),
      "a failed native write: %d %s" % (r.returncode, sorted(os.listdir(work))))

# A kill request halfway through a larger save removes the output and restores the values.
big = rng.integers(0, 256, (3, 1500, 2000)).astype(np.uint8)
big[:, 0, 0], big[:, 0, 1] = 0, 255
labelled("big", big)
p = subprocess.Popen([PROGRAM, "-t", "tif", "-f", "big.kss", "-z", "big.tif", "-g"], cwd=work,
                     env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
seen, deadline = "", time.monotonic() + 120
while p.poll() is None and "PROGRESS STATUS :   5%" not in seen and time.monotonic() < deadline:
    if select.select([p.stdout], [], [], 1)[0]:
        seen += os.read(p.stdout.fileno(), 4096).decode(errors="replace")
during = preferences()
p.send_signal(signal.SIGTERM)
p.communicate(timeout=600)
check(during == ("1", "1"), "1 and 1 during the save: %s" % (during,))
check(p.returncode == 15 and not os.path.exists(path("big.tif")),
      "a killed save ends with 15 and leaves nothing: %d %s" % (p.returncode,
                                                              os.path.exists(path("big.tif"))))
check(preferences() == ("0", "1"), "the values are back after the kill: %s" % (preferences(),))

finish()
