"""imp_bmp, imp_pbmplus, imp_netpbm and imp_translator against GDAL's and netpbm's readings of the
same files: bitmaps of GDAL's and of our own making (run-length encoded, V5 and top-down),
portable anymaps of 8 and 16 bits, a TIFF through its converter, and files of the test raster
translator."""
import os
import struct
import subprocess

import numpy as np

from import_support import (check, finish, gdal, header_text, header_value, no_outputs,
                            random_bytes, read, refuses_malformed, run, sample, tool, workdir)


def gdal_bil(work, source, out, *extra):
    tool("gdal_translate", "-q", "-of", "ENVI", "-co", "INTERLEAVE=BIL", *extra, source,
         os.path.join(work, out))
    return read(os.path.join(work, out))


def bmp_file(path, width, height, bits, pixels, palette=(), compression=0, info_size=40,
             top_down=False):
    """A bitmap: pixels are the stored bytes of the rows, in file order."""
    info = struct.pack("<IiiHHIIiiII", info_size, width, -height if top_down else height, 1,
                       bits, compression, len(pixels), 2835, 2835, len(palette), 0)
    info += b"\0" * (info_size - len(info))
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    offset = 14 + len(info) + len(table)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset))
        f.write(info + table + pixels)


def rle8_rows(rows):
    """Run-length encoded rows: runs of equal values as pairs, other stretches absolute."""
    out = bytearray()
    for row in rows:
        i = 0
        while i < len(row):
            j = i
            while j < len(row) and j - i < 255 and row[j] == row[i]:
                j += 1
            if j - i >= 3 or len(row) - i < 3:
                out += bytes([j - i, row[i]])
                i = j
                continue
            j = i
            while j < len(row) and j - i < 255 and not (j + 2 < len(row) and
                                                        row[j] == row[j + 1] == row[j + 2]):
                j += 1
            if j - i < 3:
                j = min(len(row), i + 3)
            out += bytes([0, j - i]) + bytes(row[i:j]) + (b"\0" if (j - i) % 2 else b"")
            i = j
        out += b"\0\0"
    return bytes(out[:-2]) + b"\0\1"


def packed_rows(rows, bits):
    """Rows of palette indexes of 1 or 4 bits, the first pixel in the high bits, each row padded
    to 4 bytes."""
    out = b""
    for row in rows:
        if bits == 1:
            packed = np.packbits(row).tobytes()
        else:
            even = np.append(row, 0) if len(row) % 2 else row
            packed = (even[0::2] << 4 | even[1::2]).astype(np.uint8).tobytes()
        out += packed + b"\0" * (-len(packed) % 4)
    return out


def rle4_rows(rows):
    """RLE4 rows: an absolute run of the first 6 pixels, then runs of alternating pairs."""
    out = bytearray()
    for row in rows:
        row = [int(v) for v in row]
        out += bytes([0, 6]) + bytes(row[k] << 4 | row[k + 1] for k in range(0, 6, 2)) + b"\0"
        i = 6
        while i < len(row):
            if i + 1 == len(row):
                out += bytes([1, row[i] << 4])
                break
            j = i + 2
            while j < len(row) and j - i < 254 and row[j] == row[j - 2]:
                j += 1
            out += bytes([j - i, row[i] << 4 | row[i + 1]])
            i = j
        out += b"\0\0"
    return bytes(out[:-2]) + b"\0\1"


