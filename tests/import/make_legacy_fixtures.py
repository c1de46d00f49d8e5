#!/usr/bin/env python3
"""Small files of the older formats that the import programs read, written byte by byte from
the formats' published record layouts (never by the programs that read them):

    make_legacy_fixtures.py DIRECTORY

writes one file of each kind into DIRECTORY; the tests import the functions instead.
"""
import math
import os
import struct
import sys

import numpy as np


# ----------------------------------------------------------------------------- text vectors

def ground_truth():
    """Plane points: three with classes, one without (no object), one long line."""
    return (b"100 200 forest\n"
            b"100 200\n"
            b"0 0 water\n"
            b"10 5 urban area\n"
            b"4 9 " + b"x" * 1500 + b"\n")


def ground_truth_geographic():
    return b"150:30:00 35:15:00 water\n-33:30:00 10:90 bush\n151 -34 sand\n"


def contour_record(x, y, label, code=None):
    """A fixed-column contour record: x, y and the label in 12 columns each, a 3-column code."""
    text = "%12s%12s%12s" % (x, y, label)
    if code is not None:
        text += "%3d" % code
    return (text + "\n").encode()


def contour_lines():
    """Labels 100.0, 100 and 100.00 share a line that returns to its start (a polygon when the
    label 200 starts the next line); 200 and 201 are single lines; codes 1, 2, 4 make a closed
    line; a text line and a short numeric line are skipped."""
    return (contour_record("1.5", "1", "100.0") + contour_record("2", "2.25", "100") +
            contour_record("3", "1", "100.00") + contour_record("1.5", "1", "100.0") +
            contour_record("5", "5", "200") + contour_record("6", "6", "200") +
            b"contour export\n" + b"1 2 3\n" + b"   \t \n" +
            contour_record("7", "7", "201") + contour_record("8", "8", "201") +
            contour_record("10", "10", "300", 1) + contour_record("11", "10", "999", 2) +
            contour_record("11", "11", "999", 4) + contour_record("20", "20", "400") +
            contour_record("21", "-20", "400"))


def coded_lines():
    """Codes 6, 7, 7, 8 make one closed line of four points; code 9 is skipped; 6, 7 then the
    end of the file make an open line."""
    return (contour_record("0", "0", "a", 6) + contour_record("10", "0", "a", 7) +
            contour_record("55", "55", "a", 9) + contour_record("10", "10", "a", 7) +
            contour_record("0", "10", "a", 8) + contour_record("100", "100", "b", 6) +
            contour_record("110", "120", "b", 7))


def free_lines():
    """Two points, a delimiter, a point then a delimiter "5 abc", a number alone followed by a
    comma (a delimiter), then two points up to the end."""
    return b"10,20\n11 21\nEND\n30 40\n5 abc\n7 ,\n\t1.5e1, -2\n3 4 trailing words\n"


def wells():
    """Three well blocks: A-1 with an operator and a field, one without Y (dropped), B-2 with two
    names (the first kept) and no description; key lines before the first block are ignored."""
    return ("Operator: ORPHAN\n"
            "Well Master Block\n"
            "Common Well Name: A-1\n"
            "X Coordinate: 1000\n"
            "Y Coordinate: 2000\n"
            "Operator: ABC\n"
            "Field: North\n"
            "\n"
            "Well Master Block\n"
            "Common Well Name: LOST\n"
            "X Coordinate: 5000\n"
            "Well Master Block\n"
            "common well name  :  B-2  \n"
            "Common Well Name: B-3\n"
            "X Coordinate: -500.5\n"
            "Y Coordinate: 300\n").encode()


# ----------------------------------------------------------------------------- DLG-3

def _record(fields, width):
    """A record of fields (column, text, width): texts right-aligned in their width."""
    s = [" "] * width
    for column, text, w in fields:
        text = str(text)
        text = text.rjust(w) if w else text
        s[column:column + len(text)] = text
    return "".join(s)[:width]


