"""Imports of formats whose files are written here from their layouts with numpy: microBRIAN
images (both byte orders, described in place or copied), against the generator's own arrays."""
import os
import shutil
import sys

import numpy as np

from import_support import (check, finish, header_text, header_value, no_outputs, read, run,
                            workdir)

MBRIAN_VERSION = 0x3148


def mbrian(path, data, order, bits=None, null=None, sensor=2):
    """A microBRIAN file of data (bands, lines, cells) in byte order order ("<" or ">")."""
    bands, lines, cells = data.shape
    words = np.zeros(256, dtype=np.uint16)
    words[0] = MBRIAN_VERSION
    words[3] = bands
    words[26] = bits or data.dtype.itemsize * 8
    words[29] = cells
    words[30] = lines
    if null is not None:
        words[59] = 1
        words[60] = np.int16(null).view(np.uint16)
    words[103] = sensor
    with open(path, "wb") as f:
        f.write(words.astype(order + "u2").tobytes())
        f.write(data.transpose(1, 0, 2).astype(data.dtype.newbyteorder(order)).tobytes())


def microbrian(work, rng):
    data = rng.integers(0, 65536, (3, 12, 17), dtype=np.uint16)
    path = os.path.join(work, "big.mbr")
    mbrian(path, data, ">", null=7)
    status, out, err = run("imp_mbrian", [path, "ignored.kss"], work)
    text = header_text(path + ".kss")
    check(status == 0 and header_value(text, "HeaderOffset") == "512" and
          header_value(text, "ByteOrder") == "MSBFirst" and
          header_value(text, "DataFile") in (None, path) and
          header_value(text, "NullCellValue") == "7",
          "imp_mbrian header only: status %d: %s %s\n%s" % (status, out, err, text))
    check(no_outputs(work, "ignored"), "imp_mbrian header only writes nothing under the output name")
    cells = np.frombuffer(read(path)[512:], dtype=">u2").reshape(12, 3, 17).transpose(1, 0, 2)
    check(np.array_equal(cells, data), "the header describes the generator's cells in place")

    status, out, err = run("imp_mbrian_copy", ["-b", "2", path, "band2.kss"], work)
    text = header_text(os.path.join(work, "band2.kss"))
    ours = read(os.path.join(work, "band2"))
    machine = "LSBFirst" if sys.byteorder == "little" else "MSBFirst"
    check(status == 0 and header_value(text, "NrOfBands") == "1" and
          header_value(text, "ByteOrder") == machine and ours is not None and
          np.array_equal(np.frombuffer(ours, dtype="=u2").reshape(12, 17), data[1]),
          "imp_mbrian_copy -b 2: band 2 in the machine's order: %d %s %s\n%s" %
          (status, out, err, text))

    small = rng.integers(0, 256, (2, 9, 11), dtype=np.uint8)
    little = os.path.join(work, "little.mbr")
    mbrian(little, small, "<", sensor=9)
    status, out, err = run("imp_mbrian_copy", ["-l", "3-5", "-c", "2-10", little, "win"], work)
    ours = read(os.path.join(work, "win"))
    expected = small[:, 2:5, 1:10].transpose(1, 0, 2).tobytes()
    check(status == 0 and ours == expected and "Sensor type (9) not known" in err,
          "imp_mbrian_copy window of 8-bit cells: %d %s %s" % (status, out, err))
    status, out, err = run("imp_mbrian", [little, "x.kss"], work)
    check(status == 0 and header_value(header_text(little + ".kss"), "ByteOrder") == "LSBFirst",
          "imp_mbrian on a little-endian file declares LSBFirst")

    wide = os.path.join(work, "wide.mbr")
    mbrian(wide, small, "<", bits=32)
    status, out, err = run("imp_mbrian_copy", [wide, "wide.kss"], work)
    check(status == 1 and "Size of data 4 bytes is not supported" in err and
          no_outputs(work, "wide"), "32-bit cells refused: %d %s" % (status, err))
    cut = os.path.join(work, "cut.mbr")
    with open(cut, "wb") as f:
        f.write(read(path)[:700])
    status, out, err = run("imp_mbrian_copy", [cut, "cut.kss"], work)
    check(status == 1 and no_outputs(work, "cut"), "a cut file: %d %s" % (status, err))


def main():
    work = workdir()
    rng = np.random.default_rng(23)
    microbrian(work, rng)
    shutil.rmtree(work)
    finish()


main()
