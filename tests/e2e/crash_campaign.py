"""The crash campaign: every program of the suite that writes files, run over an old output with
a library of the tests loaded into it (tests/tools/io_crash) that counts its input and output
calls on the output's folder and, at the n-th, kills it with SIGKILL or makes the call fail with
EIO or ENOSPC, for every n of a small run (evenly chosen ones where the run makes more than
SAMPLES calls). After each run:

- opened through the core's header read (which finishes a commit left half done), the output's
  folder holds the old set of files or the new set, byte for byte, besides the files and folders
  that a killed writer left beside the output under their own names;
- after a killed run, the next run puts the new set in place and leaves nothing else there;
- a failed call is never a success: the program ends with a non-zero status (or the message a
  window shows) and says why, and nothing is left beside the output.

The cases run side by side, one folder each."""
import concurrent.futures
import os
import re
import select
import shutil
import subprocess
import sys
import threading

import numpy as np
from osgeo import gdal, ogr

from checks import BESIDE_NAME
from export_support import make_dataset
from export_vectors import dataset as vector_dataset, line as vector_line
from import_support import BIN, check, finish, mapview_text, workdir

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "radar"))
import radar_data  # noqa: E402

sys.path.insert(0, os.path.join(HERE, "..", "ksswarp"))
import warp_data  # noqa: E402

TEST_BIN = os.environ["KESTRUM_TEST_BIN"]
PRELOAD = os.path.join(TEST_BIN, "libio_crash.so")
READER = os.path.join(TEST_BIN, "open_datasets")
SAMPLES = 40
RUN_SECONDS = 60


class Case:
    """A writer: its program and arguments for the old output and for the new one (run in the
    output's folder, which "{out}" in an argument names), the headers a reader opens there, what
    it reads on its standard input, the environment it needs, and how a failure shows when not
    by the status."""

    def __init__(self, name, program, old, new, headers, stdin=(None, None), env=None,
                 said_failure=None):
        self.name, self.program, self.old, self.new = name, program, old, new
        self.headers, self.stdin, self.env = headers, stdin, env or {}
        self.said_failure = said_failure


def folder_name(case_name):
    return re.sub(r"[^a-z0-9]+", "_", case_name.lower()).strip("_")


def stray(name):
    return bool(BESIDE_NAME.match(name))


def snapshot(folder):
    """Every file of folder (and of folders in it) by its path there: bytes and permissions."""
    files = {}
    for top, folders, names in os.walk(folder):
        for n in folders:
            files[os.path.relpath(os.path.join(top, n), folder) + "/"] = None
        for n in names:
            path = os.path.join(top, n)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = (f.read(), os.stat(path).st_mode & 0o7777)
    return files


LAST_UPDATED = re.compile(rb"^[ \t]*(LastUpdated|SenseDate)[ \t]*=.*$", re.M)


def comparable(files):
    """The set without the times a header holds (when it was written, when an import made it),
    and without what was left beside it."""
    out = {}
    for name, content in files.items():
        if stray(name.rstrip("/").split("/")[0]):
            continue
        if content and name.endswith((".kss", ".ksv")):
            content = (LAST_UPDATED.sub(b"", content[0]), content[1])
        out[name] = content
    return out


def restore(folder, files):
    shutil.rmtree(folder)
    os.makedirs(folder)
    for name, content in sorted(files.items()):
        path = os.path.join(folder, name)
        if content is None:
            os.makedirs(path, exist_ok=True)
            continue
        with open(path, "wb") as f:
            f.write(content[0])
        os.chmod(path, content[1])