def dlg_optional(line_ends=False, reference=1, zone=55, name="TEST QUAD, XX", nodes=2, lines=2):
    """A DLG-3 optional-format file (80-character records, or lines): transformation x' = x +
    1000, y' = y + 2000; `nodes` nodes, one area and `lines` lines of 4 points."""
    records = []

    def add(*fields):
        records.append(_record(fields, 80))

    def real(v):
        return "%.4f" % v

    add((0, "USGS-NMD DLG DATA - CHARACTER FORMAT - 09-29-82 VERSION", 0))
    add((0, name, 0), (41, "1982", 0), (52, "24000", 0))
    add((0, "HYPSOGRAPHY OVERLAY", 0))
    add((0, 3, 6), (6, reference, 6), (12, zone, 6), (18, 2, 6),
        (24, "0.25000000000D+01", 18), (42, 4, 6), (48, 0, 6), (54, 4, 6), (60, 1, 6))
    params = [6378206.4, 0.00676866, 29030000, 45030000, -96000000, 23000000, 0.0, 0.0]
    params += [0.0] * (15 - len(params))
    for r in range(5):
        add(*[(24 * i, "%.6f" % params[3 * r + i], 24) for i in range(3)])
    add((0, "0.10000000000D+01", 18), (18, "0.0", 18), (36, "0.1D+04", 18), (54, "2000.0", 18))
    corners = [("SW", 500000, 6000000), ("NW", 500000, 6010000), ("NE", 510000, 6010000),
               ("SE", 510000, 6000000)]
    for label, x, y in corners:
        add((0, label, 0), (6, "45.0", 12), (18, "-120.0", 18), (36, "%.1f" % x, 12),
            (48, "%.1f" % y, 12))
    add((0, "HYPSOGRAPHY", 0), (20, 20, 4), (24, nodes, 6), (30, nodes, 6), (40, 1, 6),
        (46, 1, 6), (56, lines, 6), (62, lines, 6))
    for n in range(nodes):
        add((0, "N", 0), (1, 700 + n, 5), (6, real(10 + n), 12), (18, real(20 + n), 12),
            (36, 0, 6), (48, 0, 6))
    add((0, "A", 0), (1, 1, 5), (6, real(5), 12), (18, real(5), 12), (36, 0, 6), (42, 0, 6),
        (48, 0, 6))
    for k in range(lines):
        add((0, "L", 0), (1, 5 + k, 5), (6, 700, 6), (12, 700, 6), (18, 1, 6), (24, 2, 6),
            (42, 4, 6), (48, 0, 6))
        pts = [(i + k, 3 * i) for i in range(4)]
        for i in range(0, 4, 3):
            add(*sum([[(24 * j, real(x), 12), (24 * j + 12, real(y), 12)]
                      for j, (x, y) in enumerate(pts[i:i + 3])], []))
    add((0, "E", 0))
    if line_ends:
        return "".join(r.rstrip() + "\n" for r in records).encode()
    return "".join(records).encode()


# ----------------------------------------------------------------------------- VAX numbers

def vax_f(value):
    """A VAX F_floating number: sign, 8-bit exponent biased by 128 and a 23-bit fraction after a
    hidden 0.1 (binary), as two 16-bit words each least significant byte first."""
    if value == 0:
        return bytes(4)
    sign = 1 if value < 0 else 0
    m, e = math.frexp(abs(value))  # value = m * 2**e, 0.5 <= m < 1
    fraction = int(round((m - 0.5) * (1 << 24)))
    if fraction == 1 << 23:
        fraction, e = 0, e + 1
    bits = sign << 31 | (e + 128) << 23 | fraction
    return struct.pack("<HH", bits >> 16, bits & 0xFFFF)


