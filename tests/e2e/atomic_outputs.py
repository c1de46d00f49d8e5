"""A failed or stopped write keeps the old file, in every family of programs that writes over one:
a table of runs onto a full disk (a folder whose room the programs' writes count, and as root a
small tmpfs mounted here as well) and of runs stopped with a kill request (imports, exports, the
compressor, the radar programs, gridding, the batch save, printing to a file). After each, the
old files (a dataset's header and data) are byte for byte what they
were, nothing is left beside them, and the status is not 0. Also: the overwrite check counts a
data file without a header, and an output that is the input is refused."""
import os
import re
import signal
import subprocess
import sys
import time

import numpy as np
from osgeo import gdal, ogr

from export_support import make_dataset
from export_vectors import dataset as vector_dataset, line as vector_line
from hardcopy_support import write_algorithm, write_dataset as write_picture
from checks import beside_names
from grid_projects import write_project
from import_support import BIN, check, converse, finish, mapview_text, read, run, workdir

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "radar"))
import radar_data  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ksswarp"))
import warp_data  # noqa: E402

LINES, CELLS = 64, 80


class MountedDisk:
    """A 1 MiB tmpfs under work, mounted where the test may mount one (as root); unmounted when
    the script ends. fill takes every free block but `room` bytes with a file of its own."""
    name = "a full tmpfs"
    block = 4096  # the room a file takes

    def __init__(self, work):
        self.folder = os.path.join(work, "mounted")
        os.makedirs(self.folder)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", self.folder], check=True)
        import atexit
        atexit.register(lambda: subprocess.run(["umount", "-l", self.folder]))
        self.filler = None

    def env(self):
        return {}

    def fill(self, room=0):
        self.filler = os.path.join(self.folder, "filler")
        fd = os.open(self.filler, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
        block = b"\0" * 4096
        try:
            while os.write(fd, block) > 0:
                pass
        except OSError:
            pass
        os.close(fd)
        os.truncate(self.filler, max(0, os.path.getsize(self.filler) - room))

    def release(self):
        os.remove(self.filler)

    def free(self):
        return os.statvfs(self.folder).f_bavail * os.statvfs(self.folder).f_frsize


class PreloadedDisk:
    """A folder whose files have only the room that the test gives them, through the full disk
    preloaded into the programs (tests/tools/full_disk): the same refusals for any user."""
    name = "a full disk"
    block = 1  # the room a file takes
    EMPTY = 1 << 40

    def __init__(self, work):
        self.folder = os.path.realpath(os.path.join(work, "full"))
        os.makedirs(self.folder)
        self.room = os.path.join(work, "room")
        self.release()

    def env(self):
        # Found through the library path: a preloaded library's own path cannot hold a space.
        return {"LD_PRELOAD": "full_disk.so", "LD_LIBRARY_PATH": os.environ["KESTRUM_TEST_BIN"],
                "KESTRUM_FULL_DISK": self.folder, "KESTRUM_FULL_DISK_ROOM": self.room}

    def fill(self, room=0):
        with open(self.room, "w") as f:
            f.write("%d\n" % room)

    def release(self):
        self.fill(self.EMPTY)

    def free(self):
        with open(self.room) as f:
            return int(f.read())


def old_files(paths):
    """Old contents, recognisable, for each path; the map of path to bytes."""
    olds = {}
    for i, p in enumerate(paths):
        data = ("old contents %d of %s\n" % (i, os.path.basename(p))).encode() * 7
        with open(p, "wb") as f:
            f.write(data)
        olds[p] = data
    return olds


def left_beside(folder):
    return beside_names(folder) + [n for n in os.listdir(folder) if n.endswith(".commit")]


def kept(name, olds, folder, status, err):
    same = all(read(p) == data for p, data in olds.items())
    check(same, "%s: the old files changed: %s" % (name, {p: read(p)[:40] if read(p) else None
                                                          for p in olds}))
    check(status not in (0, 141, -13), "%s: status %d (%s)" % (name, status, err.strip()))
    check(not left_beside(folder), "%s: left beside the output: %s" % (name, left_beside(folder)))


def inputs(work):
    rng = np.random.default_rng(5)
    raw = rng.integers(0, 60000, (LINES, CELLS), dtype="<u2")
    raw.tofile(os.path.join(work, "in.raw"))
    grid = np.round(rng.uniform(-100, 100, (LINES, CELLS)), 3)
    with open(os.path.join(work, "in.mv"), "w") as f:
        f.write(mapview_text(grid))
    kss, _ = make_dataset(work, "pic", rng.integers(0, 200, (3, LINES, CELLS), dtype=np.uint8))
    radar = radar_data.write_dataset(os.path.join(work, "tex.kss"),
                                     rng.integers(0, 200, (LINES, CELLS)).astype(np.uint8))
    stream = np.array([CELLS, LINES], dtype="<i4").tobytes() + rng.integers(
        0, 1 << 24, LINES * CELLS, dtype="<u4").tobytes()
    side = 96
    points = warp_data.affine_turn_points(20, 10.0, 500000.0, 6000000.0, side, side,
                                          step=side // 4)
    warp_data.write_dataset(os.path.join(work, "warp.kss"),
                            warp_data.texture(side, side, 4),
                            warp=warp_data.warp_block("Polynomial", points, "WGS84", "NUTM55", "EN"))
    foreign_inputs(work, rng)
    return kss, radar, stream


def foreign_inputs(work, rng):
    """What the imports of other formats and the vector exports read, made by GDAL and OGR: an
    ERDAS LAN file, a shapefile, a DGN file, a vector dataset, a CHARISMA grid."""
    mem = gdal.GetDriverByName("MEM").Create("", CELLS, LINES, 1, gdal.GDT_Byte)
    mem.GetRasterBand(1).WriteArray(rng.integers(0, 255, (LINES, CELLS)).astype(np.uint8))
    gdal.GetDriverByName("LAN").CreateCopy(os.path.join(work, "in.lan"), mem)
    mem = None
    # More than the writers hold before their first write.
    wkts = ["LINESTRING(%d 0, %d 10, 5 5)" % (i % 90, i % 90 + 1) for i in range(3000)]
    for driver, name in (("ESRI Shapefile", "in_shp.shp"), ("DGN", "in.dgn")):
        source = ogr.GetDriverByName(driver).CreateDataSource(os.path.join(work, name))
        layer = source.CreateLayer("lines") if driver != "DGN" else source.CreateLayer("elements")
        for wkt in wkts:
            feature = ogr.Feature(layer.GetLayerDefn())
            feature.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
            layer.CreateFeature(feature)
        source = layer = None
    vector_dataset(work, "vec", [vector_line("", [(i, 0), (i + 1, 50), (90, 10)])
                                 for i in range(40)])
    with open(os.path.join(work, "grid.xyz"), "w") as f:
        for il in range(100, 141, 2):
            for xl in range(500, 701, 4):
                f.write("INLINE :%6d XLINE :%6d  %12.2f  %12.2f%14.6f\n" %
                        (il, xl, 2500.0 + il * 10, 61000.0 + xl * 10, il + xl / 1000))
        f.write("EOD\n")
    os.makedirs(os.path.join(work, "registry", "user"), exist_ok=True)
    # ksm_grid's points, gridded into cells of 10 m (a data file of 2 MB).
    with open(os.path.join(work, "grid.xyz"), "w") as f:
        subprocess.run([sys.executable, os.path.join(HERE, "grid_points.py"), "300", "4", "500000",
                        "6000000", "2000", "1000"], stdout=f, check=True)
    os.makedirs(os.path.join(work, "xdg"), 0o700, exist_ok=True)


def full_disk_cases(work, full, kss, radar, stream):
    """(name, program, arguments, the files the run replaces, standard input, environment)."""
    raw = os.path.join(work, "in.raw")
    sizes = ["-d", "3", "-i", LINES, "-j", CELLS, "-k", 1]
    o = lambda name: os.path.join(full, name)  # noqa: E731
    w = lambda name: os.path.join(work, name)  # noqa: E731
    registry = {"KSM_REGISTRY_DIR": w("registry")}
    write_project(w("grid.kgp"), w("grid.xyz"), o("grid.kss"), "Triangle", 10.0, "NUTM55")
    with open(w("save.ksb"), "w") as f:
        f.write('$a = LOAD ALGORITHM "%s"\nSAVE $a AS DATASET "%s" UINT8 "none" 320 256\n'
                'EXIT $ERROR\n' % (os.path.join(os.environ["KESTRUM_TEST_DATA"], "ksmde",
                                                 "rgb.alg"), o("saved.kss")))
    batch = dict(registry, XDG_RUNTIME_DIR=w("xdg"), QT_QPA_PLATFORM="offscreen")
    return [
        ("imp_erdaslan", "imp_erdaslan", ["-w", w("in.lan"), o("lan.kss")],
         [o("lan.kss"), o("lan")], None, None),
        ("imp_erdaslan -L (the data file a link)", "imp_erdaslan",
         ["-w", "-L", w("in.lan"), o("lanl.kss")], [o("lanl.kss"), o("lanl")], None, None),
        ("imp_shape", "imp_shape", ["-w", w("in_shp.shp"), o("shp.ksv")],
         [o("shp.ksv"), o("shp")], None, None),
        ("imp_dgn", "imp_dgn", ["-w", w("in.dgn"), o("dgn.ksv")], [o("dgn.ksv"), o("dgn")], None,
         None),
        ("exp_shape", "exp_shape", [w("vec.ksv"), o("vec.shp")],
         [o("vec_arcs" + e) for e in (".shp", ".shx", ".dbf")], None, None),
        ("exp_translator .tif output", "exp_translator", ["-t", "tif", "-f", kss, "-z", o("t.tif")],
         [o("t.tif")], None, registry),
        ("exp_translator .kss output", "exp_translator", ["-t", "kss", "-f", kss, "-z", o("t.kss")],
         [o("t.kss"), o("t")], None, registry),
        ("imp_bil (ix frame)", "imp_bil", ["-w"] + sizes + [raw, o("bil.kss")],
         [o("bil.kss"), o("bil")], None, None),
        ("imp_bsq (ix frame)", "imp_bsq", ["-w"] + sizes + [raw, o("bsq.kss")],
         [o("bsq.kss"), o("bsq")], None, None),
        ("imp_mapview (classic frame)", "imp_mapview",
         ["-w", os.path.join(work, "in.mv"), o("mv.kss")], [o("mv.kss"), o("mv")], None, None),
        ("exp_xyz", "exp_xyz", ["-w", kss, o("out.xyz")], [o("out.xyz")], None, None),
        ("exp_ascii", "exp_ascii", ["-w", kss, o("out.asc")], [o("out.asc")], None, None),
        ("exp_pgm (netpbm chain)", "exp_pgm", ["-w", kss, o("out.pgm")], [o("out.pgm")], None,
         None),
        ("he_writetofile", "he_writetofile", [o("copy")], [o("copy")], b"x" * (2 << 20), None),
        ("hc_tiff", "hc_tiff", [o("print.tif")], [o("print.tif")], stream, None),
        ("hc_bmp", "hc_bmp", [o("print.bmp")], [o("print.bmp")], stream, None),
        ("hc_todataset", "hc_todataset", [o("hc.kss")], [o("hc.kss"), o("hc")], stream, None),
        ("ksswarp native output", "ksswarp", ["-v", "-tpoly", os.path.join(work, "warp.kss"),
                                              o("w.kss")], [o("w.kss"), o("w")], None, None),
        ("ksswarp .tif output", "ksswarp", ["-v", "-tpoly", os.path.join(work, "warp.kss"),
                                            o("w.tif")], [o("w.kss"), o("w.tif")], None, None),
        ("ksswarp .kwv output", "ksswarp", ["-v", "-tpoly", os.path.join(work, "warp.kss"),
                                            o("w.kwv")], [o("w.kss"), o("w.kwv")], None, None),
        ("kwv_compress .jp2 output", "kwv_compress", [kss, "-o", o("c.jp2"), "-c", "1",
                                                      "-nowait"], [o("c.kss"), o("c.jp2")], None,
         None),
        ("kwv_compress .kwv output", "kwv_compress", [kss, "-o", o("c.kwv"), "-c", "1",
                                                      "-nowait"], [o("c.kss"), o("c.kwv")], None,
         None),
        ("ksm_grid", "ksm_grid", [w("grid.kgp")], [o("grid.kss"), o("grid")], None, None),
        # The script on standard input: a path with the work folder's blanks would not do, as the
        # program takes -b's words apart.
        ("g_kestrum -b SAVE ... AS DATASET", "g_kestrum", ["-b", "-"],
         [o("saved.kss"), o("saved")], read(w("save.ksb")), batch),
        ("texturemeasure (radar disk to disk)", "texturemeasure",
         ["-X", "dummyport", "-w", "5", "-g", "16", "-m", "0", radar, o("tex.kss")],
         [o("tex.kss"), o("tex")], None, {"KSMDSDIR": work}),
    ]


def on_full_disk(work, disk, kss, radar, stream):
    full = disk.folder
    for name, program, args, replaced, stdin, env in full_disk_cases(work, full, kss, radar,
                                                                     stream):
        clear(full)
        olds = old_files(replaced)
        disk.fill()
        status, out, err = run(program, args, work, stdin=stdin, env=dict(env or {}, **disk.env()))
        disk.release()
        kept("%s on %s" % (name, disk.name), olds, full, status, out + err)


def header_on_full_disk(work, disk, kss, radar, stream):
    """Room on the disk for the new data file and not for its header (the old data file, empty,
    frees no room when it goes): the old header and data file both stay, whatever the data
    file's write has done."""
    full = disk.folder
    for name, program, args, replaced, stdin, env in full_disk_cases(work, full, kss, radar,
                                                                     stream):
        if program not in ("ksm_grid", "g_kestrum"):
            continue
        clear(full)
        status, out, err = run(program, args, work, stdin=stdin, env=env)
        if not check(status == 0, "%s onto an empty disk: %d %s" % (name, status, out + err)):
            continue
        room = -(-os.path.getsize(replaced[1]) // disk.block) * disk.block
        clear(full)
        olds = old_files(replaced)
        open(replaced[1], "wb").close()
        olds[replaced[1]] = b""
        disk.fill(room)
        status, out, err = run(program, args, work, stdin=stdin, env=dict(env or {}, **disk.env()))
        disk.release()
        kept("%s with room for its data file only on %s" % (name, disk.name), olds, full, status,
             out + err)


def tree(folder):
    """Every file under folder, by its path there, with its bytes (a folder with None)."""
    found = {}
    for top, folders, names in os.walk(folder):
        for n in folders:
            found[os.path.relpath(os.path.join(top, n), folder)] = None
        for n in names:
            found[os.path.relpath(os.path.join(top, n), folder)] = read(os.path.join(top, n))
    return found


def clear(folder):
    for n in os.listdir(folder):
        subprocess.run(["rm", "-rf", os.path.join(folder, n)], check=True)


def charisma_config_on_full_disk(work, disk):
    """imp_charisma told to bring its configuration file up to date on a full disk: the old file
    stays byte for byte."""
    full = disk.folder
    clear(full)
    olds = old_files([os.path.join(full, "charisma.cfg"), os.path.join(full, "ch.kss"),
                      os.path.join(full, "ch")])
    disk.fill()
    prompts = ("Easting/Northing units", "orientation code", "rotation value",
               "Inline interval (meters)", "Xline interval (meters)", "Inline increment",
               "Xline increment", "Update the configuration file")
    answers = ["M", "5", "0", "25", "12.5", "2", "4", "Y"]
    status, out, err = converse("imp_charisma", ["-w", "-C", os.path.join(full, "charisma.cfg"),
                                                 os.path.join(work, "grid.xyz"),
                                                 os.path.join(full, "ch.kss")], work,
                                [(p, a + "\n") for p, a in zip(prompts, answers)],
                                env=disk.env())
    disk.release()
    kept("imp_charisma's configuration file on %s" % disk.name, olds, full, status, out + err)


def arccover_on_full_disk(work, disk):
    """exp_arccover over a small coverage with room for the new coverage once but not twice:
    either the new coverage is in place whole, or the workspace (the old coverage and the INFO
    tables) stays file for file and byte for byte as it was; nothing else is left."""
    full = disk.folder
    clear(full)
    ws = os.path.join(full, "ws")
    os.makedirs(ws)
    small = vector_dataset(work, "small", [vector_line("", [(0, 0), (50, 50)])])
    # Large beside the old coverage, which a replacement in place would free first.
    big = vector_dataset(work, "arcs", [vector_line("", [(i % 90, 0), (i % 90 + 1, 50),
                                                         (90, i % 40)]) for i in range(3000)])
    room = disk.free()
    status, out, err = run("exp_arccover", [big, os.path.join(ws, "sized")], work, env=disk.env())
    sized = room - disk.free()
    clear(ws)
    status, out, err = run("exp_arccover", [small, os.path.join(ws, "roads")], work,
                           env=disk.env())
    if not check(status == 0 and sized > 0, "exp_arccover onto an empty disk: %d %s" %
                 (status, out + err)):
        return
    before = tree(ws)
    disk.fill(sized * 5 // 4)
    status, out, err = run("exp_arccover", [big, os.path.join(ws, "roads")], work, env=disk.env())
    disk.release()
    after = tree(ws)
    if status == 0:
        source = ogr.Open(os.path.join(ws, "roads"))
        arcs = source.GetLayerByName("ARC") if source else None
        check(arcs is not None and arcs.GetFeatureCount() == 3000 and
              sorted(os.listdir(ws)) == sorted(set(p.split(os.sep)[0] for p in before)),
              "exp_arccover with room for one coverage: %s arcs, workspace %s" %
              (arcs and arcs.GetFeatureCount(), sorted(os.listdir(ws))))
        source = arcs = None
    else:
        check(after == before, "exp_arccover with room for one coverage: status %d, files "
              "changed %s" % (status, sorted(k for k in set(before) | set(after)
                                             if before.get(k) != after.get(k))))
    # With no room at all the new coverage cannot be made: nothing of it is left.
    before = tree(ws)
    disk.fill()
    status, out, err = run("exp_arccover", [small, os.path.join(ws, "roads")], work,
                           env=disk.env())
    disk.release()
    after = tree(ws)
    check(status != 0 and after == before,
          "exp_arccover on a full disk: status %d, files changed %s" %
          (status, sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))))
    clear(full)


def hc_tiff_one_message(disk):
    """With room for its first strips only, hc_tiff ends at the first failed write, with one
    message ending in a line end."""
    full = disk.folder
    clear(full)
    width, height = 400, 400
    stream = np.array([width, height], dtype="<i4").tobytes() + np.random.default_rng(2).integers(
        0, 1 << 24, width * height, dtype="<u4").tobytes()
    disk.fill(65536)
    p = subprocess.run([os.path.join(BIN, "hc_tiff"), os.path.join(full, "one.tif")],
                       input=stream, capture_output=True, timeout=600,
                       env=dict(os.environ, **disk.env()))
    said = p.stderr.decode(errors="replace") + p.stdout.decode(errors="replace")
    check(p.returncode != 0 and said.count("Error writing scan line") == 1 and
          any(l.startswith("Error writing scan line : ") for l in said.split("\n")),
          "hc_tiff on a nearly full disk: one line-ended message, status %d: %r" %
          (p.returncode, said[:300]))
    check(not os.path.exists(os.path.join(full, "one.tif")) and not left_beside(full),
          "hc_tiff on a nearly full disk leaves no file: %s" % os.listdir(full))
    disk.release()


def writing(work, pid):
    """True once the process pid has begun a file beside its output: a temporary file with
    bytes in it, or a private folder with a file in it."""
    for n in beside_names(work, pid):
        path = os.path.join(work, n)
        try:
            if os.path.isdir(path) and any(os.path.getsize(os.path.join(path, f)) > 0
                                           for f in os.listdir(path)):
                return True
            if os.path.isfile(path) and os.path.getsize(path) > 0:
                return True
        except OSError:
            pass
    return False


def stopped(work):
    """A kill request in the middle of the writing: the old files stay and nothing is left
    beside them; the status is not 0 (15 where the program's own trap says so)."""
    lines, cells = 1024, 4096
    big = os.path.join(work, "big.raw")
    np.arange(lines * cells, dtype="<u2").tofile(big)
    out = os.path.join(work, "stopped")
    rng = np.random.default_rng(9)
    # A classic-frame import stopped while it reads a large text grid.
    with open(os.path.join(work, "big.mv"), "w") as f:
        f.write(mapview_text(np.round(np.random.default_rng(8).uniform(-9, 9, (700, 700)), 2)))
    big_kss, _ = make_dataset(work, "bigpic", rng.integers(0, 250, (3, 1500, 2000),
                                                           dtype=np.uint8))
    big_radar = radar_data.write_dataset(os.path.join(work, "bigtex.kss"),
                                         rng.integers(0, 200, (700, 700)).astype(np.uint8))
    side = 3000
    picture = np.array([side, side], dtype="<i4").tobytes() + rng.integers(
        0, 1 << 24, side * side, dtype="<u4").tobytes()
    registry = {"KSM_REGISTRY_DIR": os.path.join(work, "registry")}
    source = ogr.GetDriverByName("DGN").CreateDataSource(os.path.join(work, "big.dgn"))
    layer = source.CreateLayer("elements")
    for i in range(60000):
        feature = ogr.Feature(layer.GetLayerDefn())
        feature.SetGeometry(ogr.CreateGeometryFromWkt("LINESTRING(%d 0, %d 10, 5 5, 7 %d)" %
                                                      (i % 90, i % 90 + 1, i % 50)))
        layer.CreateFeature(feature)
    source = layer = None
    cases = [
        ("imp_dgn", ["-w", os.path.join(work, "big.dgn"), out + "_dgn.ksv"],
         [out + "_dgn.ksv", out + "_dgn"], None, None, None),
        ("imp_bsq", ["-w", "-d", "3", "-i", lines, "-j", cells, "-k", 1, big, out + ".kss"],
         [out + ".kss", out], None, None, 15),
        ("imp_mapview", ["-w", os.path.join(work, "big.mv"), out + "_mv.kss"],
         [out + "_mv.kss", out + "_mv"], None, None, 15),
        ("he_writetofile", [out + ".copy"], [out + ".copy"], b"y" * 65536, None, 15),
        ("kwv_compress", [big_kss, "-o", out + "_c.kwv", "-c", "1", "-nowait"],
         [out + "_c.kss", out + "_c.kwv"], None, None, None),
        ("kwv_compress", [big_kss, "-o", out + "_c.jp2", "-c", "1", "-nowait"],
         [out + "_c.kss", out + "_c.jp2"], None, None, None),
        ("texturemeasure", ["-X", "dummyport", "-w", "9", "-g", "16", "-m", "0", big_radar,
                            out + "_tex.kss"], [out + "_tex.kss", out + "_tex"], None,
         {"KSMDSDIR": work}, None),
        ("hc_tiff", [out + ".tif"], [out + ".tif"], picture[:len(picture) // 2], None, None),
        ("hc_todataset", [out + "_hc.kss"], [out + "_hc.kss", out + "_hc"],
         picture[:len(picture) // 2], None, None),
        ("exp_translator", ["-t", "tif", "-f", big_kss, "-z", out + "_t.tif"], [out + "_t.tif"],
         None, registry, None),
    ]
    for program, args, replaced, feed, env, status in cases:
        olds = old_files(replaced)
        p = subprocess.Popen([os.path.join(BIN, program)] + [str(a) for a in args], cwd=work,
                             stdin=subprocess.PIPE if feed else subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             env=dict(os.environ, **env) if env else None)
        if feed:
            try:
                p.stdin.write(feed)
                p.stdin.flush()
            except BrokenPipeError:
                pass
        deadline = time.time() + 60
        while time.time() < deadline and p.poll() is None:
            if writing(work, p.pid) or (program == "imp_mapview" and left_beside(work)):
                break
            time.sleep(0.005)
        check(p.poll() is None, "%s ended before it was stopped: %s" % (program, p.returncode))
        p.send_signal(signal.SIGTERM)
        p.wait(timeout=600)
        if feed:
            try:
                p.stdin.close()
            except BrokenPipeError:
                pass
        err = p.stderr.read().decode(errors="replace")
        time.sleep(0.1)
        kept(program + " stopped", olds, work, p.returncode, err)
        if status is not None:
            check(p.returncode == status, "%s stopped: status %d" % (program, p.returncode))


def print_stopped(work):
    """The engine stopped while its filter prints to a file (SHOWPID: the engine takes kill
    requests and passes them on to its filters): the old file stays, nothing is left beside."""
    folder = os.path.join(work, "print")
    os.makedirs(folder)
    write_picture(folder, np.random.default_rng(4).integers(0, 256, (3, 256, 320),
                                                            dtype=np.uint8))
    write_algorithm(folder, "pic.alg")
    olds = old_files([os.path.join(folder, "kestrum.tif")])
    control = os.path.join(os.environ["KESTRUM"], "hardcopy", "Graphics", "TIFF_24bit_LZW.hc")
    p = subprocess.Popen([os.path.join(BIN, "ksmhe"), "-a", "pic.alg", "-h", control, "-D",
                          "6000,4800", "-f"], cwd=folder, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, env=dict(os.environ, SHOWPID="1"))
    deadline = time.time() + 120
    while time.time() < deadline and p.poll() is None:
        if any(os.path.getsize(os.path.join(folder, n)) > 0 for n in left_beside(folder)
               if os.path.isfile(os.path.join(folder, n))):
            break
        time.sleep(0.01)
    check(p.poll() is None, "ksmhe ended before it was stopped: %s" % p.returncode)
    p.send_signal(signal.SIGTERM)
    p.wait(timeout=600)
    err = p.stderr.read().decode(errors="replace")
    time.sleep(0.5)  # the filter ends after the engine
    kept("ksmhe printing to a file through hc_tiff, stopped", olds, folder, p.returncode, err)


def linked_import(work):
    """imp_erdaslan -L over an old dataset: the data file becomes a link to the input, in one
    step, and the header describes it."""
    olds = old_files([os.path.join(work, "linked.kss"), os.path.join(work, "linked")])
    status, out, err = run("imp_erdaslan", ["-w", "-L", "in.lan", "linked.kss"], work)
    data = os.path.join(work, "linked")
    check(status == 0 and os.path.islink(data) and os.readlink(data) == "in.lan" and
          read(os.path.join(work, "linked.kss")) != olds[os.path.join(work, "linked.kss")] and
          b"\nDatasetHeader Begin" in read(os.path.join(work, "linked.kss")) and
          not left_beside(work),
          "imp_erdaslan -L: status %d, link %s, left %s %s" %
          (status, os.path.islink(data), left_beside(work), out + err))


def overwrite_checks(work, kss, radar):
    """Without -w a data file with no header beside it is not replaced either; an output that
    is the input is refused."""
    sizes = ["-d", "3", "-i", LINES, "-j", CELLS, "-k", 1]
    lone = os.path.join(work, "lone")
    for program, args in [("imp_bil", sizes + ["in.raw", "lone.kss"]),
                          ("imp_mapview", ["in.mv", "lone.kss"])]:
        olds = old_files([lone])
        status, out, err = run(program, args, work)
        check(status != 0 and "already exists, and no overwrite" in out + err and
              read(lone) == olds[lone] and not os.path.exists(lone + ".kss"),
              "%s without -w over a lone data file: %d %s" % (program, status, out + err))
    # ksswarp onto a GeoTIFF with no header beside it.
    lone_tif = os.path.join(work, "lone.tif")
    olds = old_files([lone_tif])
    p = warp_data.run([warp_data.ksswarp(), "-tpoly", os.path.join(work, "warp.kss"), lone_tif])
    check(p.returncode != 0 and "already exists" in p.stdout + p.stderr and
          read(lone_tif) == olds[lone_tif] and not os.path.exists(os.path.join(work, "lone.kss")),
          "ksswarp without -v over a lone GeoTIFF: %d %s" % (p.returncode, p.stdout + p.stderr))
    # texturemeasure onto its own input.
    before = (read(radar), read(radar[:-4]))
    status, out, err = subprocess.run(
        [os.path.join(BIN, "texturemeasure"), "-X", "dummyport", "-w", "5", "-g", "16", "-m",
         "0", radar, radar], capture_output=True, env=dict(os.environ, KSMDSDIR=work),
        timeout=600).returncode, b"", b""
    check(status != 0 and (read(radar), read(radar[:-4])) == before,
          "texturemeasure onto its input is refused and leaves it: status %d" % status)


def foreign_links(work, kss):
    """An output named through a symbolic link that another user planted in a sticky,
    world-writable folder is refused, and the file it leads to stays. For a user who cannot give
    a link away, the other user is root: exp_xyz, which follows no other user's link anywhere,
    refuses root's /dev/stdout, which leads to its standard output, and writes nothing there
    (he_writetofile refuses only links in such a folder, which a user cannot plant)."""
    shared = os.path.join(work, "shared")
    os.makedirs(shared)
    os.chmod(shared, 0o1777)
    victim = os.path.join(work, "victim")
    olds = old_files([victim])
    programs = [("exp_xyz", ["-w", kss], None), ("he_writetofile", [], b"new")]
    for program, args, stdin in programs if os.geteuid() == 0 else programs[:1]:
        link = "/dev/stdout"
        if os.geteuid() == 0:
            link = os.path.join(shared, program + ".out")
            os.symlink(victim, link)
            os.lchown(link, 4321, 4321)
        status, out, err = run(program, args + [link], work, stdin=stdin)
        written = "new" in out or re.search(r"^\s*-?[\d.]+\s+-?[\d.]+\s+-?[\d.]+\s*$", out, re.M)
        check(status != 0 and read(victim) == olds[victim] and not written,
              "%s through another user's link %s: status %d, victim %r, output %r" %
              (program, link, status, read(victim)[:20], out[:80]))


def main():
    work = workdir()
    if not os.environ.get("KSMTMP"):
        os.environ["KSMTMP"] = os.path.join(work, "tmp")
        os.mkdir(os.environ["KSMTMP"], 0o700)
    kss, radar, stream = inputs(work)
    disks = [PreloadedDisk(work)] + ([MountedDisk(work)] if os.geteuid() == 0 else [])
    for disk in disks:
        on_full_disk(work, disk, kss, radar, stream)
        header_on_full_disk(work, disk, kss, radar, stream)
        charisma_config_on_full_disk(work, disk)
        arccover_on_full_disk(work, disk)
        hc_tiff_one_message(disk)
    stopped(work)
    print_stopped(work)
    linked_import(work)
    overwrite_checks(work, kss, radar)
    foreign_links(work, kss)
    finish()


main()