class Runner:
    def __init__(self, work):
        self.work = work
        self.env = dict(os.environ, KSSWARP_FAIL_PAUSE="0", QT_QPA_PLATFORM="offscreen",
                        ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") +
                        ":verify_asan_link_order=0")
        self.readers, self.lock, self.started = threading.local(), threading.Lock(), []

    def run(self, case, folder, args, stdin, crash=None):
        if crash is not None and os.path.exists(crash["KESTRUM_IO_CRASH_COUNTER"]):
            os.remove(crash["KESTRUM_IO_CRASH_COUNTER"])  # every run counts from its start
        env = dict(self.env, **case.env)
        # Every case keeps its settings in a store of its own: a program killed while it holds a
        # setting for its run (exp_translator's georeferencing) leaves it there, where another
        # case, or another test of the suite, would read it.
        env["KSM_REGISTRY_DIR"] = folder + ".registry"
        store = os.path.join(env["KSM_REGISTRY_DIR"], "user")
        if not os.path.isdir(store):
            # The programs take KSMDSDIR from the dataset search path of the store.
            os.makedirs(store)
            with open(os.path.join(store, "registry"), "w") as f:
                f.write("# Kestrum registry; written by the suite, edit with care\n"
                        "[Software\\Nordvane Imaging\\Common]\n"
                        "\"DatasetSearchPath\"=1:%s\\x00\n" % self.work)
        if crash is not None:
            # Found through the library path: a preloaded library's own path cannot hold a space.
            library_path = ":".join(p for p in (TEST_BIN, env.get("LD_LIBRARY_PATH")) if p)
            env.update(LD_PRELOAD=os.path.basename(PRELOAD), LD_LIBRARY_PATH=library_path,
                       KESTRUM_IO_CRASH_FOLDER=folder, **crash)
        program = case.program if os.path.isabs(case.program) else os.path.join(BIN,
                                                                                 case.program)
        try:
            p = subprocess.run([program] + [str(a).replace("{out}", folder) for a in args],
                               cwd=folder, env=env, input=stdin, capture_output=True,
                               timeout=RUN_SECONDS)
        except subprocess.TimeoutExpired:
            return None, "no end after %d seconds" % RUN_SECONDS
        return p.returncode, (p.stdout + p.stderr).decode(errors="replace")

    def read(self, folder, case):
        """Opens the case's headers in folder through the reader of the calling thread, which
        serves its reads for the whole campaign."""
        if not case.headers:
            return
        reader = getattr(self.readers, "process", None)
        if reader is None:
            reader = self.readers.process = subprocess.Popen(
                [READER], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=self.env)
            with self.lock:
                self.started.append(reader)
        reader.stdin.write(("\t".join([folder] + case.headers) + "\n").encode())
        reader.stdin.flush()
        answer = b""
        while not answer.endswith(b"\n\n"):
            if not select.select([reader.stdout], [], [], 600)[0]:
                raise RuntimeError("the reader gave no answer in 600 seconds in " + folder)
            more = os.read(reader.stdout.fileno(), 65536)
            if not more:
                raise RuntimeError("the reader ended with %s in %s" % (reader.wait(), folder))
            answer += more

    def close(self):
        for reader in self.started:
            reader.stdin.close()
            check(reader.wait(timeout=600) == 0, "the reader ended with %s" % reader.returncode)

    def calls(self, case, folder, old):
        """The calls of a run that writes the new set over the old one: (kind, text) each."""
        restore(folder, old)
        log = folder + ".log"
        status, said = self.run(case, folder, case.new, case.stdin[1],
                                {"KESTRUM_IO_CRASH_LOG": log,
                                 "KESTRUM_IO_CRASH_COUNTER": folder + ".count"})
        os.remove(folder + ".count")
        calls = []
        with open(log) as f:
            for line in f:
                n, kind, text = line.rstrip("\n").split(" ", 2)
                calls.append((kind, text))
        os.remove(log)
        return status, said, calls


def sample(points):
    if len(points) <= SAMPLES:
        return points
    return [points[round(i * (len(points) - 1) / (SAMPLES - 1))] for i in range(SAMPLES)]