def vax_d(value):
    """A VAX D_floating number: as F with a 55-bit fraction, four 16-bit words."""
    if value == 0:
        return bytes(8)
    sign = 1 if value < 0 else 0
    m, e = math.frexp(abs(value))
    fraction = int(round((m - 0.5) * (1 << 56)))
    bits = sign << 63 | (e + 128) << 55 | fraction
    return struct.pack("<HHHH", bits >> 48 & 0xFFFF, bits >> 32 & 0xFFFF, bits >> 16 & 0xFFFF,
                       bits & 0xFFFF)


# ----------------------------------------------------------------------------- ECS grids

def ecs_grid_file(grids):
    """An ECS binary grid file: grids is a list of dicts with name, nbx, nby, origin (x, y),
    rotation vector (x, y), block size (w, h), null, and blocks {(x, y): 256 values in file
    order (16 columns of 16 values from the south)}; the map lists the blocks in dict order."""
    directory = bytearray(1024)
    directory[4:8] = vax_f(len(grids))
    records = []
    logical = 1
    for g, grid in enumerate(grids):
        blocks = list(grid["blocks"].items())
        at = 16 + 16 * g
        directory[at:at + 8] = grid["name"].ljust(8).encode()
        directory[at + 8:at + 12] = vax_f(logical)
        directory[at + 12:at + 16] = vax_f(len(blocks))
        header = bytearray(1024)
        header[0:8] = vax_d(grid["origin"][0])
        header[8:16] = vax_d(grid["origin"][1])
        header[16:24] = vax_d(grid["rotation"][0])
        header[24:32] = vax_d(grid["rotation"][1])
        header[48:52] = vax_f(grid["block"][0])
        header[52:56] = vax_f(grid["block"][1])
        header[56:64] = struct.pack("<ii", grid["nbx"], grid["nby"])
        header[336:340] = vax_f(grid["null"])
        block_map = bytearray(8192)
        for i, ((x, y), _) in enumerate(blocks):
            block_map[2 * i:2 * i + 2] = bytes([x, y])
        records.append(bytes(header) + bytes(block_map))
        for _, values in blocks:
            records.append(b"".join(vax_f(v) for v in values))
        logical += 9 + len(blocks)
    return bytes(directory) + b"".join(records)


def ecs_three_grids():
    """GRAV (4 x 3 blocks, three of them stored), MAG (2 x 2, all) and DEM (1 x 1)."""
    def block(seed):
        return [round(seed + 0.25 * i, 2) for i in range(256)]
    return ecs_grid_file([
        dict(name="GRAV", nbx=4, nby=3, origin=(500000.0, 7000000.0), rotation=(0.0, 1.0),
             block=(160.0, 320.0), null=-99999.0,
             blocks={(1, 1): block(1), (2, 1): block(1000), (4, 3): block(-3000.5)}),
        dict(name=" MAG", nbx=2, nby=2, origin=(100.5, 200.25), rotation=(1.0, 0.0),
             block=(16.0, 16.0), null=1.0e30,
             blocks={(x, y): block(100 * x + 10 * y) for x in (1, 2) for y in (1, 2)}),
        dict(name="DEM", nbx=1, nby=1, origin=(0.0, 0.0), rotation=(1.0, 1.0),
             block=(32.0, 32.0), null=-1.0, blocks={(1, 1): [1.5e-3 * i for i in range(256)]}),
    ])


# ----------------------------------------------------------------------------- CPS-1 and SVS

def fortran_record(content):
    """A Fortran unformatted sequential record: the content between two length words."""
    return struct.pack(">i", len(content)) + content + struct.pack(">i", len(content))


def be_reals(values):
    return struct.pack(">%df" % len(values), *values)


def cps1_grid_values(rows, columns):
    return [[round(row * 10.5 - column * 0.25, 2) for column in range(columns)]
            for row in range(rows)]