def bitmaps(work, landsat):
    tool("gdal_translate", "-q", "-of", "BMP", "-b", 3, "-b", 2, "-b", 1, landsat,
         os.path.join(work, "rgb.bmp"))
    reference = gdal_bil(work, os.path.join(work, "rgb.bmp"), "rgb.ref")
    status, _, err = run("imp_bmp", ["rgb.bmp", "rgb.kss"], work)
    check(status == 0 and read(os.path.join(work, "rgb")) == reference,
          "24-bit bitmap equals GDAL's reading: %s" % err)
    text = header_text(os.path.join(work, "rgb.kss"))
    check(header_value(text, "ByteOrder") == "MSBFirst" and '"Red"' in text and '"Blue"' in text,
          "bitmap header names its colours")
    window = gdal_bil(work, os.path.join(work, "rgb.bmp"), "rgbw.ref", "-srcwin", 4, 10, 26, 10,
                      "-b", 1, "-b", 3)
    status, _, err = run("imp_bmp", ["-l", "11-20", "-c", "5-30", "-b", "3,1", "rgb.bmp",
                                     "rgbw.kss"], work)
    check(status == 0 and read(os.path.join(work, "rgbw")) == window,
          "bitmap window equals gdal_translate -srcwin: %s" % err)

    # A run-length encoded palette image, judged through GDAL's expansion of its palette.
    rng = np.random.default_rng(7)
    width, height = 37, 23
    image = rng.integers(0, 6, size=(height, width), dtype=np.uint8)
    image[:, 10:30] = np.arange(height, dtype=np.uint8)[:, None] % 6  # long runs
    palette = [(40 * i, 255 - 30 * i, (70 * i) % 256) for i in range(6)]
    bmp_file(os.path.join(work, "rle8.bmp"), width, height, 8,
             rle8_rows([list(r) for r in image[::-1]]), palette, compression=1)
    reference = gdal_bil(work, os.path.join(work, "rle8.bmp"), "rle8.ref", "-expand", "rgb")
    status, out, err = run("imp_bmp", ["rle8.bmp", "rle8.kss"], work)
    check(status == 0 and read(os.path.join(work, "rle8")) == reference,
          "RLE8 bitmap equals GDAL's -expand rgb: %s %s" % (out, err))
    window = gdal_bil(work, os.path.join(work, "rle8.ref"), "rle8w.ref", "-srcwin", 3, 5, 20, 9,
                      "-b", 2)
    status, _, err = run("imp_bmp", ["-l", "6-14", "-c", "4-23", "-b", "2", "rle8.bmp",
                                     "rle8w.kss"], work)
    check(status == 0 and read(os.path.join(work, "rle8w")) == window,
          "RLE8 window equals gdal_translate -srcwin: %s" % err)

    # A V5 info header (the palette after its 124 bytes), stored top row first.
    width, height = 19, 11
    image = rng.integers(0, 4, size=(height, width), dtype=np.uint8)
    stride = (width + 3) // 4 * 4
    rows = b"".join(bytes(r) + b"\0" * (stride - width) for r in image)
    palette = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (200, 100, 50)]
    bmp_file(os.path.join(work, "v5.bmp"), width, height, 8, rows, palette, info_size=124,
             top_down=True)
    ppm = subprocess.run(["bmptopnm", os.path.join(work, "v5.bmp")], capture_output=True,
                         check=True).stdout
    pixels = np.frombuffer(ppm[-width * height * 3:], dtype=np.uint8).reshape(height, width, 3)
    status, _, err = run("imp_bmp", ["v5.bmp", "v5.kss"], work)
    check(status == 0 and read(os.path.join(work, "v5")) ==
          pixels.transpose(0, 2, 1).tobytes(), "V5 top-down bitmap equals bmptopnm's: %s" % err)

    # 1- and 4-bit palette images, uncompressed (judged by GDAL) and RLE4 (by bmptopnm).
    for bits, width, height, compression in ((1, 36, 5, 0), (4, 13, 7, 0), (4, 29, 9, 2)):
        colours = 1 << bits
        image = rng.integers(0, colours, size=(height, width), dtype=np.uint8)
        palette = [tuple(int(v) for v in rng.integers(0, 256, 3)) for _ in range(colours)]
        name = "b%d_%d.bmp" % (bits, compression)
        rows = image[::-1]
        pixels = rle4_rows(rows) if compression else packed_rows(rows, bits)
        bmp_file(os.path.join(work, name), width, height, bits, pixels, palette,
                 compression=compression)
        if compression:
            ppm = subprocess.run(["bmptopnm", os.path.join(work, name)], capture_output=True,
                                 check=True).stdout
            reference = np.frombuffer(ppm[-width * height * 3:], dtype=np.uint8).reshape(
                height, width, 3).transpose(0, 2, 1).tobytes()
        else:
            reference = gdal_bil(work, os.path.join(work, name), name + ".ref", "-expand", "rgb")
        stem = name[:-4]
        status, _, err = run("imp_bmp", [name, stem + ".kss"], work)
        check(status == 0 and read(os.path.join(work, stem)) == reference,
              "%d-bit bitmap (compression %d) equals its reference: %s" % (bits, compression, err))

    # 32 bits a pixel: refused, nothing left.
    bmp_file(os.path.join(work, "deep.bmp"), 4, 4, 32, b"\0" * 64)
    status, _, err = run("imp_bmp", ["deep.bmp", "deep.kss"], work)
    check(status == 1 and "ERROR: 32 bit bmp not supported." in err and
          no_outputs(work, "deep"), "32-bit bitmap refused: %d %s" % (status, err))


