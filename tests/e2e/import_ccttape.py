"""imp_ccttape on an LGSOWG CCT set written here from the record layout: a Landsat TM scene of
three bands, 120 lines of 80 cells, band interleaved by line, in UTM zone 33 north, as a disk
copy (a volume directory, leader, image and trailer file) and as a tape image. GDAL's CEOS driver
reads the same image file."""
import os
import shutil
import struct

import numpy as np
from osgeo import gdal

from import_support import check, converse, dataset, finish, header_text, header_value, \
    no_outputs, run, tape_installation, tool, workdir, write_tape_image

gdal.UseExceptions()

BANDS, LINES, CELLS, PIXEL = 3, 120, 80, 30.0
CORNER = (500000.0, 5000000.0)
PREFIX, SUFFIX = 32, 8
LINE_LENGTH = PREFIX + CELLS + SUFFIX
DESCRIPTOR_LENGTH = 720


def put(record, offset, text):
    record[offset:offset + len(text)] = text.encode()


def record(code, length, sequence=1, fields=()):
    r = bytearray(b" " * length)
    r[0:12] = struct.pack(">I", sequence) + bytes(code) + struct.pack(">I", length)
    for offset, text in fields:
        put(r, offset, text)
    return bytes(r)


VOLUME = [0o300, 0o300, 0o022, 0o022]
POINTER = [0o333, 0o300, 0o022, 0o022]
TEXT = [0o022, 0o077, 0o022, 0o022]
DESCRIPTOR = [0o077, 0o300, 0o022, 0o022]
SCENE = [0o022, 0o022, 0o022, 0o022]
MAP = [0o044, 0o044, 0o022, 0o022]
LINE = [0o355, 0o355, 0o022, 0o044]
NULL_VOLUME = [0o300, 0o300, 0o077, 0o022]


def pointer(kind, records, first, longest, layout="BIL", band="", on_volume=1):
    return record(POINTER, 360, fields=[
        (20, layout), (35, band), (36, kind + " FILE"), (64, kind), (100, "%8d" % records),
        (108, "%8d" % first), (116, "%8d" % longest), (140, " 1 1"),
        (144, "%8d%8d" % (on_volume, records))])


def volume_directory(reel=1, pointers=None, texts=None, reels=1, agency="EOSAT"):
    pointers = pointers or [pointer("LEAD", 3, DESCRIPTOR_LENGTH, 4000),
                            pointer("IMGY", 1 + LINES * BANDS, DESCRIPTOR_LENGTH,
                                    DESCRIPTOR_LENGTH),
                            pointer("TRAI", 1, DESCRIPTOR_LENGTH, DESCRIPTOR_LENGTH)]
    texts = texts or [record(TEXT, 360, fields=[(16, "PRODUCT: LANDSAT TM BIL")])]
    return [record(VOLUME, 360, fields=[
                (16, "CCB-CCT-0002"), (76, "LANDSAT-5 TM"), (96, "%2d%2d" % (reels, reel)),
                (112, "19980815"), (128, "USA"), (140, agency), (148, "NLAPS"),
                (160, "%4d%4d" % (len(pointers), 1 + len(pointers) + len(texts)))])] + \
        pointers + texts


def leader(bands=BANDS, lines=LINES, cells=CELLS, bits=8, projection="WGS84 33", band=""):
    centre_pixel, centre_line = cells / 2 + 0.5, lines / 2 + 0.5
    easting = CORNER[0] + (centre_pixel - 0.5) * PIXEL
    northing = CORNER[1] - (centre_line - 0.5) * PIXEL
    return [record(DESCRIPTOR, DESCRIPTOR_LENGTH, fields=[(48, "LANDSAT TM"), (63, band)]),
            record(SCENE, 4000, 2, [
                (116, "    19980715103000"), (244, "%16.1f%16.1f" % (centre_line, centre_pixel)),
                (1412, "%16d%16d%16d" % (bands, cells, lines)), (1492, "%16d" % bits)]),
            record(MAP, 4000, 3, [
                (44, "%16.3f%16.3f" % (PIXEL, PIXEL)), (92, projection.ljust(16)),
                (140, "%16.3f%16.3f" % (northing, easting))])]