def campaign(runner, case, folder):
    """Runs one case; the list of what went wrong, and the number of calls of a run."""
    wrong = []
    os.makedirs(folder)
    status, said = runner.run(case, folder, case.old, case.stdin[0])
    old = snapshot(folder)
    if status != 0 or not old:
        return ["old output: status %s, %s" % (status, said[-400:])], 0
    status, said = runner.run(case, folder, case.new, case.stdin[1])
    new = snapshot(folder)
    if status != 0 or comparable(new) == comparable(old) or any(map(stray, new)):
        return ["new output: status %s, files %s, %s" % (status, sorted(new), said[-400:])], 0
    status, said, calls = runner.calls(case, folder, old)
    if status != 0 or comparable(snapshot(folder)) != comparable(new) or not calls:
        return ["counted run: status %s, %d calls, %s" % (status, len(calls), said[-400:])], 0

    def seen_as(files):
        c = comparable(files)
        return "old" if c == comparable(old) else "new" if c == comparable(new) else None

    def differences(files):
        c, n = comparable(files), comparable(new)
        return sorted(k for k in set(c) | set(n) if c.get(k) != n.get(k))

    crash = {"KESTRUM_IO_CRASH_COUNTER": folder + ".count"}
    for at in sample(list(range(1, len(calls) + 1))):
        kind, text = calls[at - 1]
        restore(folder, old)
        status, said = runner.run(case, folder, case.new, case.stdin[1],
                                  dict(crash, KESTRUM_IO_CRASH_AT=str(at),
                                       KESTRUM_IO_CRASH_ACTION="kill"))
        if status is None or status == 0:
            wrong.append("killed at call %d (%s): %s" % (at, text, said or "status 0")[:300])
        runner.read(folder, case)
        after = snapshot(folder)
        if seen_as(after) is None:
            wrong.append("killed at call %d (%s): a mixed set, differs from the new in %s" %
                         (at, text, differences(after)))
        status, said = runner.run(case, folder, case.new, case.stdin[1])
        again = snapshot(folder)
        if status != 0 or comparable(again) != comparable(new) or \
                any(stray(n) or n.endswith(".commit") for n in again):
            wrong.append("killed at call %d (%s), then run again: status %d, left %s" %
                         (at, text, status, sorted(set(again) - set(new))))
    writes = [n for n, (kind, _) in enumerate(calls, 1) if kind == "w"]
    for i, at in enumerate(sample(writes)):
        kind, text = calls[at - 1]
        error = ("EIO", "ENOSPC")[i % 2]
        restore(folder, old)
        status, said = runner.run(case, folder, case.new, case.stdin[1],
                                  dict(crash, KESTRUM_IO_CRASH_AT=str(at),
                                       KESTRUM_IO_CRASH_ACTION=error))
        runner.read(folder, case)
        after = snapshot(folder)
        seen = seen_as(after)
        failed = case.said_failure(said) if case.said_failure else status != 0
        what = "%s at call %d (%s)" % (error, at, text)
        if status is None:
            wrong.append("%s: %s" % (what, said))
        if seen is None:
            wrong.append("%s: a mixed set, differs from the new in %s" % (what, differences(after)))
        elif not failed and seen != "new":
            wrong.append("%s: reported as a success with the old set in place" % what)
        elif failed and not said.strip():
            wrong.append("%s: failed without a word" % what)
        if set(after) - set(comparable(after)):
            wrong.append("%s: left beside the output: %s" %
                         (what, sorted(set(after) - set(comparable(after)))))
        if "Sanitizer" in said or "runtime error" in said:
            wrong.append("%s: sanitizer report: %s" % (what, said[-600:]))
    return wrong, len(calls)


# ---- the inputs and the table ----

def picture_stream(width, height, seed):
    """What the hardcopy engine hands a filter: width, height, then 24-bit pixels."""
    return np.array([width, height], dtype="<i4").tobytes() + np.random.default_rng(
        seed).integers(0, 1 << 24, width * height, dtype="<u4").tobytes()


def grid_project(work, name, output, points):
    """A gridding project of scattered points (x y z lines in a file of its own)."""
    xyz = os.path.join(work, name + ".xyz")
    with open(xyz, "w") as f:
        for x, y, z in points:
            f.write("%.3f %.3f %.6f\n" % (x, y, z))
    path = os.path.join(work, name + ".kgp")
    with open(path, "w") as f:
        f.write('ProjectInfo Begin\n\tGridInfo Begin\n\t\tOutput = "%s"\n'
                "\t\tCellInfo Begin\n\t\t\tXdimension = 50\n\t\t\tYdimension = 50\n"
                "\t\tCellInfo End\n\t\tCellType = IEEE4ByteReal\n\t\tLayerInfo Begin\n"
                '\t\t\tBand = "Heights"\n\t\t\tInterpolation = Triangle\n'
                "\t\t\tDataSourceSpecification = {\n"
                '\t\t\t\t"file=%s"\n\t\t\t\t"datum=WGS84"\n\t\t\t\t"projection=NUTM55"\n'
                '\t\t\t\t"cstype=EN"\n\t\t\t}\n\t\tLayerInfo End\n\tGridInfo End\n'
                "ProjectInfo End\n" % (output, xyz))
    return path


