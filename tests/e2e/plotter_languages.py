"""Decoders of the plotter and printer languages that the hardcopy filters write, from the
languages' published descriptions: HP RTL raster rows (compression methods 0 to 3 with seed
rows), HP-GL/2's eight-bit polyline encoding, the ESC ( raster records of colour ink-jets, and
TIFF PackBits, also through libtiff (rows wrapped as the strips of a one-bit TIFF that GDAL
reads)."""
import os
import struct

import numpy as np

ESC = b"\x1b"


def rtl_decode_row(method, data, seed):
    """One row of len(seed) bytes from its data under an RTL compression method."""
    size = len(seed)
    if method == 3:
        row = bytearray(seed)
        i = pos = 0
        while i < len(data):
            cmd = data[i]
            i += 1
            count, offset = (cmd >> 5) + 1, cmd & 31
            if offset == 31:
                while True:
                    more = data[i]
                    i += 1
                    offset += more
                    if more != 255:
                        break
            pos += offset
            for k in range(count):
                if pos < size:
                    row[pos] = data[i]
                pos += 1
                i += 1
        return bytes(row)
    out = bytearray()
    if method == 0:
        out = bytearray(data)
    elif method == 1:
        assert len(data) % 2 == 0, "run-length data in pairs"
        for i in range(0, len(data), 2):
            out += bytes([data[i + 1]]) * (data[i] + 1)
    elif method == 2:
        return packbits_decode(data, size)
    else:
        raise ValueError("method %d" % method)
    out = out[:size]
    return bytes(out) + bytes(size - len(out))


def rtl_raster(plot, row_size, planes):
    """The raster between ESC*r1A and ESC*rC: a list of rows (each `planes` x row_size bytes as
    an array (planes, row_size)) and the (method, data) of every plane sent."""
    start = plot.index(ESC + b"*r1A") + 5
    end = plot.index(b"\n" + ESC + b"*rC", start)
    seeds = [bytes(row_size)] * planes
    rows, sent, method, plane, pos, current = [], [], 0, 0, start, []
    while pos < end:
        assert plot[pos:pos + 3] == ESC + b"*b", "row command expected at %d" % pos
        pos += 3
        while True:
            digits = pos
            while plot[pos:pos + 1].isdigit():
                pos += 1
            value, letter = int(plot[digits:pos]), plot[pos:pos + 1]
            pos += 1
            if letter == b"m":
                method = value
                continue
            assert letter == (b"W" if plane == planes - 1 else b"V"), "plane %d ends %r" % (
                plane, letter)
            data = plot[pos:pos + value]
            pos += value
            seeds[plane] = rtl_decode_row(method, data, seeds[plane])
            sent.append((method, data))
            current.append(np.frombuffer(seeds[plane], dtype=np.uint8))
            plane += 1
            if plane == planes:
                rows.append(np.array(current))
                current, plane = [], 0
            break
    return rows, sent


def run_length_size(row):
    """Bytes of RTL method 1 for a row."""
    n, i = 0, 0
    while i < len(row):
        j = i + 1
        while j < len(row) and j - i < 256 and row[j] == row[i]:
            j += 1
        n += 2
        i = j
    return n


def pe_decode(data):
    """The pen moves of HP-GL/2 PE instructions in eight-bit mode: a list of (pen down, x, y) in
    absolute plotter units, from the start of `data` to its first ";"."""
    moves, x, y, down, absolute, numbers, value, shift = [], 0, 0, True, False, [], 0, 0
    up_next = False
    for b in data:
        if b == ord(";"):
            break
        if b == ord("<"):
            up_next = True
            continue
        if b == ord("="):
            absolute = True
            continue
        if 63 <= b <= 126:
            value += (b - 63) << shift
            shift += 6
            continue
        if 191 <= b <= 254:
            value += (b - 191) << shift
            numbers.append(-(value >> 1) if value & 1 else value >> 1)
            value, shift = 0, 0
            if len(numbers) == 2:
                dx, dy = numbers
                x, y = (dx, dy) if absolute else (x + dx, y + dy)
                moves.append((not up_next, x, y))
                numbers, absolute, up_next = [], False, False
            continue
        raise ValueError("byte %d in a PE instruction" % b)
    return moves