def image(cube):
    """The image file: GDAL's CEOS driver reads its descriptor's sizes, prefix and suffix."""
    head = bytearray(record(DESCRIPTOR, DESCRIPTOR_LENGTH))
    put(head, 180, "%6d" % LINES)
    put(head, 186, "%6d" % LINE_LENGTH)
    put(head, 216, "%4d" % 8)
    put(head, 232, "%4d%8d" % (BANDS, LINES))
    put(head, 248, "%8d" % CELLS)
    put(head, 44, "%4d" % 2)  # the imagery is the set's second file
    put(head, 268, "BIL ")
    put(head, 276, "%4d" % (PREFIX - 12))
    put(head, 288, "%4d" % SUFFIX)
    records = [bytes(head)]
    for l in range(LINES):
        for b in range(BANDS):
            r = bytearray(record(LINE, LINE_LENGTH, 2 + l * BANDS + b))
            r[PREFIX:PREFIX + CELLS] = cube[b, l].tobytes()
            records.append(bytes(r))
    return records


def trailer():
    return [record(DESCRIPTOR, DESCRIPTOR_LENGTH, fields=[(48, "TRAILER")])]


def disk_copy(directory, cube, reel=1, projection="WGS84 33", texts=None):
    os.makedirs(directory)
    for name, records in [("vol01.dat", volume_directory(reel, texts=texts)),
                          ("lea01.dat", leader(projection=projection)),
                          ("img01.dat", image(cube)), ("tra01.dat", trailer())]:
        with open(os.path.join(directory, name), "wb") as f:
            f.write(b"".join(records))


def tape(cube, cut=None):
    lines = image(cube)
    if cut is not None:
        lines = lines[:1 + cut * BANDS]
    return (volume_directory() + [None] + leader() + [None] + lines + [None] + trailer() +
            [None, record(NULL_VOLUME, 360), None, None])


def bsq_tape(cube):
    """A 16-bit band-sequential tape: per band a leader, an image and a trailer file."""
    bands, lines, cells = cube.shape
    length = PREFIX + 2 * cells
    pointers = []
    for b in range(1, bands + 1):
        pointers += [pointer("LEAD", 3, DESCRIPTOR_LENGTH, 4000, "BSQ", str(b)),
                     pointer("IMGY", 1 + lines, DESCRIPTOR_LENGTH, DESCRIPTOR_LENGTH, "BSQ",
                             str(b)),
                     pointer("TRAI", 1, DESCRIPTOR_LENGTH, DESCRIPTOR_LENGTH, "BSQ", str(b))]
    records = volume_directory(pointers=pointers) + [None]
    for b in range(bands):
        records += leader(bands, lines, cells, 16, band=str(b + 1)) + [None]
        records.append(record(DESCRIPTOR, DESCRIPTOR_LENGTH, fields=[(276, "%4d" % (PREFIX - 12))]))
        for l in range(lines):
            r = bytearray(record(LINE, length, 2 + l))
            r[PREFIX:] = cube[b, l].astype(">u2").tobytes()
            records.append(bytes(r))
        records += [None, record(DESCRIPTOR, DESCRIPTOR_LENGTH, fields=[(63, str(b + 1))]), None]
    return records + [record(NULL_VOLUME, 360), None, None]