def batch_save(work, name, algorithm, output, width, height):
    path = os.path.join(work, name + ".ksb")
    with open(path, "w") as f:
        # A failed save goes on to the next statement: the script ends with its report.
        f.write('$a = LOAD ALGORITHM "%s"\nSAVE $a AS DATASET "%s" UINT8 "none" %d %d\n'
                'EXIT $ERROR $ERROR_TEXT\n' % (algorithm, output, width, height))
    return path


def band_algorithm(work, name, dataset, width, height):
    path = os.path.join(work, name + ".alg")
    with open(path, "w") as f:
        f.write("Algorithm Begin\n\tVersion\t= \"7.1\"\n\tName\t= \"%s\"\n"
                "\tCoordinateSpace Begin\n\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n"
                "\t\tCoordinateType\t= RAW\n\tCoordinateSpace End\n"
                "\tTopLeftCorner Begin\n\t\tMetersX\t= 0\n\t\tMetersY\t= 0\n\tTopLeftCorner End\n"
                "\tBottomRightCorner Begin\n\t\tMetersX\t= %d\n\t\tMetersY\t= %d\n"
                "\tBottomRightCorner End\n\tSuperSampling\t= NearestNeighbour\n"
                "\tOutputWidth\t= %d\n\tSurface Begin\n\t\tName\t= \"b\"\n"
                "\t\tColorMode\t= DATASET\n\t\tStream Begin\n\t\t\tType\t= Pseudo\n"
                "\t\t\tDataset\t= \"%s\"\n\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n"
                "\t\t\tStreamInput End\n\t\t\tFormula Begin\n\t\t\t\tFormula\t= \"I1\"\n"
                "\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n"
                "\t\t\t\t\tBandNumber\t= 1\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n"
                "\t\tStream End\n\tSurface End\nAlgorithm End\n" %
                (name, width, height, width, dataset))
    return path


def gcp_steps(work, dataset, reads):
    steps = ["cb geocode_tool_cb", "press geocode_input_file", "chooser-ok " + dataset]
    steps += ["gcp-read " + os.path.join(work, "hand.gcp")] * reads
    steps += ["gcp-save points.gcp", "answer yes"]
    return ("\n".join(steps) + "\n").encode()