PPM_HEADER = """# Original file type:\tPortable Pixmap

DatasetHeader Begin
\tVersion\t\t= "3.0"
\tDatasetType\t= KSStorage
\tDataType\t= Raster
\tByteOrder\t= MSBFirst
\tHeaderOffset\t= 0
\tCoordinateSpace Begin
\t\tDatum\t\t= "RAW"
\t\tProjection\t= "RAW"
\t\tCoordinateType\t= RAW
\t\tRotation\t= 0:0:0.0
\tCoordinateSpace End
\tRasterInfo Begin
\t\tCellType\t= Unsigned8BitInteger
\t\tNrOfLines\t= 352
\t\tNrOfCellsPerLine= 349
\t\tNrOfBands\t= 3
\tBandId Begin
\t\tValue="Red"
\tBandId End
\tBandId Begin
\t\tValue="Green"
\tBandId End
\tBandId Begin
\t\tValue="Blue"
\tBandId End
\tRasterInfo End
DatasetHeader End
"""


def anymaps(work, landsat):
    tool("gdal_translate", "-q", "-of", "PNM", "-b", 1, "-b", 2, "-b", 3, landsat,
         os.path.join(work, "l7.ppm"))
    reference = gdal_bil(work, os.path.join(work, "l7.ppm"), "l7.ref")
    status, _, err = run("imp_pbmplus", ["l7.ppm", "l7.kss"], work)
    check(status == 0 and read(os.path.join(work, "l7")) == reference,
          "imp_pbmplus on GDAL's PPM equals GDAL's reading: %s" % err)
    check(header_text(os.path.join(work, "l7.kss")) == PPM_HEADER,
          "imp_pbmplus writes its header line for line")

    with open(os.path.join(work, "deep.pgm"), "wb") as f:
        ramp = subprocess.run(["pgmramp", "-lr", "64", "48"], capture_output=True,
                              check=True).stdout
        f.write(subprocess.run(["pamdepth", "65535"], input=ramp, capture_output=True,
                               check=True).stdout)
    samples = np.fromfile(gdal_bil_path(work, "deep.pgm"), dtype="<u2")
    status, _, err = run("imp_pbmplus", ["deep.pgm", "deep.kss"], work)
    check(status == 0 and read(os.path.join(work, "deep")) == samples.astype(">u2").tobytes(),
          "16-bit PGM: GDAL's samples, most significant byte first: %s" % err)
    text = header_text(os.path.join(work, "deep.kss"))
    check(text.startswith("# Original file type:\tPortable Graymap\n\n") and
          "\t\tCellType\t= Unsigned16BitInteger\n\t\tNrOfLines\t= 48\n"
          "\t\tNrOfCellsPerLine= 64\n\t\tNrOfBands\t= 1\n" in text and
          "BandId" not in text, "16-bit PGM header: %s" % text)

    # GDAL's PGMs of a UInt16 raster and of an 8-bit band, through imp_netpbm: every cell as GDAL
    # reads it, 16-bit cells only where the samples need them.
    wide = np.random.default_rng(5).integers(0, 65536, (37, 53), dtype=np.uint16)
    wide[0, :4] = (0, 255, 256, 65535)
    drv = gdal.GetDriverByName("GTiff")
    src = drv.Create(os.path.join(work, "wide.tif"), 53, 37, 1, gdal.GDT_UInt16)
    src.GetRasterBand(1).WriteArray(wide)
    src = None
    tool("gdal_translate", "-q", "-of", "PNM", os.path.join(work, "wide.tif"),
         os.path.join(work, "wide.pgm"))
    tool("gdal_translate", "-q", "-of", "PNM", "-b", 1, landsat, os.path.join(work, "band1.pgm"))
    for name, dtype, cell in (("wide", ">u2", "Unsigned16BitInteger"),
                              ("band1", "u1", "Unsigned8BitInteger")):
        expected = gdal.Open(os.path.join(work, name + ".pgm")).ReadAsArray()
        status, out, err = run("imp_netpbm", [name + ".pgm", name + "_in"], work)
        got = np.fromfile(os.path.join(work, name + "_in"), dtype=dtype) \
            if status == 0 else np.zeros(0)
        check(status == 0 and got.size == expected.size and
              np.array_equal(got.reshape(expected.shape), expected) and
              header_value(header_text(os.path.join(work, name + "_in.kss")), "CellType") ==
              cell, "imp_netpbm of GDAL's %s.pgm: %s cells as GDAL reads them: %s %s" %
              (name, cell, out, err))
    status, _, err = run("imp_pbmplus", ["deep.pgm", "deep.img"], work)
    check(status == 1 and "must end with .kss" in err, "imp_pbmplus refuses a name without .kss")

    # A portable anymap through the installation's own cat, never one planted on the PATH.
    planted = os.path.join(work, "planted")
    os.makedirs(planted, exist_ok=True)
    with open(os.path.join(planted, "cat"), "w") as f:
        f.write("#!/bin/sh\ntouch %s\nprintf 'P5 1 1 255\\n\\0'\n" %
                os.path.join(planted, "ran"))
    os.chmod(os.path.join(planted, "cat"), 0o755)
    status, out, err = run("imp_netpbm", ["l7.ppm", "viacat"], work,
                           env={"PATH": planted + ":" + os.environ.get("PATH", "")})
    check(status == 0 and read(os.path.join(work, "viacat")) == reference and
          not os.path.exists(os.path.join(planted, "ran")),
          "imp_netpbm of a .ppm starts the installation's cat, not the PATH's: %s %s" % (out, err))

    # Other formats through their converters.
    tool("gdal_translate", "-q", "-of", "GTiff", "-b", 1, "-b", 2, "-b", 3, landsat,
         os.path.join(work, "scan.tif"))
    status, out, err = run("imp_netpbm", ["scan.tif", "scan"], work)
    check(status == 0 and read(os.path.join(work, "scan")) == reference,
          "imp_netpbm on an RGB TIFF equals GDAL's reading: %s %s" % (out, err))
    for name in ("x.compress", "noextension"):
        with open(os.path.join(work, name), "wb") as f:
            f.write(b"P5 1 1 255\n\0")
        status, out, err = run("imp_netpbm", ["-v", name, "never"], work)
        check(status == 1 and "Starting" not in out and no_outputs(work, "never"),
              "imp_netpbm %s ends with 1 and starts nothing: %s %s" % (name, out, err))