def cps1_savefile(extended=True, first_other=True):
    """A savefile: objects numbered 0 of type 3 (text lines) and -1 (a grid of 3 rows and 2
    columns with an extended header) before grid number 1 of 4 rows and 5 columns (extended
    header when asked), then a type-0 end object."""
    rows, columns = 4, 5
    out = b""
    if first_other:
        out += fortran_record(struct.pack(">4i", 0, 2, 0, 3)) + b"\0" * (2 * 80 + 8)
        out += fortran_record(struct.pack(">4i", 0, 3, 2, -1))
        out += fortran_record(b"OTHER".ljust(80)) + fortran_record(bytes(1024))
        out += fortran_record(be_reals([-7.0] * 3)) * 2
    grid = cps1_grid_values(rows, columns)
    out += fortran_record(struct.pack(">4i", 1, rows, columns, -1 if extended else 1))
    if extended:
        out += fortran_record(b"GRAVITY GRID".ljust(80))
        values = bytearray(1024)
        values[16:40] = be_reals([1000.0, 1400.0, 2000.0, 2150.0, 100.0, 50.0])
        out += fortran_record(bytes(values))
    for column in range(columns):
        out += fortran_record(be_reals([grid[row][column] for row in range(rows)]))
    out += fortran_record(struct.pack(">4i", 2, 0, 0, 0))
    return out


SVS_NULL = 1.0e30


def svs_grid():
    """An SVS grid of 10 rows and 2 columns: column 1 coded as 3 values, a null run of 4 and 3
    values; column 2 as 2 values and a null run of 50 (clipped to the column)."""
    rows, columns = 10, 2
    out = fortran_record(struct.pack(">4i", 0, 0, 0, -6))
    out += fortran_record(b"SVS DEPTH".ljust(80))
    values = bytearray(1024)
    values[0:8] = struct.pack(">ii", rows, columns)
    values[16:40] = be_reals([10.0, 30.0, -500.0, -50.0, 20.0, 50.0])
    values[96:100] = be_reals([SVS_NULL])
    out += fortran_record(bytes(values))
    out += fortran_record(struct.pack(">i", 3)) + fortran_record(be_reals([9.0, 9.0, 9.0]))
    columns_words = [[1.0, 2.0, 3.0, -SVS_NULL, 4.0, 8.0, 9.0, 10.0],
                     [5.5, 6.5, -SVS_NULL, 50.0]]
    for words in columns_words:
        out += fortran_record(struct.pack(">i", len(words))) + fortran_record(be_reals(words))
    return out


def svs_expected():
    null = SVS_NULL
    first = [1, 2, 3, null, null, null, null, 8, 9, 10]
    second = [5.5, 6.5] + [null] * 8
    return [[first[row], second[row]] for row in range(10)]


# ----------------------------------------------------------------------------- AS2482

def as2482_records():
    """A definition record (a descriptive segment and an essential one: AMG zone 55, 7-digit x
    and y, scale 100 dividing) and two feature records: a line feature with a line of three
    tuples (one bad), an empty segment, an annotation and a name segment; an area with a line
    of two tuples and a 300-character annotation."""
    essential = ("0050" + "E" + "A" + " 55" + " 7" + "0000000" + " 7" + "0000000" + "000000100" +
                 "D" + " " + "0" + "000000" + "0001" + " ")
    assert len(essential) == 50
    definition = "D" + "0012DHELLO W" + essential
    line = "0048L " + "12345677654321" + "?0000000000000" + "00001000000200"
    annotation = "0054A " + "0090" + "000000500" + "00000250" + "00" + "0005" + "  " + \
        "00050000000600" + "HELLO"
    assert len(annotation) == 54
    feature1 = "F00000001B2 " + line + "0006L " + annotation + "0010NABCD "
    long_text = "".join(chr(ord("A") + i % 26) for i in range(300))
    annotation2 = "%04dA " % (49 + 300) + "0000" + "000000100" + "00000100" + "00" + "0300" + \
        "  " + "00100000002000" + long_text
    feature2 = "F00000002L2 " + "0034L " + "00001000000100" + "00002000000300" + annotation2
    return [definition, feature1, feature2]


def as2482_text():
    return "".join(r + "\n" for r in as2482_records()).encode()


def as2482_fixed():
    return "".join("%04d" % (len(r) + 4) + r for r in as2482_records()).encode()