def inputs(work):
    """Two of each input, a and b, of other sizes and values; the scattered points of the
    gridding projects, by input."""
    rng = np.random.default_rng(5)
    points = {}
    w = lambda name: os.path.join(work, name)  # noqa: E731
    rng.integers(0, 60000, (8, 10), dtype="<u2").tofile(w("a.raw"))
    rng.integers(0, 60000, (2, 6, 10), dtype="<u2").tofile(w("b.raw"))
    for n, shape in (("a", (6, 8)), ("b", (5, 9))):
        with open(w(n + ".mv"), "w") as f:
            f.write(mapview_text(np.round(rng.uniform(-100, 100, shape), 3)))
        mem = gdal.GetDriverByName("MEM").Create("", shape[1], shape[0], 1, gdal.GDT_Byte)
        mem.GetRasterBand(1).WriteArray(rng.integers(0, 255, shape).astype(np.uint8))
        gdal.GetDriverByName("LAN").CreateCopy(w(n + ".lan"), mem)
        mem = None
        make_dataset(work, "pic_" + n, rng.integers(0, 200, (3,) + shape, dtype=np.uint8))
        make_dataset(work, "one_" + n, rng.integers(0, 200, (1,) + shape, dtype=np.uint8))
        radar_data.write_dataset(w("radar_" + n + ".kss"),
                                 rng.uniform(1, 100, (shape[0] * 2, shape[1] * 2))
                                 .astype(np.float32))
        source = ogr.GetDriverByName("ESRI Shapefile").CreateDataSource(w("in_" + n + ".shp"))
        layer = source.CreateLayer("lines")
        for i in range(shape[0]):
            feature = ogr.Feature(layer.GetLayerDefn())
            feature.SetGeometry(ogr.CreateGeometryFromWkt("LINESTRING(%d 0, %d 10, 5 5)" %
                                                          (i, i + shape[1])))
            layer.CreateFeature(feature)
        source = layer = None
        vector_dataset(work, "vec_" + n, [vector_line("", [(i, 0), (i + 1, 50), (90, 10)])
                                          for i in range(shape[0])])
        band_algorithm(work, "alg_" + n, w("raw_" + n + ".kss"), shape[1], shape[0])
        points[n] = [(500000 + rng.uniform(0, 400), 6000000 + rng.uniform(0, 300),
                      rng.uniform(0, 50)) for _ in range(12 + shape[0])]
        warp_data.write_dataset(w("raw_" + n + ".kss"), warp_data.texture(shape[0], shape[1], 3))
    for n, side in (("a", 24), ("b", 32)):
        turns = warp_data.affine_turn_points(20, 10.0, 500000.0, 6000000.0, side, side,
                                             step=side // 4)
        warp_data.write_dataset(w("warp_" + n + ".kss"), warp_data.texture(side, side, 4),
                                warp=warp_data.warp_block("Polynomial", turns, "WGS84",
                                                          "NUTM55", "EN"))
    with open(w("hand.gcp"), "w") as f:
        f.write('"P1" Yes No 1 2 500000.5 6000000.25 12.5\n"P2" Yes No 5 9 500040 6000030 3\n')
    os.makedirs(w("xdg"), mode=0o700, exist_ok=True)
    return points


def cases(work, outputs, points):
    w = lambda name: os.path.join(work, name)  # noqa: E731
    out = lambda case_name, name: os.path.join(outputs, folder_name(case_name), name)  # noqa
    radar = {"KSMDSDIR": work}
    two = lambda f: tuple(f(n) for n in "ab")  # noqa: E731

    def pair(name, program, make, headers, **options):
        old, new = two(make)
        return Case(name, program, old, new, headers, **options)

    raw = {"a": ["-d", "3", "-i", 8, "-j", 10, "-k", 1], "b": ["-d", "3", "-i", 6, "-j", 10,
                                                              "-k", 2]}
    stream = {"a": picture_stream(12, 9, 1), "b": picture_stream(15, 7, 2)}
    ksb = {n: batch_save(work, "save_" + n, w("alg_" + n + ".alg"),
                         out("g_kestrum -b SAVE AS DATASET", "saved.kss"), *size)
           for n, size in (("a", (8, 6)), ("b", (9, 5)))}
    grid = {n: grid_project(work, "grid_" + n, out("ksm_grid", "grid.kss"), points[n])
            for n in "ab"}
    return [
        pair("imp_bil (ix frame)", "imp_bil", lambda n: ["-w"] + raw[n] + [w(n + ".raw"),
                                                                          "o.kss"], ["o.kss"]),
        pair("imp_mapview (classic frame)", "imp_mapview",
             lambda n: ["-w", w(n + ".mv"), "mv.kss"], ["mv.kss"]),
        pair("imp_erdaslan", "imp_erdaslan", lambda n: ["-w", w(n + ".lan"), "lan.kss"],
             ["lan.kss"]),
        pair("imp_shape (vector)", "imp_shape", lambda n: ["-w", w("in_" + n + ".shp"),
                                                           "shp.ksv"], ["shp.ksv"]),
        pair("exp_xyz", "exp_xyz", lambda n: ["-w", w("one_" + n + ".kss"), "out.xyz"], []),
        pair("exp_ascii", "exp_ascii", lambda n: ["-w", w("one_" + n + ".kss"), "out.asc"], []),
        pair("exp_pgm (netpbm chain)", "exp_pgm", lambda n: ["-w", w("one_" + n + ".kss"),
                                                             "out.pgm"], []),
        pair("exp_translator .tif", "exp_translator",
             lambda n: ["-t", "tif", "-f", w("pic_" + n + ".kss"), "-z", "t.tif"], ["t.tif"]),
        pair("exp_translator .kss", "exp_translator",
             lambda n: ["-t", "kss", "-f", w("pic_" + n + ".kss"), "-z", "t.kss"], ["t.kss"]),
        pair("exp_shape", "exp_shape", lambda n: [w("vec_" + n + ".ksv"), "vec.shp"],
             ["vec_arcs.shp"]),
        pair("ksswarp native", "ksswarp", lambda n: ["-v", "-tpoly", w("warp_" + n + ".kss"),
                                                     "{out}/w.kss"], ["w.kss"]),
        pair("ksswarp GeoTIFF", "ksswarp", lambda n: ["-v", "-tpoly", w("warp_" + n + ".kss"),
                                                      "{out}/w.tif"], ["w.kss"]),
        pair("ksswarp .kwv", "ksswarp", lambda n: ["-v", "-tpoly", w("warp_" + n + ".kss"),
                                                   "{out}/w.kwv"], ["w.kss"]),
        pair("kwv_compress .kwv", "kwv_compress",
             lambda n: [w("pic_" + n + ".kss"), "-o", "c.kwv", "-c", "1", "-nowait"], ["c.kss"]),
        pair("kwv_compress .jp2", "kwv_compress",
             lambda n: [w("pic_" + n + ".kss"), "-o", "c.jp2", "-c", "1", "-nowait"], ["c.kss"]),
        Case("hc_todataset", "hc_todataset", ["hc.kss"], ["hc.kss"], ["hc.kss"],
             stdin=two(lambda n: stream[n])),
        Case("hc_tiff", "hc_tiff", ["print.tif"], ["print.tif"], [],
             stdin=two(lambda n: stream[n])),
        Case("hc_bmp", "hc_bmp", ["print.bmp"], ["print.bmp"], [],
             stdin=two(lambda n: stream[n])),
        Case("he_writetofile", "he_writetofile", ["copy"], ["copy"], [],
             stdin=(b"old " * 3000, b"new " * 5000)),
        pair("speckle", "speckle", lambda n: ["-X", "dummyport", "-f", "1", "-s", "3", "-p", "1",
                                              w("radar_" + n + ".kss"), "{out}/sp.kss"], ["sp.kss"],
             env=radar),
        pair("texturemeasure", "texturemeasure",
             lambda n: ["-X", "dummyport", "-w", "3", "-g", "16", "-m", "0",
                        w("radar_" + n + ".kss"), "{out}/tex.kss"], ["tex.kss"], env=radar),
        pair("radarsim", "radarsim", lambda n: ["-X", "dummyport", "-t", "2", "-a", "270", "-e",
                                                "20", "-z", "1", w("radar_" + n + ".kss"),
                                                "{out}/sim.kss"], ["sim.kss"], env=radar),
        pair("ksm_grid", "ksm_grid", lambda n: [grid[n]], ["grid.kss"]),
        # The script on standard input: a path with the work folder's blanks would not do, as
        # the program takes -b's words apart.
        pair("g_kestrum -b SAVE AS DATASET", "g_kestrum", lambda n: ["-b", "-"],
             ["saved.kss"], env={"XDG_RUNTIME_DIR": w("xdg")},
             stdin=two(lambda n: open(ksb[n], "rb").read())),
        Case("the GCP file save (main program)", os.path.join(TEST_BIN, "g_kestrum_probe"), [],
             [], [], stdin=two(lambda n: gcp_steps(work, w("one_a.kss"), 1 if n == "a" else 2)),
             env={"XDG_RUNTIME_DIR": w("xdg")},
             said_failure=lambda said: "Unable to save GCPs" in said),
    ]


def main():
    work = workdir()
    if not os.environ.get("KSMTMP"):
        # Run by hand: the programs' temporary folder in the work folder, which goes with it.
        os.environ["KSMTMP"] = os.path.join(work, "tmp")
        os.makedirs(os.environ["KSMTMP"])
    points = inputs(work)
    runner = Runner(work)
    outputs = os.path.join(os.path.realpath(work), "outputs")
    os.makedirs(outputs)
    table = cases(work, outputs, points)
    only = os.environ.get("CRASH_CAMPAIGN_ONLY")
    if only:
        table = [c for c in table if re.search(only, c.name)]
    workers = max(2, min(len(table), os.cpu_count() or 2))
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        futures = {case.name: pool.submit(campaign, runner, case,
                                          os.path.join(outputs, folder_name(case.name)))
                   for case in table}
        for case in table:
            wrong, calls = futures[case.name].result()
            for w in wrong:
                check(False, "%s: %s" % (case.name, w))
            if not wrong:
                print("%s (%d calls): ok" % (case.name, calls))
    runner.close()
    finish()


main()