def gdal_bil_path(work, source):
    out = os.path.join(work, source + ".ref")
    tool("gdal_translate", "-q", "-of", "ENVI", "-co", "INTERLEAVE=BIL",
         os.path.join(work, source), out)
    return out


def translator_files(work):
    # A "Test BIL" file of the test translator and its ENVI twin (the same bytes after 16).
    lines, cells, bands = 21, 17, 3
    data = (np.arange(lines * bands * cells, dtype="<i4") * 7919 % 65536).astype("<u2")
    head = b"KTST" + struct.pack("<IIHBB", cells, lines, bands, 3, ord("L"))
    for name in ("cube.tbil", "twin.raw"):
        with open(os.path.join(work, name), "wb") as f:
            f.write(head + data.tobytes())
    with open(os.path.join(work, "twin.hdr"), "w") as f:
        f.write("ENVI\nsamples = %d\nlines = %d\nbands = %d\nheader offset = 16\n"
                "file type = ENVI Standard\ndata type = 12\ninterleave = bil\nbyte order = 0\n"
                % (cells, lines, bands))
    reference = gdal_bil(work, os.path.join(work, "twin.raw"), "twin.ref")
    status, _, err = run("imp_translator", ["cube.tbil", "cube"], work)
    check(status == 0 and read(os.path.join(work, "cube")) == reference,
          "a Test BIL file imports as GDAL reads its twin: %s" % err)
    text = header_text(os.path.join(work, "cube.kss"))
    check(header_value(text, "ByteOrder") == "LSBFirst" and
          header_value(text, "NrOfBands") == "3", "translated header: %s" % text)
    status, out, _ = run("imp_translator", ["-t", "cube.tbil"], work)
    check(status == 0 and "Translator Library\t\t=\tksm_raster_test.so" in out and
          "Translator Description\t=\tTest BIL" in out and "Translator Version" in out and
          "Supported Extensions\t=\t.tbil;.tbl" in out, "-t lists the translator: %s" % out)
    # Files no translator claims: a text file, and an ENVI file's data and header (whose header
    # the ARC/INFO translator turns down for the column count it lacks).
    with open(os.path.join(work, "plain.txt"), "w") as f:
        f.write("no raster here\n")
    tool("gdal_translate", "-q", "-of", "ENVI", os.path.join(work, "l7.ppm"),
         os.path.join(work, "envi.dat"))
    for k, name in enumerate(("plain.txt", "envi.dat", "envi.hdr")):
        status, _, err = run("imp_translator", [name, "plain%d" % k], work)
        check(status == 1 and "Kestrum does not directly support files of this type" in err and
              "ARC/INFO" not in err and no_outputs(work, "plain%d" % k),
              "%s, claimed by no translator: %d %s" % (name, status, err))