# ----------------------------------------------------------------------------- SEG-Y

def ibm_real(value):
    """An IBM System/360 single-precision real: sign, 7-bit exponent of 16 biased by 64 and a
    24-bit fraction, most significant byte first (exponents beyond 7 bits are kept to 7 bits'
    range by the caller's choice of values)."""
    if value == 0:
        return bytes(4)
    sign = 0x80 if value < 0 else 0
    v = abs(value)
    e = 64
    while v >= 1:
        v /= 16
        e += 1
    while v < 1 / 16:
        v *= 16
        e -= 1
    fraction = int(round(v * (1 << 24)))
    if fraction == 1 << 24:
        fraction, e = 1 << 20, e + 1
    return bytes([sign | e]) + fraction.to_bytes(3, "big")


EBCDIC_MARKS = bytes([0x4A, 0x4F, 0x5A, 0x5F, 0x6A, 0xA1])  # [ ! ] ^ | ~ in the file's code


def segy_file(format_code, samples, traces, partial=0, gain=0):
    """A SEG-Y file: an EBCDIC text header ("C" lines of letters, digits and blanks, then the
    six marks), the binary header with samples and format, then the traces (each a list of
    sample bytes already encoded) and partial bytes of one more trace."""
    letters = {" ": 0x40, "C": 0xC3, "1": 0xF1, "S": 0xE2, "E": 0xC5, "G": 0xC7, "Y": 0xE8}
    text = bytearray(b"\x40" * 3200)
    line = bytes(letters[c] for c in "C 1 SEGY")
    text[0:len(line)] = line
    text[80:86] = EBCDIC_MARKS
    binary = bytearray(400)
    binary[20:22] = samples.to_bytes(2, "big")
    binary[24:26] = format_code.to_bytes(2, "big")
    out = bytearray(text + binary)
    size = {1: 4, 2: 4, 3: 2, 4: 4, 5: 1}[format_code]
    for i, trace in enumerate(traces):
        header = bytearray(240)
        header[0:4] = (i + 1).to_bytes(4, "big")
        header[168:170] = gain.to_bytes(2, "big", signed=True)
        body = b"".join(trace)
        assert len(body) == samples * size
        out += header + body
    out += bytes(range(partial % 256))[:partial] if partial else b""
    return bytes(out)


SEGY_VALUES = [1.0, -100.0, 0.15625, 3.0e-5, 1e60]


def segy_ibm():
    """Format 1, five samples a trace (the five values in turn, scaled by the trace), three
    whole traces and 100 bytes of a fourth."""
    traces = [[ibm_real(v * (t + 1) if abs(v) < 1e59 else v) for v in SEGY_VALUES]
              for t in range(3)]
    return segy_file(1, 5, traces, partial=100)


def segy_int16(samples=500, traces=2):
    return segy_file(3, samples, [[(t * samples + i - 300).to_bytes(2, "big", signed=True)
                                   for i in range(samples)] for t in range(traces)])


# ----------------------------------------------------------------------------- AVHRR

def gac_file(records, description=b"NOAA-11 GAC TEST SCENE"):
    """A GAC file: the 122-byte first record (text, then a byte outside the printable range),
    two header records, then data records whose 2,045 samples of 16 bits (most significant
    byte first) start at byte 449: sample k of record r is (r * 7 + k * 3) % 1024."""
    first = bytearray(122)
    first[0:len(description)] = description
    first[len(description)] = 0x01
    first[len(description) + 1:len(description) + 6] = b"AFTER"
    out = bytearray(first) + bytes(4540) * 2
    for r in range(records):
        record = bytearray(range(256)) * 17 + bytearray(4540 - 256 * 17)
        for k in range(409 * 5):
            record[449 + 2 * k:451 + 2 * k] = ((r * 7 + k * 3) % 1024).to_bytes(2, "big")
        out += record
    return bytes(out)


