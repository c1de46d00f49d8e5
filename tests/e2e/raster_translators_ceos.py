"""The CEOS CD-ROM translator on scenes written here from the record layout of RESTEC and NASDA
discs: an 8-bit SPOT XS scene band interleaved by line (whose image file GDAL's CEOS driver reads
too), a 16-bit LANDSAT TM scene band sequential, and scenes it must not claim."""
import atexit
import os
import shutil
import struct
import tempfile

import numpy as np

from raster_translators_support import check, finish, gdal_bil, header_fields, probe, read

FIRST, PREFIX = 720, 32


def put(record, offset, text):
    record[offset:offset + len(text)] = text.encode()


def volume(directory, product, agency="NASDA", pointers=True):
    descriptor = bytearray(b" " * 360)
    put(descriptor, 76, product)
    put(descriptor, 140, agency.ljust(8))
    put(descriptor, 148, "EOC-HMCS")
    leader = bytearray(b" " * 360)
    put(leader, 40, "LEADER FILE")
    image = bytearray(b" " * 360)
    put(image, 40, "IMAGERY")
    return descriptor, leader, image


def scene(directory, product, bits, layout, cube, agency="NASDA", image_pointer=True):
    """Writes a scene of cube (bands, lines, cells) into directory; the cells are big-endian."""
    os.makedirs(directory)
    bands, lines, cells = cube.shape
    size = bits // 8
    record_length = PREFIX + cells * size + 8  # 8 bytes of suffix
    descriptor, leader, image = volume(directory, product, agency)
    put(image, 108, "%8d" % FIRST)
    put(image, 116, "%8d" % record_length)
    with open(os.path.join(directory, "vold.dat"), "wb") as f:
        f.write(descriptor + leader + (image if image_pointer else leader))
    lead = bytearray(b" " * 6000)
    put(lead, 5812, "%4d" % bits)
    with open(os.path.join(directory, "lead_01.dat"), "wb") as f:
        f.write(lead)

    def image_file(name, planes):
        head = bytearray(b" " * FIRST)
        head[0:12] = struct.pack(">I", 1) + bytes([0x3F, 0xC0, 0x12, 0x12]) + \
            struct.pack(">I", FIRST)
        put(head, 186, "%6d" % record_length)
        put(head, 216, "%4d" % bits)
        put(head, 232, "%4d" % len(planes))
        put(head, 236, "%8d" % lines)
        put(head, 248, "%8d" % cells)
        put(head, 268, "BIL " if len(planes) > 1 else "BSQ ")
        put(head, 44, "%4d" % 2)  # the imagery is the volume's second file
        # The prefix after the 12 bytes of each record's own header.
        put(head, 276, "%4d" % (PREFIX - 12))
        put(head, 288, "%4d" % 8)
        out = bytearray(head)
        sequence = 2
        for l in range(lines):
            for plane in planes:
                rec = bytearray(record_length)
                rec[0:12] = struct.pack(">I", sequence) + bytes([0xED, 0xED, 0x12, 0x12]) + \
                    struct.pack(">I", record_length)
                rec[PREFIX:PREFIX + cells * size] = plane[l].astype(">u%d" % size).tobytes()
                out += rec
                sequence += 1
        with open(os.path.join(directory, name), "wb") as f:
            f.write(out)

    if layout == "BIL":
        image_file("imgy_01.dat", list(cube))
    else:
        for b in range(bands):
            image_file("imgy_%02d.dat" % (b + 1), [cube[b]])


def translator_reading(path, out, dtype, bands, lines, cells):
    probe("read", path, out)
    return np.fromfile(out, dtype=dtype).reshape(lines, bands, cells).transpose(1, 0, 2)


def main():
    work = tempfile.mkdtemp(prefix="kestrum_ceos_")
    atexit.register(shutil.rmtree, work, ignore_errors=True)
    os.chdir(work)
    rng = np.random.default_rng(5)

    xs = rng.integers(0, 256, (3, 40, 60), dtype=np.uint8)
    scene(os.path.join(work, "xs"), "SPOTX BIL", 8, "BIL", xs)
    lead = os.path.join(work, "xs", "lead_01.dat")
    out = probe("header", lead, "xs.kss")
    check("translator: RESTEC/NASDA CEOS" in out, "xs scene not claimed: %s" % out)
    fields, bands = header_fields("xs.kss")
    check(bands == ["1", "2", "3"] and fields.get("NrOfLines") == "40" and
          fields.get("NrOfCellsPerLine") == "60", "xs header: %s %s" % (fields, bands))
    probe("read", lead, "xs.raw")
    check(read("xs.raw") == gdal_bil(os.path.join(work, "xs", "imgy_01.dat"), "xs.bil"),
          "the BIL scene differs from GDAL's reading of imgy_01.dat")
    window = probe("read", lead, "xs_w.raw", 7, 3, 20, 5, "2")
    check(np.array_equal(np.fromfile("xs_w.raw", np.uint8).reshape(5, 20), xs[1, 3:8, 7:27]),
          "window of band 2")

    tm = rng.integers(0, 65536, (7, 12, 30), dtype=np.uint16)
    scene(os.path.join(work, "tm"), "LANDSAT-5 TM BSQ", 16, "BSQ", tm)
    image = os.path.join(work, "tm", "imgy_04.dat")
    probe("header", image, "tm.kss")
    fields, bands = header_fields("tm.kss")
    check(len(bands) == 7 and fields.get("CellType") == "Unsigned16BitInteger" and
          fields.get("ByteOrder") == "MSBFirst", "tm header: %s %s" % (fields, bands))
    got = translator_reading(image, "tm.raw", np.uint16, 7, 12, 30)
    check(np.array_equal(got, tm), "16-bit band-sequential scene in the machine's order")

    # Not claimed: another agency, and a volume directory that points at no imagery.
    scene(os.path.join(work, "esa"), "SPOTX BIL", 8, "BIL", xs, agency="ESA")
    out = probe("header", os.path.join(work, "esa", "imgy_01.dat"), "esa.kss", ok=False)
    check("RESTEC/NASDA CEOS" not in out, "an ESA scene is claimed: %s" % out)
    scene(os.path.join(work, "noim"), "SPOTX BIL", 8, "BIL", xs, image_pointer=False)
    out = probe("header", os.path.join(work, "noim", "lead_01.dat"), "noim.kss", ok=False)
    check("RESTEC/NASDA CEOS" not in out, "a scene without imagery pointer is claimed: %s" % out)
    # An image file cut short is refused rather than read past its end.
    cut = os.path.join(work, "cut")
    scene(cut, "SPOTX BIL", 8, "BIL", xs)
    with open(os.path.join(cut, "imgy_01.dat"), "r+b") as f:
        f.truncate(FIRST + 10 * 100)
    out = probe("header", os.path.join(cut, "lead_01.dat"), "cut.kss", ok=False)
    check("RESTEC/NASDA CEOS" not in out, "a cut scene is claimed: %s" % out)
    finish()


main()