def gdal_translator(work, landsat):
    """With the GDAL translator plug-in installed, the Landsat GeoTIFF imports as GDAL reads it."""
    plugin = os.path.join(os.environ["KESTRUM"], "raster_translators", "linux",
                          "ksm_raster_gdal.so")
    # The plug-in is part of the build: its absence is a failure.
    if not check(os.path.exists(plugin), "no GDAL translator plug-in at %s" % plugin):
        return
    os.symlink(landsat, os.path.join(work, "l7.tif"))
    reference = gdal_bil(work, landsat, "l7tif.ref")
    status, _, err = run("imp_translator", ["l7.tif", "l7tif"], work)
    check(status == 0 and read(os.path.join(work, "l7tif")) == reference,
          "L7_ETMs.tif through the GDAL translator equals GDAL's BIL: %s" % err)


def south_up(work):
    """The elevation sample with its rows reversed and a positive y step (GDAL's bindings): the
    import holds its rows north first, and each cell, placed by the header, holds what GDAL reads
    of the source at the same map coordinates, in the source's projection."""
    src = gdal.Open(sample("olinda_dem_utm25s.tif"))
    data = src.ReadAsArray()
    gt = list(src.GetGeoTransform())
    lines, cells = data.shape
    up_gt = [gt[0], gt[1], 0, gt[3] + gt[5] * lines, 0, -gt[5]]
    up = gdal.GetDriverByName("GTiff").Create(os.path.join(work, "south_up.tif"), cells, lines, 1,
                                              gdal.GDT_Float32)
    up.SetGeoTransform(up_gt)
    up.SetProjection(src.GetProjection())
    up.GetRasterBand(1).WriteArray(data[::-1])
    up = src = None
    status, out, err = run("imp_translator", ["south_up.tif", "north_up"], work)
    run("imp_translator", [sample("olinda_dem_utm25s.tif"), "as_stored"], work)
    text = header_text(os.path.join(work, "north_up.kss"))
    if not check(status == 0 and "run from south to north" in out and
                 header_value(text, "CellType") == "IEEE4ByteReal",
                 "imp_translator of a south-up GeoTIFF: %s %s %s" % (out, err, text)):
        return
    ours = np.fromfile(os.path.join(work, "north_up"), dtype="<f4").reshape(lines, cells)
    def number(key):
        return float(header_value(text, key) or 0)
    dx, dy = number("Xdimension"), number("Ydimension")
    x0 = number("Eastings") - number("RegistrationCellX") * dx
    y0 = number("Northings") + number("RegistrationCellY") * dy
    # Each cell's centre, found in the south-up file through its own geotransform.
    x = x0 + (np.arange(cells) + 0.5) * dx
    y = y0 - (np.arange(lines) + 0.5) * dy
    col = np.floor((x - up_gt[0]) / up_gt[1]).astype(int)
    row = np.floor((y - up_gt[3]) / up_gt[5]).astype(int)
    inside = (row[:, None] >= 0) & (row[:, None] < lines) & (col >= 0) & (col < cells)
    upfile = gdal.Open(os.path.join(work, "south_up.tif")).ReadAsArray()
    check(inside.all() and np.array_equal(ours, upfile[row[:, None], col[None, :]]),
          "south-up GeoTIFF: every cell where GDAL places it (corner %r %r, cell %r %r)" %
          (x0, y0, dx, dy))
    stored = header_text(os.path.join(work, "as_stored.kss"))
    check(all(header_value(text, k) == header_value(stored, k)
              for k in ("Datum", "Projection", "CoordinateType")) and
          header_value(text, "Projection") == "SUTM25",
          "south-up GeoTIFF: the source's projection: %s" % text)