def vez1_copy(directory, cube, zone):
    """A VEZ-1 set on disk, as an ESA station writes it: one 16-bit band, band sequential, its
    map projection record naming a UTM zone in two characters."""
    _, lines, cells = cube.shape
    length = PREFIX + 2 * cells
    centre_pixel, centre_line = cells / 2 + 0.5, lines / 2 + 0.5
    easting = CORNER[0] + (centre_pixel - 0.5) * PIXEL
    northing = CORNER[1] - (centre_line - 0.5) * PIXEL
    pointers = [pointer("LEAD", 3, DESCRIPTOR_LENGTH, 4000, "BSQ", "1"),
                pointer("IMGY", 1 + lines, DESCRIPTOR_LENGTH, length, "BSQ", "1"),
                pointer("TRAI", 1, DESCRIPTOR_LENGTH, DESCRIPTOR_LENGTH, "BSQ", "1")]
    lead = [record(DESCRIPTOR, DESCRIPTOR_LENGTH, fields=[(48, "VEZ1 SCENE"), (63, "1")]),
            record(SCENE, 4000, 2, [
                (116, "    19980715103000"), (244, "%16.1f%16.1f" % (centre_line, centre_pixel)),
                (1412, "%16d%16d%16d" % (1, cells, lines)), (1492, "%16d" % 16)]),
            record(MAP, 4000, 3, [
                (92, "%16.3f%16.3f" % (PIXEL, PIXEL)), (236, "WORLD GEODETIC SYSTEM 1984"),
                (332, "%16d" % cells), (428, "UNIVERSAL TRANSVERSE MERCATOR"), (494, zone),
                (944, "%16.3f%16.3f" % (northing, easting))])]
    head = bytearray(record(DESCRIPTOR, DESCRIPTOR_LENGTH))
    put(head, 180, "%6d%6d" % (lines, length))
    put(head, 232, "%4d%8d" % (1, lines))
    put(head, 248, "%8d" % cells)
    put(head, 276, "%4d" % (PREFIX - 12))
    images = [bytes(head)]
    for l in range(lines):
        r = bytearray(record(LINE, length, 2 + l))
        r[PREFIX:] = cube[0, l].astype(">u2").tobytes()
        images.append(bytes(r))
    os.makedirs(directory)
    for name, records in [("vol01.dat", volume_directory(pointers=pointers, agency="ESA")),
                          ("lea01.dat", lead), ("img01.dat", images),
                          ("tra01.dat", trailer())]:
        with open(os.path.join(directory, name), "wb") as f:
            f.write(b"".join(records))


def corner(text):
    """The upper-left corner of a header's grid."""
    cell = float(header_value(text, "CellSizeX") or header_value(text, "Xdimension") or PIXEL)
    return (float(header_value(text, "Eastings")) -
            float(header_value(text, "RegistrationCellX")) * cell,
            float(header_value(text, "Northings")) +
            float(header_value(text, "RegistrationCellY")) * cell)