def lac_records(records, swapped):
    """A LAC tape header, the data set header and the data records (each 14,800 bytes) of a LAC
    file: the scan count reads above 4,675 least significant byte first when swapped. Video
    words hold samples (r + 3w + s) % 1024 (s = 0, 1, 2), most significant byte first when
    swapped, else least significant first."""
    tape = bytearray(b" " * 122)
    tape[30:44] = b"LAC.TEST.SCENE"
    tape[74:75] = b"T"
    tape[75:78] = b"N45"
    tape[78:81] = b"N50"
    tape[97:102] = b"11001"
    header = bytearray(14800)
    header[0], header[1] = 7, 1
    scans = 5000 if swapped else 3
    header[8:10] = scans.to_bytes(2, "little")
    out = [bytes(tape), bytes(header)]
    order = "big" if swapped else "little"
    for r in range(records):
        record = bytearray(14800)
        record[0:2] = (r + 1).to_bytes(2, "big")
        for w in range(3412):
            a, b, c = ((r + 3 * w + s) % 1024 for s in range(3))
            record[448 + 4 * w:452 + 4 * w] = (a << 20 | b << 10 | c).to_bytes(4, order)
        out.append(bytes(record))
    return out


# ----------------------------------------------------------------------------- NRSA and NOAA

def _put(record, offset, text):
    record[offset:offset + len(text)] = text.encode()


def nrsa_records(lines=3, cells=10, bands=4, prefix=32, organisation="BIL", pointers=3,
                 record_length=None):
    """The records of an NRSA tape, in order: volume descriptor, pointer records and a text
    record (360 bytes), leader descriptor, scene header, C1 + C2 records, map projection, the
    C3, C5, C6, two, C7 and C8 records (6,120 bytes), the image file descriptor and the image
    records, one a band of each line: cell i of band b of line l is (l * 50 + b * 10 + i) % 256
    after a prefix of bytes 0xEE."""
    record_length = record_length or prefix + cells + 8
    descriptor_length = 1000
    volume = bytearray(b" " * 360)
    _put(volume, 66, organisation)
    _put(volume, 160, "%4d" % pointers)
    out = [bytes(volume)]
    for i in range(pointers + 1):
        r = bytearray(b" " * 360)
        if i == 1:
            _put(r, 108, "%8d" % descriptor_length)
            _put(r, 124, "FIXED LENGTH")
        out.append(bytes(r))
    counts = [1, 2, 1, 3, 1, 1, 1, 2]
    leader = bytearray(b" " * 6120)
    for i in range(6):
        _put(leader, 192 + 12 * i, "%6d" % counts[i])
    _put(leader, 288, "%6d" % counts[6])
    _put(leader, 300, "%6d" % counts[7])
    scene = bytearray(b" " * 6120)
    _put(scene, 148, "%16.6f" % 12.5)
    _put(scene, 164, "%16.6f" % 77.25)
    _put(scene, 180, "%8d" % 1)
    _put(scene, 188, "%8d" % 1)
    _put(scene, 420, "%16.4f" % 9.5)
    _put(scene, 1113, "%6d" % bands)
    _put(scene, 1280, "%16d" % cells)
    _put(scene, 1296, "%16d" % lines)
    _put(scene, 1312, "%8.2f" % 36.25)
    _put(scene, 1320, "%8.2f" % 36.5)
    projection = bytearray(b" " * 6120)
    _put(projection, 20, "LCC   ")
    _put(projection, 26, "EVEREST         ")
    _put(projection, 42, "%16.3f" % 6377301.243)
    _put(projection, 58, "%16.9f" % 0.081472981)
    blank = bytes(b" " * 6120)
    out += [bytes(leader), bytes(scene)] + [blank] * (counts[0] + counts[1]) + [bytes(projection)]
    out += [blank] * (counts[2] + counts[4] + counts[5] + 2 + counts[6] + counts[7])
    image = bytearray(b" " * descriptor_length)
    _put(image, 186, "%6d" % record_length)
    _put(image, 274, "%2d" % bands)
    _put(image, 276, "%4d" % prefix)
    out.append(bytes(image))
    for l in range(lines):
        for b in range(bands):
            body = bytes((l * 50 + b * 10 + i) % 256 for i in range(cells))
            out.append(b"\xee" * prefix + body + b"\xdd" * (record_length - prefix - cells))
    return out