def malformed(work):
    """Cut copies, random bytes and headers claiming more than 2^31 cells are refused."""
    huge_bmp = b"BM" + struct.pack("<IHHIIiiHHIIiiII", 54 + 30, 0, 0, 54, 40, 70000, 70000, 1,
                                   24, 0, 0, 2835, 2835, 0, 0) + bytes(30)
    huge_ppm = b"P6\n70000 70000\n255\n" + bytes(30)
    huge_tbil = b"KTST" + struct.pack("<IIHBB", 70000, 70000, 1, 3, ord("L")) + bytes(30)
    # A PAM header with a line the library does not know: its reader fails part way.
    bad_pam = b"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nBOGUS\nENDHDR\n\1\2"
    for program, good, huge, more in (("imp_bmp", "rgb.bmp", huge_bmp, []),
                                      ("imp_pbmplus", "l7.ppm", huge_ppm, [("pam", bad_pam)]),
                                      ("imp_translator", "cube.tbil", huge_tbil, [])):
        whole = read(os.path.join(work, good))
        # The translator claims its files by their extension.
        suffix = ".tbil" if program == "imp_translator" else ""
        refuses_malformed(work, program, [("truncated", whole[:len(whole) * 2 // 3]),
                                          ("random", random_bytes()), ("huge", huge)] + more,
                          suffix=suffix)


def main():
    landsat = sample("L7_ETMs.tif")
    work = workdir()
    bitmaps(work, landsat)
    anymaps(work, landsat)
    translator_files(work)
    malformed(work)
    gdal_translator(work, landsat)
    south_up(work)
    finish()


main()