def main():
    work = workdir()
    cube = np.random.default_rng(21).integers(0, 256, (BANDS, LINES, CELLS), dtype=np.uint8)
    disk = os.path.join(work, "disk")
    disk_copy(disk, cube)
    img = os.path.join(disk, "img01.dat")
    tool("gdal_translate", "-q", "-of", "ENVI", "-co", "INTERLEAVE=BIL", img,
         os.path.join(work, "gdal.bil"))
    gdal_cube = gdal.Open(img).ReadAsArray()
    check(np.array_equal(gdal_cube, cube), "GDAL's CEOS driver reads the image written")

    status, out, err = run("imp_ccttape", [disk, "cct.kss"], work)
    check(status == 0 and "Import Completed" in out,
          "disk copy: status %d: %s %s" % (status, out, err))
    with open(os.path.join(work, "gdal.bil"), "rb") as f:
        gdal_bil = f.read()
    with open(os.path.join(work, "cct"), "rb") as f:
        check(f.read() == gdal_bil, "the disk copy's import differs from GDAL's reading")
    text = header_text(os.path.join(work, "cct.kss"))
    check(header_value(text, "Projection") == "NUTM33" and header_value(text, "Datum") == "WGS84",
          "space: %s" % text)
    check(np.allclose(corner(text), CORNER), "corner %s: %s" % (corner(text), text))

    # A window: lines 21 to 40, cells 11 to 60.
    status, out, err = run("imp_ccttape", ["-l", "21-40", "-c", "11-60", disk, "win.kss"], work)
    check(status == 0, "window: status %d: %s %s" % (status, out, err))
    tool("gdal_translate", "-q", "-of", "ENVI", "-co", "INTERLEAVE=BIL", "-srcwin", 10, 20, 50,
         20, img, os.path.join(work, "gdal_win.bil"))
    with open(os.path.join(work, "gdal_win.bil"), "rb") as f, \
            open(os.path.join(work, "win"), "rb") as g:
        check(f.read() == g.read(), "the window differs from gdal_translate -srcwin")
    text = header_text(os.path.join(work, "win.kss"))
    check(np.allclose(corner(text), (CORNER[0] + 10 * PIXEL, CORNER[1] - 20 * PIXEL)),
          "window corner %s" % (corner(text),))

    status, out, err = run("imp_ccttape", ["-t", disk, "toc.kss"], work)
    check(status == 0 and "-------Import CCT: Table of Contents--------" in out and
          "File format   : CCT LGSOWG, BIL format" in out and
          "Creation Date : 15 Aug 1998" in out and no_outputs(work, "toc"),
          "table of contents: status %d: %s %s" % (status, out, err))

    # The same set on a tape image; then a tape cut after line 50.
    env = tape_installation(work, {"/dev/nst0": tape(cube)})
    status, out, err = run("imp_ccttape", ["/dev/nst0", "tape.kss"], work, env=env)
    check(status == 0, "tape: status %d: %s %s" % (status, out, err))
    check(np.array_equal(dataset(os.path.join(work, "tape"), np.uint8, LINES, CELLS, BANDS),
                         gdal_cube), "the tape's import equals GDAL's reading")
    question = "The tape header says we have 120 records but we have reached the end-of-tape " \
        "at 51 records"
    for answer in ["Y", "N"]:
        cut = os.path.join(work, "cut_" + answer)
        os.makedirs(cut)
        env = tape_installation(cut, {"/dev/nst0": tape(cube, cut=50)})
        status, out, err = run("imp_ccttape", ["/dev/nst0", "short.kss"], cut, env=env,
                               stdin=answer + "\n")
        check(question in out + err, "cut tape (%s): no question: %s %s" % (answer, out, err))
        if answer == "Y":
            check(status == 0 and header_value(header_text(os.path.join(cut, "short.kss")),
                                               "NrOfLines") == "50" and
                  np.array_equal(dataset(os.path.join(cut, "short"), np.uint8, 50, CELLS, BANDS),
                                 cube[:, :50]), "cut tape kept: status %d: %s" % (status, err))
        else:
            check(status == 1 and no_outputs(cut, "short"),
                  "cut tape refused: status %d: %s" % (status, err))

    # A 16-bit band-sequential tape: values big-endian on tape, in the machine's order in the
    # output; bands 2 and 3 only, and bands 1 and 2 (the third then ends the copy).
    wide = np.random.default_rng(22).integers(0, 65536, (3, 20, 30), dtype=np.uint16)
    bsq = os.path.join(work, "bsq")
    os.makedirs(bsq)
    env = tape_installation(bsq, {"/dev/nst0": bsq_tape(wide)})
    status, out, err = run("imp_ccttape", ["/dev/nst0", "all.kss"], bsq, env=env)
    check(status == 0 and header_value(header_text(os.path.join(bsq, "all.kss")), "CellType") ==
          "Unsigned16BitInteger" and np.array_equal(
              dataset(os.path.join(bsq, "all"), np.uint16, 20, 30, 3), wide),
          "band-sequential tape: status %d: %s %s" % (status, out, err))
    for bands, name in [("2,3", "b23"), ("1,2", "b12")]:
        wanted = [int(b) - 1 for b in bands.split(",")]
        status, out, err = run("imp_ccttape", ["-b", bands, "-l", "3-12", "-c", "5-24",
                                               "/dev/nst0", name + ".kss"], bsq, env=env)
        check(status == 0 and np.array_equal(
            dataset(os.path.join(bsq, name), np.uint16, 10, 20, 2), wide[wanted, 2:12, 4:24]),
            "band-sequential -b %s: status %d: %s %s" % (bands, status, out, err))
    check("Current band 3 is beyond requested maximum 2" in err, "no end of bands: %s" % err)

    # Datum and projection of the map projection record's text: AMG gives AGD66.
    amg = os.path.join(work, "amg")
    disk_copy(amg, cube, projection="AMG   55")
    status, out, err = run("imp_ccttape", [amg, "amg_out.kss"], work)
    text = header_text(os.path.join(work, "amg_out.kss"))
    check(status == 0 and header_value(text, "Datum") == "AGD66" and
          header_value(text, "Projection") == "NUTM55", "AMG: %s %s" % (text, err))

    # A VEZ-1 set in UTM: a zone of one digit is named as the installation names it (NUTM5).
    vez = np.random.default_rng(23).integers(0, 65536, (1, 20, 30), dtype=np.uint16)
    for zone, projection in [("05", "NUTM5"), ("32", "NUTM32")]:
        directory = os.path.join(work, "vez_set" + zone)
        vez1_copy(directory, vez, zone)
        status, out, err = run("imp_ccttape", [directory, "vez%s.kss" % zone], work)
        text = header_text(os.path.join(work, "vez%s.kss" % zone))
        check(status == 0 and "CCT_VEZ1" in out and header_value(text, "Datum") == "WGS84" and
              header_value(text, "Projection") == projection and
              np.allclose(corner(text), CORNER) and np.array_equal(dataset(os.path.join(work, "vez" + zone), np.uint16, 20, 30), vez),
              "VEZ-1 in zone %s: status %d: %s %s %s" % (zone, status, text, out, err))

    # A quadrant product: its number goes into the output's name.
    quad = os.path.join(work, "quad")
    disk_copy(quad, cube, texts=[record(TEXT, 360, fields=[(117, "QUAD      3")])])
    status, out, err = run("imp_ccttape", ["-c", "1-80", quad, "scene.kss"], work)
    check(status == 0 and os.path.exists(os.path.join(work, "scene3.kss")) and
          no_outputs(work, "scene"), "quadrant 3: status %d: %s %s" % (status, out, err))

    # Two reels: the second holds lines 61 to 120 behind its own volume directory and image file
    # descriptor; the image is replaced before the question for it is answered.
    def reel(number):
        first = 1 + 60 * BANDS * (number - 1)
        directory = volume_directory(number, [
            pointer("LEAD", 3, DESCRIPTOR_LENGTH, 4000),
            pointer("IMGY", 1 + LINES * BANDS, DESCRIPTOR_LENGTH, DESCRIPTOR_LENGTH,
                    on_volume=first),
            pointer("TRAI", 1, DESCRIPTOR_LENGTH, DESCRIPTOR_LENGTH)], reels=2)
        lines = image(cube)
        lines = [lines[0]] + lines[first:first + 60 * BANDS]
        if number == 1:
            return directory + [None] + leader() + [None] + lines + [None, None]
        return directory + [None] + lines + [None] + trailer() + [None, None]

    reels = os.path.join(work, "reels")
    os.makedirs(reels)
    env = tape_installation(reels, {"/dev/nst0": reel(1)})
    tape_image = os.path.join(reels, "nst0.ktape")
    status, out, err = converse(
        "imp_ccttape", ["/dev/nst0", "two.kss"], reels,
        [("Please make the mag-tape unit on-line with the new volume.", "Y\n",
          lambda: write_tape_image(tape_image, reel(2)))], env=env)
    check("Reel 1 is currently online.  Please put reel 2 online instead." in out and
          status == 0 and np.array_equal(
              dataset(os.path.join(reels, "two"), np.uint8, LINES, CELLS, BANDS), cube),
          "two reels: status %d: %s %s" % (status, out, err))

    # A set whose volume descriptor says reel 2.
    second = os.path.join(work, "reel2")
    disk_copy(second, cube, reel=2)
    status, out, err = run("imp_ccttape", [second, "r2.kss"], work)
    check(status == 1 and "Sorry, you must start with reel #1." in err and no_outputs(work, "r2"),
          "reel 2: status %d: %s %s" % (status, out, err))
    # A directory without a volume directory file.
    missing = os.path.join(work, "missing")
    shutil.copytree(disk, missing)
    os.remove(os.path.join(missing, "vol01.dat"))
    status, out, err = run("imp_ccttape", [missing, "m.kss"], work)
    check(status == 1 and "Could not determine one or more" in out + err and
          no_outputs(work, "m"), "no volume directory: status %d: %s %s" % (status, out, err))
    finish()


main()