def noaa_file(lines, cells, bands, rows, title=b"NOAA TEST IMAGE", cell=(1.1, 4.0)):
    """A NOAA file: the 400-byte text header (title, then each number in its own columns), then
    the rows given (each bands x cells bytes, bands of a cell adjacent)."""
    header = bytearray(b" " * 400)
    header[0:len(title)] = title
    header[80:85] = b"%-5d" % cells
    header[85:90] = b"%-5d" % lines
    header[90:93] = b"%-3d" % bands
    header[160:170] = b"%-10.3f" % cell[0]
    header[208:218] = b"%-10.3f" % cell[1]
    return bytes(header) + b"".join(bytes(r) for r in rows)


# ----------------------------------------------------------------------------- DISIMP, S600, CT2T

def disimp_file(cells, form="standard", swapped=False, origin=2, bits=32, null=-99.0,
                easting=(50, 0, 0), northing=(600, 0, 0), lines_of_cells=()):
    """A DISIMP image: the header of 16-bit words (least significant byte first, or most
    significant first when swapped), "IPS2" or "IPS3" at byte 512 for those forms (whose header
    is 1,536 bytes), then the lines. cells is an array (lines, bands, cells per line) of the
    values; 4-byte cells are VAX F reals (IEEE in IPS3), each cell's bytes reversed when
    swapped. An odd number of cells is padded to an even one, the header keeping the odd."""
    lines, bands, width = cells.shape
    if width % 2:  # lines hold an even number of cells; the header gives the odd count
        cells = np.concatenate([cells, np.zeros((lines, bands, 1), cells.dtype)], axis=2)
    words = [0] * 512
    words[3], words[26], words[29], words[30] = bands, bits, width, lines
    words[35] = words[36] = 1
    words[43] = origin
    words[59] = 2
    words[66:69] = [0, 30, 0]
    words[69:72] = [0, 25, 5000]
    words[72:75] = list(easting)
    words[75:78] = list(northing)
    words[84:86] = [12, 500]
    null_bytes = struct.pack("<f", null) if form == "ips3" else vax_f(null)
    low, high = struct.unpack("<HH", null_bytes)
    words[60:62] = [high, low] if swapped else [low, high]
    order = ">" if swapped else "<"
    header = bytearray(struct.pack(order + "512h", *[w if w < 32768 else w - 65536
                                                      for w in words]))
    header[0:2] = b"H1"
    if form != "standard":
        header[512:516] = b"IPS2" if form == "ips2" else b"ips3"
        header += bytes(512)
    else:
        header = header[:1024]
    body = bytearray()
    for value in cells.reshape(-1):
        if bits == 32:
            raw = struct.pack("<f", float(value)) if form == "ips3" else vax_f(float(value))
            body += raw[::-1] if swapped else raw
        elif bits == 16:
            body += struct.pack(order + "h", int(value))
        else:
            body += bytes([int(value)])
    return bytes(header) + bytes(body)


def s600_file(cells, type_code, prefix=0, big_endian=False):
    """An S600 image of cells (bands, lines, cells per line; dtype of the type's size): a prefix
    of 1,024 bytes ("II" at byte 0) or 1,536 ("II" at byte 8), the 512-byte header, then for
    each band its bricks of 128 cells by 512 / (128 x cell bytes) lines, down each column
    first."""
    bands, lines, width = cells.shape
    size = cells.dtype.itemsize
    order = ">" if big_endian else "<"
    header = bytearray(512)
    header[0:24] = struct.pack(order + "6i", 0, type_code, width, lines, bands, 1)
    lead = bytearray()
    if prefix == 1024:
        lead = bytearray(1024)
        lead[0:2] = b"II"
    elif prefix == 1536:
        lead = bytearray(1536)
        lead[8:10] = b"II"
    tall = 512 // (128 * size)
    across, down = (width + 127) // 128, (lines + tall - 1) // tall
    data = cells.astype(cells.dtype.newbyteorder(order))
    body = bytearray()
    for b in range(bands):
        padded = np.zeros((down * tall, across * 128), data.dtype)
        padded[:lines, :width] = data[b]
        for c in range(across):
            for r in range(down):
                body += padded[r * tall:(r + 1) * tall, c * 128:(c + 1) * 128].tobytes()
    return bytes(lead + header + body)


