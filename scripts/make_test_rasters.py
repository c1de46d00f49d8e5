#!/usr/bin/env python3
"""Writes the test rasters of raster access into a directory.

Each raster is a data file with its dataset header (<name>.kss) and, where GDAL can read the layout,
an ENVI header (<name>.hdr) over the same bytes, so that GDAL's reading of the twin judges ours:

  ks_<type>_<order>   the system's own band-interleaved-by-line files, every cell type in both byte
                      orders, after a header of HEADER_OFFSET bytes that are not raster data
  aimage_<type>_<order>, geoscan_<type>_<order>   the older layouts with fixed headers
  ifut_u8, ifut_u16   the layout whose 32-bit words hold their bytes in another order (no twin:
                      the tests check it cell by cell)

Cell values follow one formula of band, line and cell (value() below), which the tests repeat.

Usage: make_test_rasters.py <directory>
"""

import os
import struct
import sys

LINES, CELLS, BANDS = 23, 37, 3
HEADER_OFFSET = 64

# name in headers, struct code, ENVI data type (signed bytes are read by GDAL as bytes)
TYPES = {
    "u8": ("Unsigned8BitInteger", "B", 1),
    "u16": ("Unsigned16BitInteger", "H", 12),
    "u32": ("Unsigned32BitInteger", "I", 13),
    "s8": ("Signed8BitInteger", "b", 1),
    "s16": ("Signed16BitInteger", "h", 2),
    "s32": ("Signed32BitInteger", "i", 3),
    "f32": ("IEEE4ByteReal", "f", 4),
    "f64": ("IEEE8ByteReal", "d", 5),
}
ORDERS = {"msb": (">", "MSBFirst", 1), "lsb": ("<", "LSBFirst", 0)}


def value(code, band, line, cell):
    """The cell value: spread over the type's range, negative for signed types, fractional for
    reals."""
    n = band * 7919 + line * 131 + cell * 17
    if code == "u8":
        return n % 256
    if code == "s8":
        return n % 256 - 128
    if code == "u16":
        return (n * 37) % 65536
    if code == "s16":
        return (n * 37) % 65536 - 32768
    if code == "u32":
        return (n * 2654435761) % 4294967296
    if code == "s32":
        return (n * 2654435761) % 4294967296 - 2147483648
    return (n - 5000) * 0.375


def pack(code, order, values):
    return struct.pack(ORDERS[order][0] + TYPES[code][1] * len(values), *values)


def band_line(code, order, band, line):
    return pack(code, order, [value(code, band, line, c) for c in range(CELLS)])


def write_kss(path, data_type, code, order, offset):
    with open(path + ".kss", "w") as f:
        f.write(
            "DatasetHeader Begin\n"
            '\tVersion\t= "7.1"\n'
            f"\tDataSetType\t= {data_type}\n"
            "\tDataType\t= Raster\n"
            f"\tByteOrder\t= {ORDERS[order][1]}\n"
            f"\tHeaderOffset\t= {offset}\n"
            "\tCoordinateSpace Begin\n"
            '\t\tDatum\t= "RAW"\n'
            '\t\tProjection\t= "RAW"\n'
            "\t\tCoordinateType\t= RAW\n"
            "\tCoordinateSpace End\n"
            "\tRasterInfo Begin\n"
            f"\t\tCellType\t= {TYPES[code][0]}\n"
            f"\t\tNrOfLines\t= {LINES}\n"
            f"\t\tNrOfCellsPerLine\t= {CELLS}\n"
            f"\t\tNrOfBands\t= {BANDS}\n"
            "\tRasterInfo End\n"
            "DatasetHeader End\n")


def write_envi(path, code, order, offset, interleave):
    with open(path + ".hdr", "w") as f:
        f.write("ENVI\n"
                f"samples = {CELLS}\nlines = {LINES}\nbands = {BANDS}\n"
                f"header offset = {offset}\nfile type = ENVI Standard\n"
                f"data type = {TYPES[code][2]}\ninterleave = {interleave}\n"
                f"byte order = {ORDERS[order][2]}\n")


def bil(code, order):
    return b"".join(band_line(code, order, b, l) for l in range(LINES) for b in range(BANDS))


def bip(code, order):
    return b"".join(
        pack(code, order, [value(code, b, l, c)])
        for l in range(LINES) for c in range(CELLS) for b in range(BANDS))


def make(directory):
    os.makedirs(directory, exist_ok=True)
    prefix = bytes((0xA5 ^ i) & 0xFF for i in range(256))
    for code in TYPES:
        for order in ORDERS:
            path = os.path.join(directory, f"ks_{code}_{order}")
            with open(path, "wb") as f:
                f.write(prefix[:HEADER_OFFSET] + bil(code, order))
            write_kss(path, "KSStorage", code, order, HEADER_OFFSET)
            write_envi(path, code, order, HEADER_OFFSET, "bil")
    for code in ("u8", "s16"):
        for order in ORDERS:
            path = os.path.join(directory, f"aimage_{code}_{order}")
            with open(path, "wb") as f:
                f.write(prefix[:52] + bip(code, order))
            write_kss(path, "AImage", code, order, 0)
            write_envi(path, code, order, 52, "bip")
            path = os.path.join(directory, f"geoscan_{code}_{order}")
            with open(path, "wb") as f:
                f.write(prefix + bil(code, order))
            write_kss(path, "GeoScanMk2", code, order, 0)
            write_envi(path, code, order, 256, "bil")
    write_ifut(directory)


def write_ifut(directory):
    """IFUT: band lines padded to at least 512 bytes (a multiple of 4), one padded line record per
    band plus one of header, and each 32-bit word holding its cells in another order: the four
    bytes reversed for 1-byte cells, the two 16-bit halves exchanged for 2-byte cells."""
    global CELLS
    saved, CELLS = CELLS, 100
    try:
        for code, size in (("u8", 1), ("u16", 2)):
            band_bytes = max(CELLS * size, 512)
            band_bytes = (band_bytes + 3) & ~3
            out = bytearray(b"\x5a" * (BANDS + 1) * band_bytes)
            for l in range(LINES):
                for b in range(BANDS):
                    line = bytearray(band_line(code, "lsb", b, l))
                    line += b"\0" * (band_bytes - len(line))
                    for w in range(0, band_bytes, 4):
                        word = line[w:w + 4]
                        if size == 1:
                            line[w:w + 4] = word[::-1]
                        else:
                            line[w:w + 4] = word[2:4] + word[0:2]
                    out += line
            path = os.path.join(directory, f"ifut_{code}")
            with open(path, "wb") as f:
                f.write(out)
            write_kss(path, "IFUT", code, "lsb", 0)
    finally:
        CELLS = saved


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    make(sys.argv[1])
