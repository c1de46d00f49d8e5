"""imp_badtape on tape images: uneven records become lines of the given length, cut or filled out
with what the buffer held; a disk file or an empty tape copies nothing and leaves nothing; a kill
during the copy leaves no header, and neither takes away a pipe or device the data went to."""
import os
import signal
import stat
import subprocess
import time

import numpy as np

from checks import beside_names
from import_support import check, finish, read, run, tape_installation, workdir

work = workdir()
HEADER = ("# File imported using imp_badtape from a mag-tape file\n"
          "DatasetHeader Begin\n"
          "\tVersion     = \"3.0\"\n"
          "\tDatasetType\t= KSStorage\n"
          "\tDataType\t= Raster\n"
          "\tByteOrder\t= MSBFirst\n"
          "\tCoordinateSpace Begin\n"
          "\t\tDatum          = \"RAW\"\n"
          "\t\tProjection     = \"RAW\"\n"
          "\t\tCoordinateType = RAW\n"
          "\t\tRotation\t   = 0:0:0.0\n"
          "\tCoordinateSpace End\n"
          "\tRasterInfo Begin\n"
          "\t\tCellType\t= Unsigned8BitInteger\n"
          "\t\tNullCellValue\t= 0\n"
          "\t\tCellInfo Begin\n"
          "\t\t\tXdimension\t= 30.0\n"
          "\t\t\tYdimension\t= 30.0\n"
          "\t\tCellInfo End\n"
          "\t\tNrOfLines\t= 3\n"
          "\t\tNrOfCellsPerLine= 3600\n"
          "\t\tNrOfBands\t= 1\n"
          "\tRasterInfo End\n"
          "DatasetHeader\tEnd\n")


def nothing(stem):
    return not os.path.exists(os.path.join(work, stem)) and \
        not os.path.exists(os.path.join(work, stem + ".kss"))


def kind(path):
    """The type of what a name holds, not followed; 0 when nothing is there."""
    return stat.S_IFMT(os.lstat(path).st_mode) if os.path.lexists(path) else 0


def badtape():
    rng = np.random.default_rng(5)
    records = [rng.integers(0, 256, n, dtype=np.uint8).tobytes() for n in (3600, 1200, 5000)]
    env = tape_installation(work, {"BadTape": records + [None],
                                   "EmptyTape": [None]})
    status, out, err = run("imp_badtape", [3600, "BadTape", "bad.kss"], work, env=env)
    expected = records[0] + records[1] + records[0][1200:3600] + records[2][:3600]
    check(status == 0 and out.strip() == "3" and read(os.path.join(work, "bad")) == expected,
          "imp_badtape 3600: %d %s %s" % (status, out, err))
    check(read(os.path.join(work, "bad.kss")) == HEADER.encode(),
          "imp_badtape: the fixed header text")

    status, out, err = run("imp_badtape", [3600, "EmptyTape", "empty.kss"], work, env=env)
    check(status == 1 and out.strip() == "0" and nothing("empty"),
          "imp_badtape on an empty tape: %d %s %s" % (status, out, err))
    # A run that copies nothing takes away its header, but never a pipe or a device the data
    # went to: they are not files it made. The device is a node of the null device made here
    # where the test may make one (as root), else a link to /dev/null, which stays as well.
    nodes = {"pipe": stat.S_IFIFO, "device": stat.S_IFCHR}
    if os.geteuid() != 0:
        nodes["device"] = stat.S_IFLNK
    for stem, node_kind in nodes.items():
        node = os.path.join(work, stem)
        if node_kind == stat.S_IFIFO:
            os.mkfifo(node)
        elif node_kind == stat.S_IFLNK:
            os.symlink("/dev/null", node)
        else:
            os.mknod(node, node_kind | 0o600, os.makedev(1, 3))
        status, out, err = run("imp_badtape", [3600, "EmptyTape", stem + ".kss"], work, env=env)
        check(status == 1 and kind(node) == node_kind and
              stat.S_ISCHR(os.stat(node).st_mode) == (stem == "device") and
              not os.path.exists(node + ".kss"),
              "imp_badtape on an empty tape into a %s: %d %s" % (stem, status, err))
        if os.path.lexists(node):
            os.unlink(node)
    with open(os.path.join(work, "disk.img"), "wb") as f:
        f.write(bytes(300000))
    status, out, err = run("imp_badtape", [3600, "disk.img", "disk.kss"], work)
    check(status == 1 and "Input must be a mag-tape" in err and nothing("disk"),
          "imp_badtape on a large disk file: %d %s %s" % (status, out, err))
    for args, code, message in (([3600, "BadTape"], 1, "Syntax:"),
                                (["12.7x", "BadTape", "data.img"], 2, "must end with .kss"),
                                ([0, "BadTape", "zero.kss"], 1, "Band record length of 0"),
                                ([300000, "BadTape", "big.kss"], 1, "Band record length of"),
                                ([100, "missing", "m.kss"], 3, "Could not open input file")):
        status, out, err = run("imp_badtape", args, work, env=env)
        check(status == code and message in err,
              "imp_badtape %s: %d, not %d: %s" % (args, status, code, err))


def killed():
    """The data file is a pipe that nobody reads: the second record's write waits, and a kill
    then removes the header being written beside its place; the pipe, which the import did not
    make, stays."""
    env = tape_installation(os.path.join(work, "k"), {"LongTape": [bytes(60000)] * 4 + [None]}) \
        if os.makedirs(os.path.join(work, "k")) is None else None
    os.mkfifo(os.path.join(work, "slow"))
    p = subprocess.Popen([os.path.join(os.environ["KESTRUM_BIN"], "imp_badtape"), "60000",
                          "LongTape", "slow.kss"], cwd=work, env=dict(os.environ, **env),
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    for _ in range(1200):
        if beside_names(work, p.pid):
            break
        time.sleep(0.05)
    time.sleep(0.5)
    p.send_signal(signal.SIGTERM)
    out, err = p.communicate(timeout=600)
    check(p.returncode == 15 and not os.path.exists(os.path.join(work, "slow.kss")) and
          not beside_names(work, p.pid) and
          kind(os.path.join(work, "slow")) == stat.S_IFIFO and b"Sanitizer" not in err,
          "imp_badtape killed: status %d, outputs left %s %s" %
          (p.returncode, os.listdir(work), err))


badtape()
killed()
finish()