def ct2t_records(count=300, cells=64):
    """CT2T records of cells x 4 bytes: cell 0 of record r is (10, 20, 30, 40), cell 1 is
    (200, 0, 0, 100), the others (r, 2r, 3r, i) modulo 256."""
    out = []
    for r in range(count):
        rec = bytearray()
        for i in range(cells):
            rec += bytes((r % 256, 2 * r % 256, 3 * r % 256, i % 256))
        rec[0:8] = bytes([10, 20, 30, 40, 200, 0, 0, 100])
        out.append(bytes(rec))
    return out


# ----------------------------------------------------------------------------- XT

def xt_files(bands, names=("RED.IMG", "GREEN.IMG"), labelled=True, data_type="SHORT",
             label_extra="{X_NAME} EASTINGS {X_PARAMS} 1000,30,0 {Y_PARAMS} 5000,0,-30 "):
    """An XT image: the header text (SAMPLES, LINES and one BAND line a band file) and the band
    files {name: bytes}, each a label record of brace keywords (padded to the record size) when
    labelled, then one record a line of cells most significant byte first, records rounded up
    to 512 bytes. bands is an array (bands, lines, cells) of values of the data type: BYTE,
    SHORT or LONG integers, or FLOAT values written as VAX F reals."""
    count, lines, cells = bands.shape
    header = "XT IMAGE HEADER\nSAMPLES 1 %d\nLINES 1 %d\n" % (cells, lines)
    size, form = {"BYTE": (1, "u1"), "SHORT": (2, ">i2"), "LONG": (4, ">i4"),
                  "FLOAT": (4, None)}[data_type]
    record = (cells * size + 511) // 512 * 512
    files = {}
    for b in range(count):
        header += "BAND %d %s\n" % (b + 1, names[b])
        body = b""
        if labelled:
            label = ("HEADER_LABEL {#LINES} %d {#SAMPLES} %d {DATA_TYPE} %s {Z_NAME} Z%d "
                     "{Z_UNIT} nT %s{END}" % (lines, cells, data_type, b + 1, label_extra))
            body += label.encode().ljust(record, b"\0")
        for line in bands[b]:
            cells_bytes = (b"".join(vax_f(float(v)) for v in line) if form is None
                           else line.astype(form).tobytes())
            body += cells_bytes.ljust(record, b"\0")
        files[names[b].lower()] = body
    return header.encode(), files


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    files = {
        "ground_truth.txt": ground_truth(), "ground_truth_ll.txt": ground_truth_geographic(),
        "contours.txt": contour_lines(), "coded.txt": coded_lines(), "free.txt": free_lines(),
        "wells.txt": wells(), "optional.dlg": dlg_optional(), "grids.ecs": ecs_three_grids(),
        "savefile.cps": cps1_savefile(), "grid.svs": svs_grid(),
        "as2482.txt": as2482_text(), "as2482.dat": as2482_fixed(),
        "ibm.segy": segy_ibm(), "int16.segy": segy_int16(), "scene.gac": gac_file(3),
        "scene.lac": b"".join(lac_records(3, False)), "tape.nrsa": b"".join(nrsa_records()),
        "two_lines.noaa": noaa_file(2, 3, 2, [[1, 2, 3, 4, 5, 6], [7, 8, 9, 10, 11, 12]]),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