def packbits_by_libtiff(work, strips, row_size, name="packbits"):
    """libtiff's decoding (through GDAL's TIFF driver) of PackBits rows of row_size bytes: the
    rows as the strips of a one-bit TIFF, each followed by zero runs that stand for the device's
    filling of a short row. An array (rows, row_size)."""
    from osgeo import gdal
    pad = b"\x81\x00" * (row_size // 128 + 1)
    strips = [s + pad for s in strips]
    n, width = len(strips), row_size * 8
    tags = [(256, 4, 1, width), (257, 4, 1, n), (258, 3, 1, 1), (259, 3, 1, 32773),
            (262, 3, 1, 1), (273, 4, n, None), (277, 3, 1, 1), (278, 4, 1, 1),
            (279, 4, n, None)]
    ifd_size = 2 + 12 * len(tags) + 4
    arrays = 8 + ifd_size
    offsets_at, counts_at = arrays, arrays + 4 * n
    data_at = counts_at + 4 * n
    offsets, pos = [], data_at
    for s in strips:
        offsets.append(pos)
        pos += len(s)
    out = bytearray(b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", len(tags)))
    for tag, kind, count, value in tags:
        if tag == 273:
            value = offsets[0] if n == 1 else offsets_at
        elif tag == 279:
            value = len(strips[0]) if n == 1 else counts_at
        out += struct.pack("<HHI", tag, kind, count)
        out += struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value)
    out += struct.pack("<I", 0)
    out += struct.pack("<%dI" % n, *offsets) + struct.pack("<%dI" % n, *map(len, strips))
    out += b"".join(strips)
    path = os.path.join(work, name + ".tif")
    with open(path, "wb") as f:
        f.write(out)
    gdal.PushErrorHandler("CPLQuietErrorHandler")
    try:
        ds = gdal.Open(path)  # held while its band is read
        bits = ds.GetRasterBand(1).ReadAsArray()
    finally:
        gdal.PopErrorHandler()
    return np.packbits(bits.astype(np.uint8), axis=1)


def packbits_decode(data, size):
    """TIFF PackBits (the ESC printers' run-length planes and PCL's mode 2) into `size` bytes:
    control c >= 0 copies c + 1 bytes, c < 0 repeats the next byte 1 - c times, -128 is skipped;
    a short result is filled with zeros."""
    out, i = bytearray(), 0
    while i < len(data):
        c = struct.unpack("b", data[i:i + 1])[0]
        i += 1
        if c >= 0:
            out += data[i:i + c + 1]
            i += c + 1
        elif c != -128:
            out += data[i:i + 1] * (1 - c)
            i += 1
    assert len(out) <= size, "%d bytes for a row of %d" % (len(out), size)
    return bytes(out) + bytes(size - len(out))


ESC_HEADER_START = bytes([0x1b, 0x5b, 0x4b, 0x02, 0x00, 0x00, 0x0f, 0x1b, 0x28, 0x61, 0x01, 0x00,
                          0x01])
ESC_TRAILER = bytes([0x0c, 0x1b, 0x28, 0x61, 0x01, 0x00, 0x00, 0x1b, 0x40])


def esc_job(data, plane_bytes):
    """An ESC ( colour ink-jet job: (header fields, lines, raw planes, rest). The header fields
    are the page length and width in tenths, compression (ESC ( b) and the mode byte; each line
    an array (4, plane_bytes) of the planes yellow, magenta, cyan, black, decoded when the job
    announced compression; raw planes the bytes sent for each plane."""
    assert data.startswith(ESC_HEADER_START), "ESC [ K and ESC ( a"
    pos = len(ESC_HEADER_START)
    assert data[pos:pos + 5] == b"\x1b(g\x03\x00", "ESC ( g"
    length, zero, width = data[pos + 5], data[pos + 6], data[pos + 7]
    assert zero == 0
    pos += 8
    compressed = data[pos:pos + 6] == b"\x1b(b\x01\x00\x01"
    if compressed:
        pos += 6
    assert data[pos:pos + 5] == b"\x1b(c\x01\x00", "ESC ( c"
    mode = data[pos + 5]
    pos += 6
    assert data[pos:pos + 7] == b"\x1b(d\x02\x00\x01\x68", "ESC ( d"
    pos += 7
    lines, raw = [], []
    while data[pos:pos + 3] == b"\x1b(A":
        planes = []
        for k, letter in enumerate(b"YMCK"):
            assert data[pos:pos + 3] == b"\x1b(A", "plane record at %d" % pos
            n = (data[pos + 3] << 8) | data[pos + 4]
            assert data[pos + 5] == letter, "plane %c" % letter
            body = data[pos + 6:pos + 5 + n]
            raw.append(body)
            planes.append(packbits_decode(body, plane_bytes) if compressed else body)
            pos += 5 + n
            end = b"\r" if k < 3 else b"\x1b(e\x02\x00\x00\x01"
            assert data[pos:pos + len(end)] == end, "plane end at %d" % pos
            pos += len(end)
        lines.append(np.array([np.frombuffer(p, dtype=np.uint8) for p in planes]))
    return (length, width, compressed, mode), lines, raw, data[pos:]


def hpgl2_polygon_blocks(data):
    """The polygon-mode instructions of an HP-GL/2 stream (PM0 ... PM2), each a list of closed
    rings in absolute plotter units, with pen moves read from PA/PD/PU parameters and PE
    instructions in eight-bit mode. Other instructions are skipped by their syntax: parameters,
    LB up to the label terminator that DT set, CO comments, escape sequences."""
    blocks, rings, ring = [], [], None
    x = y = 0
    relative = False
    terminator = 3
    i, n = 0, len(data)

    def move(nx, ny, down):
        nonlocal x, y, ring
        x, y = nx, ny
        if ring is None:
            return
        if down:
            ring.append((x, y))
        else:
            if len(ring) > 1:
                rings.append(ring)
            ring = [(x, y)]

    while i < n:
        b = data[i]
        if b == 0x1b:
            i += 1
            while i < n and not (65 <= data[i] <= 90 and data[i] != 0x1b) and data[i] != ord(";"):
                i += 1
            i += 1
            continue
        if b in b" \n\r\t;":
            i += 1
            continue
        mnemonic = data[i:i + 2]
        i += 2
        if mnemonic == b"PE":
            up = absolute = False
            numbers, value, shift = [], 0, 0
            while i < n and data[i] != ord(";"):
                c = data[i]
                i += 1
                if c == ord("<"):
                    up = True
                elif c == ord("="):
                    absolute = True
                elif 63 <= c <= 126:
                    value += (c - 63) << shift
                    shift += 6
                elif 191 <= c <= 254:
                    value += (c - 191) << shift
                    numbers.append(-(value >> 1) if value & 1 else value >> 1)
                    value = shift = 0
                    if len(numbers) == 2:
                        nx, ny = numbers if absolute else (x + numbers[0], y + numbers[1])
                        move(nx, ny, not up)
                        numbers, up, absolute = [], False, False
            i += 1
            continue
        if mnemonic == b"LB":
            while data[i] != terminator:
                i += 1
            i += 1
            continue
        if mnemonic == b"CO":
            i = data.index(b'"', data.index(b'"', i) + 1) + 1
            continue
        if mnemonic == b"DT":
            terminator = data[i]
            i += 1
            continue
        start = i
        while i < n and data[i:i + 1] in b"0123456789.-+,":
            i += 1
        params = [float(v) for v in data[start:i].split(b",") if v]
        if mnemonic == b"PA":
            relative = False
        elif mnemonic == b"PR":
            relative = True
        elif mnemonic in (b"PD", b"PU"):
            for k in range(0, len(params) - 1, 2):
                nx, ny = params[k], params[k + 1]
                if relative:
                    nx, ny = x + nx, y + ny
                move(int(nx), int(ny), mnemonic == b"PD")
        elif mnemonic == b"PM":
            mode = int(params[0]) if params else 0
            if mode == 0:
                rings, ring = [], [(x, y)]
            elif ring is not None:
                if len(ring) > 1:
                    rings.append(ring)
                if mode == 1:
                    ring = [(x, y)]
                else:
                    blocks.append(rings)
                    ring = None
    return blocks


def even_odd_cells(blocks, x0, y0, cols, rows, cell):
    """Which cell centres of a grid each block's even-odd fill covers, all blocks together:
    an array (rows, cols) of booleans."""
    grid = np.zeros((rows, cols), dtype=bool)
    centres_y = y0 + cell * (np.arange(rows) + 0.5)
    centres_x = x0 + cell * (np.arange(cols) + 0.5)
    for rings in blocks:
        edges = []
        for r in rings:
            pts = r + [r[0]]
            edges += [(pts[k], pts[k + 1]) for k in range(len(pts) - 1)]
        if not edges:
            continue
        e = np.array(edges, dtype=float)
        ax, ay, bx, by = e[:, 0, 0], e[:, 0, 1], e[:, 1, 0], e[:, 1, 1]
        inside = np.zeros((rows, cols), dtype=bool)
        # Only the rows whose centres lie within the block's height can be crossed.
        first = np.searchsorted(centres_y, min(ay.min(), by.min()))
        last = np.searchsorted(centres_y, max(ay.max(), by.max()), side="right")
        for row in range(first, last):
            cy = centres_y[row]
            hit = (ay <= cy) != (by <= cy)
            if not hit.any():
                continue
            xs = ax[hit] + (cy - ay[hit]) * (bx[hit] - ax[hit]) / (by[hit] - ay[hit])
            inside[row] = (np.sum(xs[None, :] < centres_x[:, None], axis=1) % 2) == 1
        grid |= inside
    return grid


def pcl_events(data):
    """A PCL stream as its events, in order: ("esc", "E") for a two-character escape sequence,
    ("cmd", "*t", value, "R") for each parameter of a parameterised sequence (value None when
    empty; combined parameters give one event each), ("data", "*b", count, "V"/"W", bytes) for the
    raster transfers, and ("byte", b) for every byte outside escape sequences."""
    events, pos = [], 0
    while pos < len(data):
        b = data[pos]
        if b != 0x1b:
            events.append(("byte", b))
            pos += 1
            continue
        c = data[pos + 1]
        if not 0x21 <= c <= 0x2f:
            events.append(("esc", chr(c)))
            pos += 2
            continue
        group = chr(c) + chr(data[pos + 2])
        pos += 3
        while True:
            start = pos
            while chr(data[pos]) in "+-0123456789.":
                pos += 1
            value = int(data[start:pos]) if pos > start else None
            letter = chr(data[pos])
            pos += 1
            if group == "*b" and letter.upper() in "VW":
                events.append(("data", group, value, letter.upper(), data[pos:pos + value]))
                pos += value
            else:
                events.append(("cmd", group, value, letter.upper()))
            if not "`" <= letter <= "~":
                break
    return events


def pcl_rows(events, plane_bytes):
    """The raster rows of PCL events: each a list of planes (plane_bytes each), decoded by the
    compression mode in force (ESC * b # M: 0 the bytes as sent, 2 PackBits), a row ending at its
    W transfer (one of no bytes after V planes only ends it)."""
    rows, row, mode = [], [], 0
    for e in events:
        if e[0] == "cmd" and e[1] == "*b" and e[3] == "M":
            mode = e[2]
        elif e[0] == "data" and e[3] == "W" and e[2] == 0 and row:
            rows.append(row)  # a transfer of no bytes ends a row of V planes
            row = []
        elif e[0] == "data":
            body = e[4]
            if mode == 2:
                plane = packbits_decode(body, plane_bytes)
            else:
                assert mode == 0, "mode %d" % mode
                plane = body[:plane_bytes] + bytes(max(0, plane_bytes - len(body)))
            row.append(np.frombuffer(plane, dtype=np.uint8))
            if e[3] == "W":
                rows.append(row)
                row = []
    return rows


def four_line_job(data):
    """A job of the four-line colour printer: (lines, codes, bands, rest). Each line the planes
    of its ESC I records as arrays, codes the plane code characters of each line, bands the
    indexes of the lines after which ESC A closed a pass, rest what follows the last line."""
    assert data.startswith(b"\x1b#$1"), "ESC # $ 1"
    pos, lines, codes, bands = 4, [], [], []
    while data[pos:pos + 2] == b"\x1bI":
        planes, line_codes = [], ""
        for _ in range(4):
            assert data[pos:pos + 2] == b"\x1bI", "plane record at %d" % pos
            line_codes += chr(data[pos + 2])
            n = int(data[pos + 3:pos + 6])
            planes.append(np.frombuffer(data[pos + 6:pos + 6 + n], dtype=np.uint8))
            pos += 6 + n
        lines.append(np.array(planes))
        codes.append(line_codes)
        if data[pos:pos + 2] == b"\x1bA" and data[pos + 2:pos + 7] != b"\x1b#*0\x0c":
            bands.append(len(lines) - 1)
            pos += 2
    return lines, codes, bands, data[pos:]


def plotter_records(data):
    """The binary records of the raster plotter: a list of (type, payload), the type and length
    words little-endian."""
    records, pos = [], 0
    while pos < len(data):
        kind, length = struct.unpack("<HH", data[pos:pos + 4])
        records.append((kind, data[pos + 4:pos + 4 + length]))
        assert len(data) >= pos + 4 + length, "a record cut short"
        pos += 4 + length
    return records
