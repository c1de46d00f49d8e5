"""The satellite, seismic and older image imports against numpy's reading of the same bytes:
SEG-Y traces with IBM reals, AVHRR GAC and LAC/HRPT scan lines (LAC also from tape images),
NRSA tapes, NOAA files, DISIMP, XT and S600 images and CT2T tapes;
malformed files end with the program's failure code and leave nothing."""
import os
import struct

import numpy as np

from import_support import (check, finish, header_text, header_value, no_outputs, random_bytes,
                            read, run, tape_installation, workdir)
from legacy_support import file_writer, fixtures

work = workdir()
write = file_writer(work)


def ibm_to_float(words):
    """numpy's decoding of IBM reals (big-endian words), clipped to the 4-byte range."""
    words = np.asarray(words, dtype=np.uint32)
    sign = np.where(words >> 31, -1.0, 1.0)
    exponent = (words >> 24 & 0x7F).astype(np.int64) - 64
    fraction = (words & 0xFFFFFF).astype(np.float64) / float(1 << 24)
    value = sign * fraction * np.power(16.0, exponent)
    limit = float(np.finfo(np.float32).max)
    return np.clip(value, -limit, limit).astype(np.float32)


# ----------------------------------------------------------------------------- SEG-Y

def segy():
    data = fixtures.segy_ibm()
    write("ibm.segy", data)
    status, out, err = run("imp_segy2", ["ibm.segy", "seis.kss"], work)
    check(status == 0 and "Could not read input line 3(100 260)" in err,
          "imp_segy2 on three traces and a partial one: %d %s %s" % (status, out, err))
    text = header_text(os.path.join(work, "seis.kss"))
    check(header_value(text, "NrOfLines") == "3" and header_value(text, "NrOfCellsPerLine") == "5"
          and header_value(text, "HeaderOffset") == "3600"
          and header_value(text, "CellType") == "IEEE4ByteReal"
          and header_value(text, "ByteOrder") == "LSBFirst",
          "imp_segy2 header:\n" + text)
    out_bytes = read(os.path.join(work, "seis"))
    check(out_bytes[3200:3600] == data[3200:3600], "imp_segy2: the binary header copied")
    check(out_bytes[80:86] == b"[!]^|~" and out_bytes[0:8] == b"C 1 SEGY",
          "imp_segy2: the text header translated: %r" % out_bytes[0:8] + repr(out_bytes[80:86]))
    traces = np.frombuffer(data[3600:3600 + 3 * 260], ">u4").reshape(3, 65)[:, 60:]
    expected = ibm_to_float(traces)
    got = np.frombuffer(out_bytes[3600:], "<f4").reshape(-1, 5)
    check(got.shape == (3, 5) and np.array_equal(got, expected)
          and got[0, 0] == 1.0 and got[0, 1] == -100.0 and got[0, 4] == np.float32(3.4028235e38),
          "imp_segy2 samples:\n%s\nnumpy:\n%s" % (got, expected))

    write("int16.segy", fixtures.segy_int16())
    status, out, err = run("imp_segy", ["int16.segy", "i16.kss"], work)
    text = header_text(os.path.join(work, "i16.kss"))
    check(status == 0 and header_value(text, "CellType") == "Signed16BitInteger"
          and header_value(text, "HeaderOffset") == "3600"
          and header_value(text, "ByteOrder") == "MSBFirst"
          and header_value(text, "NrOfCellsPerLine") == "500"
          and header_value(text, "NrOfLines") == "2",
          "imp_segy on format 3: %d %s\n%s" % (status, err, text))
    source = fixtures.segy_int16()
    check(read(os.path.join(work, "i16"))[3600:] ==
          source[3600 + 240:3600 + 1240] + source[3600 + 1240 + 240:],
          "imp_segy copies the samples unchanged")

    for program, args, code, message in (
            ("imp_segy2", ["int16.segy", "r3.kss"], 3, "Unsupported SEGY measurment type: 3"),
            ("imp_segy2", ["ibm.segy", "noext"], 2, "must end with .kss"),
            ("imp_segy2", ["ibm.segy"], 1, "Input and Output filenames must be specified"),
            ("imp_segy2", ["missing.segy", "m.kss"], 3, "Could not open input file"),
            ("imp_segy", ["-?"], 1, "Usage:")):
        status, out, err = run(program, args, work)
        check(status == code and message in out + err,
              "%s %s: %d, not %d: %s %s" % (program, args, status, code, out, err))
    check(no_outputs(work, "r3") and no_outputs(work, "m"), "refused SEG-Y runs write nothing")

    # An input named like the output's data file is refused before anything is written.
    write("same", data)
    status, out, err = run("imp_segy2", ["same", "same.kss"], work)
    check(status == 1 and "must have different names" in err and read(os.path.join(work, "same"))
          == data and not os.path.exists(os.path.join(work, "same.kss")),
          "imp_segy2 onto its input: %d %s" % (status, err))

    status, out, err = run("imp_segy2", ["-t", "ibm.segy"], work)
    check(status == 0 and "Blocking factor \t: 260" in out and "# of cols\t: 5" in out,
          "imp_segy2 -t: %d %s" % (status, out))

    # Samples claimed beyond the file's end, or no trace at all, leave no whole trace: nothing
    # to import, a failure that leaves nothing.
    for what, content, code, message in (
            ("truncated", data[:3000], 3, "Could not read 3200 bytes of header"),
            ("random", random_bytes(), 3, "Error"),
            ("huge", data[:3220] + b"\x7f\xff" + data[3222:3600] + data[3600:], 1,
             "Could not read input line 0(%d %d)" % (len(data) - 3600, 240 + 4 * 0x7FFF)),
            ("headers_only", data[:3600], 1, "Could not read input line 0(0 260)")):
        name = write("segy_" + what, content)
        for program in ("imp_segy", "imp_segy2"):
            stem = "bad_%s_%s" % (program, what)
            status, out, err = run(program, [name, stem + ".kss"], work)
            check(status == code and message in err and no_outputs(work, stem),
                  "%s on a %s file: %d, not %d: %s" % (program, what, status, code, err))


# ----------------------------------------------------------------------------- AVHRR

def gac():
    data = fixtures.gac_file(3)
    write("scene.gac", data)
    status, out, err = run("imp_avhrrgac", ["scene.gac", "gac.kss"], work)
    check(status == 0, "imp_avhrrgac: %d %s %s" % (status, out, err))
    text = header_text(os.path.join(work, "gac.kss"))
    check(text.startswith("# Original file type:\tAVHRR GAC\n\nDatasetHeader Begin\n"
                          "\tVersion\t\t= \"5.0\"\n\tDescription\t= \"NOAA-11 GAC TEST SCENE\"\n"),
          "imp_avhrrgac header start:\n" + text)
    values = [v for v in (line.split("=", 1)[1].strip().strip('"') for line in text.splitlines()
                          if line.strip().startswith("Value"))]
    widths = [float(line.split("=", 1)[1]) for line in text.splitlines()
              if line.strip().startswith("Width")]
    check(values == ["0.63", "0.9125", "3.74", "10.8", "12.0"]
          and widths == [0.1, 0.375, 0.38, 1.0, 1.0]
          and header_value(text, "NrOfLines") == "3" and header_value(text, "NrOfBands") == "5"
          and header_value(text, "NrOfCellsPerLine") == "409"
          and header_value(text, "ByteOrder") == "MSBFirst",
          "imp_avhrrgac header:\n" + text)
    records = np.frombuffer(data[122 + 2 * 4540:], np.uint8).reshape(3, 4540)
    samples = records[:, 449:449 + 2 * 2045].copy().view(">u2").reshape(3, 409, 5)
    expected = samples.transpose(0, 2, 1)  # line, band, cell
    got = np.fromfile(os.path.join(work, "gac"), ">u2").reshape(3, 5, 409)
    check(np.array_equal(got, expected), "imp_avhrrgac cells differ from numpy's")

    for args, message in ((["scene.gac", "gac.img"], "must end with .kss"),
                          (["scene.gac"], "Input and Output filenames must be specified")):
        status, out, err = run("imp_avhrrgac", args, work)
        check(status == 1 and message in err, "imp_avhrrgac %s: %d %s" % (args, status, err))
    for what, content in (("truncated", data[:122 + 4540 + 100]), ("random", random_bytes()),
                          ("headers_only", data[:122 + 2 * 4540 + 4000])):
        name = write("gac_" + what, content)
        status, out, err = run("imp_avhrrgac", [name, "badgac_%s.kss" % what], work)
        check(status == 1 and err.strip() and no_outputs(work, "badgac_" + what),
              "imp_avhrrgac on a %s file: %d %s" % (what, status, err))


def lac_expected(records, swapped):
    words = np.frombuffer(b"".join(r[448:448 + 4 * 3412] for r in records),
                          ">u4" if swapped else "<u4").reshape(len(records), 3412)
    samples = np.stack([words >> 20 & 0x3FF, words >> 10 & 0x3FF, words & 0x3FF], axis=2)
    samples = samples.reshape(len(records), -1)
    padded = np.zeros((len(records), 2048 * 5), np.uint16)
    padded[:, :samples.shape[1]] = samples
    return padded.reshape(len(records), 2048, 5).transpose(0, 2, 1)


def lac():
    for swapped in (False, True):
        parts = fixtures.lac_records(3, swapped)
        tag = "swapped" if swapped else "plain"
        # On a tape image each record is two 7,400-byte blocks.
        blocks = parts[:1] + [p[i:i + 7400] for p in parts[1:] for i in (0, 7400)]
        env = tape_installation(os.path.join(work, "lac_" + tag), {"LacTape": blocks + [None]})
        write("disk_%s.lac" % tag, b"".join(parts))
        expected = lac_expected(parts[2:], swapped)
        for source, extra in (("LacTape", env), ("disk_%s.lac" % tag, env)):
            stem = "lac_%s_%s" % (tag, "tape" if extra and source == "LacTape" else "disk")
            status, out, err = run("imp_avhrrlac", ["-w", source, stem + ".kss"], work, env=extra)
            text = header_text(os.path.join(work, stem + ".kss"))
            check(status == 0 and header_value(text, "NrOfLines") == "3"
                  and header_value(text, "SensorName") == "LAC"
                  and header_value(text, "NrOfBands") == "5",
                  "imp_avhrrlac %s: %d %s %s\n%s" % (stem, status, out, err, text))
            order = "<u2" if header_value(text, "ByteOrder") == "LSBFirst" else ">u2"
            got = np.fromfile(os.path.join(work, stem), order).reshape(-1, 5, 2048)
            check(np.array_equal(got, expected), "imp_avhrrlac %s cells differ" % stem)

    status, out, err = run("imp_avhrrlac", ["-q", "disk_plain.lac", "q.kss"], work)
    check(status == 0 and "Dataset Name:\t\tLAC.TEST.SCENE" in out and no_outputs(work, "q"),
          "imp_avhrrlac -q: %d %s %s" % (status, out, err))
    parts = fixtures.lac_records(1, False)
    for what, content in (("headers_only", b"".join(parts[:2])), ("random", random_bytes()),
                          ("truncated", parts[0][:100])):
        name = write("lac_" + what, content)
        status, out, err = run("imp_avhrrlac", [name, "badlac_%s.kss" % what], work)
        check(status == 1 and (out + err).strip() and no_outputs(work, "badlac_" + what),
              "imp_avhrrlac on a %s file: %d %s %s" % (what, status, out, err))


# ----------------------------------------------------------------------------- NRSA and NOAA

def nrsa_expected(lines, cells, bands):
    l, b, i = np.meshgrid(np.arange(lines), np.arange(bands), np.arange(cells), indexing="ij")
    return ((l * 50 + b * 10 + i) % 256).astype(np.uint8)  # line, band, cell


def nrsa():
    records = fixtures.nrsa_records()
    # The program names its input by its absolute path, so the tape drive is named by one.
    env = tape_installation(os.path.join(work, "nrsa"),
                            {os.path.join(work, "NrsaTape"): records + [None]})
    write("tape.nrsa", b"".join(records))
    expected = nrsa_expected(3, 10, 4)
    for source in ("NrsaTape", "tape.nrsa"):
        stem = "nrsa_" + source.replace(".", "_")
        status, out, err = run("imp_nrsa", [source, stem + ".kss"], work, env=env)
        text = header_text(os.path.join(work, stem + ".kss"))
        got = np.fromfile(os.path.join(work, stem), np.uint8)
        check(status == 0 and header_value(text, "NrOfBands") == "4"
              and header_value(text, "Datum") == "WGS84"
              and header_value(text, "Projection") == "LOCAL"
              and header_value(text, "Xdimension") == "36.25"
              and got.size == expected.size and np.array_equal(got.reshape(3, 4, 10), expected),
              "imp_nrsa %s: %d %s %s\n%s" % (source, status, out, err, text))
    status, out, err = run("imp_nrsa", ["-b", "3,1", "-l", "2-3", "NrsaTape", "sel.kss"], work,
                           env=env)
    text = header_text(os.path.join(work, "sel.kss"))
    got = np.fromfile(os.path.join(work, "sel"), np.uint8)
    check(status == 0 and header_value(text, "NrOfBands") == "2" and '"Band 3"' in text
          and got.size == 2 * 2 * 10
          and np.array_equal(got.reshape(2, 2, 10), expected[1:3][:, [2, 0]]),
          "imp_nrsa -b 3,1 -l 2-3: %d %s\n%s" % (status, err, text))
    status, out, err = run("imp_nrsa", ["-t", "NrsaTape"], work, env=env)
    check(status == 0 and "num_lines = 3" in out + err and "file_org = BIL" in out + err
          and "cell_size_x         = 36.250000" in out + err
          and not os.path.exists(os.path.join(work, "NrsaTape")),
          "imp_nrsa -t: %d %s %s" % (status, out, err))
    bsq = fixtures.nrsa_records(organisation="bsq")
    write("bsq.nrsa", b"".join(bsq))
    status, out, err = run("imp_nrsa", ["bsq.nrsa", "bsq.kss"], work)
    check(status == 1 and "BSQ organisation is not supported" in err and no_outputs(work, "bsq"),
          "imp_nrsa on BSQ: %d %s" % (status, err))
    whole = b"".join(records)
    for what, content in (("truncated", whole[:-5]), ("random", random_bytes()),
                          ("too_wide", b"".join(fixtures.nrsa_records(record_length=20))),
                          ("too_many_lines", b"".join(fixtures.nrsa_records()[:-4]))):
        name = write("nrsa_" + what, content)
        status, out, err = run("imp_nrsa", [name, "badnrsa_%s.kss" % what], work)
        check(status == 1 and err.strip() and no_outputs(work, "badnrsa_" + what),
              "imp_nrsa on a %s file: %d %s" % (what, status, err))


def noaa():
    write("two.noaa", fixtures.noaa_file(2, 3, 2, [[1, 2, 3, 4, 5, 6], [7, 8, 9, 10, 11, 12]]))
    status, out, err = run("imp_noaa", ["two.noaa", "noaa.kss"], work)
    text = header_text(os.path.join(work, "noaa.kss"))
    check(status == 0 and read(os.path.join(work, "noaa")) == bytes([1, 3, 5, 2, 4, 6,
                                                                      7, 9, 11, 8, 10, 12])
          and header_value(text, "NrOfLines") == "2" and header_value(text, "NrOfBands") == "2"
          and header_value(text, "Xdimension") == "1.100000",
          "imp_noaa two lines: %d %s\n%s" % (status, err, text))
    rng = np.random.default_rng(3)
    cells = rng.integers(0, 256, (5, 7, 3), dtype=np.uint8)  # line, cell, band
    write("big.noaa", fixtures.noaa_file(5, 7, 3, [r.tobytes() for r in cells]))
    status, out, err = run("imp_noaa", ["big.noaa", "big.kss"], work)
    got = np.fromfile(os.path.join(work, "big"), np.uint8).reshape(5, 3, 7)
    check(status == 0 and np.array_equal(got, cells.transpose(0, 2, 1)),
          "imp_noaa cells differ from numpy's: %d %s" % (status, err))
    status, out, err = run("imp_noaa", ["-t", "big.noaa"], work)
    check(status == 0 and "# of lines, cols : 5, 7" in out and "Blocking factor  : 21" in out,
          "imp_noaa -t: %d %s" % (status, out))
    whole = fixtures.noaa_file(5, 7, 3, [r.tobytes() for r in cells])
    for what, content, code in (("short", whole[:300], 3), ("random", random_bytes(), None),
                                ("truncated", whole[:-1], 10),
                                ("huge", fixtures.noaa_file(99999, 99999, 999, []), 3),
                                ("lines_missing", fixtures.noaa_file(9, 7, 3, []), 10)):
        name = write("noaa_" + what, content)
        status, out, err = run("imp_noaa", [name, "badnoaa_%s.kss" % what], work)
        check((status == code if code else status in (3, 10)) and err.strip()
              and no_outputs(work, "badnoaa_" + what),
              "imp_noaa on a %s file: %d %s" % (what, status, err))
    for args, code in ((["big.noaa", "x.img"], 2), (["big.noaa"], 1), (["nope", "n.kss"], 3)):
        status, out, err = run("imp_noaa", args, work)
        check(status == code, "imp_noaa %s: %d, not %d" % (args, status, code))


# ----------------------------------------------------------------------------- DISIMP, S600, CT2T

def vax_values(raw):
    """numpy's decoding of VAX F reals (two 16-bit words, least significant byte first, sign and
    exponent in the first): the words exchanged are an IEEE pattern of four times the value."""
    words = np.frombuffer(raw, "<u2").reshape(-1, 2).astype(np.uint32)
    bits = (words[:, 0] << 16) | words[:, 1]
    values = bits.view(np.float32) / np.float32(4)
    values[(bits >> 23 & 0xFF) == 0] = 0
    return values


def disimp():
    rng = np.random.default_rng(7)
    reals = np.round(rng.uniform(-500, 500, (3, 2, 5)), 2).astype(np.float32)
    shorts = rng.integers(-3000, 3000, (3, 2, 6)).astype(np.int16)
    for tag, form, swapped, cells, bits in (("std_swapped", "standard", True, reals, 32),
                                            ("ips2", "ips2", False, shorts, 16),
                                            ("ips3_swapped", "ips3", True, reals, 32)):
        data = fixtures.disimp_file(cells, form=form, swapped=swapped, origin=2, bits=bits)
        write(tag + ".dis", data)
        status, out, err = run("imp_disimp", [tag + ".dis", tag + ".kss"], work)
        text = header_text(os.path.join(work, tag + ".kss"))
        lines, bands, width = cells.shape
        width += width % 2
        header = 1024 if form == "standard" else 1536
        raw = data[header:]
        if bits == 32:
            stored = np.frombuffer(raw, np.uint8).reshape(-1, 4)
            if swapped:
                stored = stored[:, ::-1]
            values = (np.frombuffer(stored.tobytes(), "<f4") if form == "ips3"
                      else vax_values(stored.tobytes()))
            dtype = "<f4"
        else:
            values = np.frombuffer(raw, ">i2" if swapped else "<i2")
            dtype = "<i2"
        expected = values.reshape(lines, bands, width)[::-1]  # bottom-left origin: flipped
        got = np.fromfile(os.path.join(work, tag), dtype)
        check(status == 0 and got.size == expected.size
              and np.array_equal(got.reshape(expected.shape), expected)
              and header_value(text, "RegistrationCellY") == str(lines)
              and header_value(text, "Xdimension") == "30",
              "imp_disimp %s: %d %s %s\n%s\n%s\n%s" % (tag, status, out, err, text, got,
                                                      expected))
    # A window of a bottom-right image: lines flipped within the window, cells reversed.
    bytes_ = rng.integers(0, 256, (6, 1, 8)).astype(np.uint8)
    write("br.dis", fixtures.disimp_file(bytes_, origin=4, bits=8))
    status, out, err = run("imp_disimp", ["-l", "2-4", "-c", "2-5", "br.dis", "br.kss"], work)
    got = np.fromfile(os.path.join(work, "br"), np.uint8)
    expected = bytes_[1:4, 0, ::-1][::-1, 1:5]
    check(status == 0 and got.size == 12 and np.array_equal(got.reshape(3, 4), expected),
          "imp_disimp window of a bottom-right image: %d %s\n%s\n%s" % (status, err, got,
                                                                        expected))
    whole = fixtures.disimp_file(reals, origin=1)
    for what, content in (("truncated", whole[:-3]), ("random", random_bytes()),
                          ("short_header", whole[:600]), ("not_h", b"X" + whole[1:]),
                          ("huge", fixtures.disimp_file(np.zeros((1, 1, 1), np.float32))[:58]
                           + struct.pack("<h", 30000) + whole[60:])):
        name = write("dis_" + what, content)
        status, out, err = run("imp_disimp", [name, "baddis_%s.kss" % what], work)
        check(status == 1 and (out + err).strip() and no_outputs(work, "baddis_" + what),
              "imp_disimp on a %s file: %d %s %s" % (what, status, out, err))


def s600():
    rng = np.random.default_rng(9)
    cases = (("ii", rng.integers(0, 65535, (2, 5, 300)).astype(np.uint16), 2, 1024, False),
             ("ii8", rng.integers(0, 255, (1, 7, 130)).astype(np.uint8), 1, 1536, True),
             ("float_be", rng.uniform(-1, 1, (2, 3, 129)).astype(np.float32), 4, 0, True))
    for tag, cells, code, prefix, big in cases:
        write(tag + ".s600", fixtures.s600_file(cells, code, prefix=prefix, big_endian=big))
        status, out, err = run("imp_s600", [tag + ".s600", tag + ".kss"], work)
        text = header_text(os.path.join(work, tag + ".kss"))
        order = "<" if header_value(text, "ByteOrder") == "LSBFirst" else ">"
        got = np.fromfile(os.path.join(work, tag), cells.dtype.newbyteorder(order))
        bands, lines, width = cells.shape
        check(status == 0 and got.size == cells.size
              and np.array_equal(got.reshape(lines, bands, width), cells.transpose(1, 0, 2)),
              "imp_s600 %s: %d %s %s\n%s" % (tag, status, out, err, text))
    good = fixtures.s600_file(cases[0][1], 2, prefix=1024)
    fourth = bytearray(good)
    fourth[1024 + 20:1024 + 24] = struct.pack("<i", 2)
    more = bytearray(good)
    more[1024 + 12:1024 + 16] = struct.pack("<i", 5000)
    for what, content in (("truncated", good[:-100]), ("random", random_bytes()),
                          ("fourth_dimension", bytes(fourth)), ("more_lines", bytes(more)),
                          ("short", good[:300])):
        name = write("s600_" + what, content)
        status, out, err = run("imp_s600", [name, "bads600_%s.kss" % what], work)
        check(status == 1 and err.strip() + out.strip() and no_outputs(work, "bads600_" + what),
              "imp_s600 on a %s file: %d %s %s" % (what, status, out, err))


def ct2t():
    records = fixtures.ct2t_records()
    env = tape_installation(os.path.join(work, "ct2t"), {"Ct2tTape": records + [None],
                                                          "EmptyCt2t": [None]})
    status, out, err = run("imp_ct2t", ["Ct2tTape", "ct.kss"], work, env=env)
    text = header_text(os.path.join(work, "ct.kss"))
    got = np.fromfile(os.path.join(work, "ct"), np.uint8).reshape(300, 3, 64)
    check(status == 0 and header_value(text, "NrOfLines") == "300"
          and header_value(text, "NrOfCellsPerLine") == "64"
          and '"Red"' in text and '"Green"' in text and '"Blue"' in text
          and list(got[0, :, 0]) == [205, 195, 185] and list(got[0, :, 1]) == [0, 155, 155],
          "imp_ct2t over 300 records: %d %s %s\n%s" % (status, out, err, text))
    cmyk = np.frombuffer(b"".join(records), np.uint8).reshape(300, 64, 4).astype(int)
    expected = np.clip(255 - cmyk[:, :, :3] - cmyk[:, :, 3:], 0, 255).transpose(0, 2, 1)
    check(np.array_equal(got, expected), "imp_ct2t cells differ from numpy's")
    status, out, err = run("imp_ct2t", ["-b", "1", "-l", "11-20", "Ct2tTape", "ctw.kss"], work,
                           env=env)
    got = np.fromfile(os.path.join(work, "ctw"), np.uint8)
    check(status == 0 and got.size == 10 * 3 * 64
          and np.array_equal(got.reshape(10, 3, 64), expected[10:20]),
          "imp_ct2t -b 1 -l 11-20: %d %s" % (status, err))
    # The line width is the first record's: 1,024 bytes on a tape, 20,004 (the most a read
    # takes) a record of a disk copy.
    wide = np.random.default_rng(11).integers(0, 256, (2, 20004), dtype=np.uint8)
    write("wide.ct2t", wide.tobytes())
    env_1024 = tape_installation(os.path.join(work, "ct2t_1024"),
                                 {"Ct1024": [bytes(range(256)) * 4] * 2 + [None]})
    for source, stem, cells, extra in (("Ct1024", "ct1024", 256, env_1024),
                                       ("wide.ct2t", "ctwide", 5001, None)):
        status, out, err = run("imp_ct2t", [source, stem + ".kss"], work, env=extra)
        text = header_text(os.path.join(work, stem + ".kss"))
        check(status == 0 and header_value(text, "NrOfCellsPerLine") == str(cells)
              and header_value(text, "NrOfLines") == "2"
              and os.path.getsize(os.path.join(work, stem)) == 2 * 3 * cells,
              "imp_ct2t %s: %d %s %s\n%s" % (source, status, out, err, text))
    cells = wide.reshape(2, 5001, 4).astype(int)
    expected = np.clip(255 - cells[:, :, :3] - cells[:, :, 3:], 0, 255).transpose(0, 2, 1)
    check(np.array_equal(np.fromfile(os.path.join(work, "ctwide"), np.uint8).reshape(2, 3, 5001),
                         expected), "imp_ct2t 5,001 cells differ from numpy's")
    for source, stem in (("EmptyCt2t", "cte"), ("empty_disk", "ctd")):
        write("empty_disk", b"")
        status, out, err = run("imp_ct2t", [source, stem + ".kss"], work, env=env)
        check(status == 1 and (out + err).strip() and no_outputs(work, stem),
              "imp_ct2t on %s: %d %s %s" % (source, status, out, err))


# ----------------------------------------------------------------------------- XT

def bpxt():
    rng = np.random.default_rng(13)
    bands = rng.integers(-30000, 30000, (2, 3, 5)).astype(np.int16)
    header, files = fixtures.xt_files(bands)
    os.makedirs(os.path.join(work, "xtdir"))
    write("xtdir/scene.hdr", header)
    for name, body in files.items():
        write("xtdir/" + name, body)
    status, out, err = run("imp_bpxt", ["xtdir/scene.hdr", "xt.kss"], work)
    text = header_text(os.path.join(work, "xt.kss"))
    got = np.fromfile(os.path.join(work, "xt"), "<i2")
    check(status == 0 and got.size == bands.size
          and np.array_equal(got.reshape(3, 2, 5), bands.transpose(1, 0, 2))
          and float(header_value(text, "Xdimension")) == 30
          and float(header_value(text, "Ydimension")) == 30
          and '"Z1"' in text and '"nT"' in text,
          "imp_bpxt: %d %s %s\n%s" % (status, out, err, text))
    # The corner's coordinates in the header's raw space.
    block = text.split("RegistrationCoord Begin", 1)[-1]
    check(float(header_value(block, "MetersX") or "nan") == 1015.0
          and float(header_value(block, "MetersY") or "nan") == 4985.0,
          "imp_bpxt registration 15 units inside the corner:\n" + text)
    status, out, err = run("imp_bpxt", ["-b", "2,1", "xtdir/scene.hdr", "xtb.kss"], work)
    got = np.fromfile(os.path.join(work, "xtb"), "<i2")
    check(status == 0 and got.size == bands.size
          and np.array_equal(got.reshape(3, 2, 5), bands[::-1].transpose(1, 0, 2)),
          "imp_bpxt -b 2,1: %d %s" % (status, err))

    # FLOAT cells are VAX F reals, with 1e30 as the null value; a band file without a label is
    # read from its first byte, of the default type BYTE, sized by the header file.
    reals = np.round(rng.uniform(-1000, 1000, (2, 3, 130)), 3).astype(np.float32)
    for tag, cells, kind, labelled, dtype in (("float", reals, "FLOAT", True, "<f4"),
                                              ("plain", rng.integers(0, 256, (2, 4, 7)),
                                               "BYTE", False, "u1")):
        header_f, files_f = fixtures.xt_files(cells, names=("A_%s.IMG" % tag, "B_%s.IMG" % tag),
                                              labelled=labelled, data_type=kind)
        write("xtdir/%s.hdr" % tag, header_f)
        for name, body in files_f.items():
            write("xtdir/" + name, body)
        status, out, err = run("imp_bpxt", ["xtdir/%s.hdr" % tag, "xt_%s.kss" % tag], work)
        text = header_text(os.path.join(work, "xt_%s.kss" % tag))
        got = np.fromfile(os.path.join(work, "xt_" + tag), dtype)
        count, lines, width = cells.shape
        check(status == 0 and got.size == cells.size
              and np.array_equal(got.reshape(lines, count, width), cells.transpose(1, 0, 2))
              and (kind != "FLOAT" or
                   float(header_value(text, "NullCellValue")) == float(np.float32(1e30))),
              "imp_bpxt %s: %d %s %s\n%s" % (tag, status, out, err, text))

    write("xtdir/outside.hdr", header.replace(b"RED.IMG", b"../red.img"))
    write("xtdir/short.hdr", header.replace(b"GREEN.IMG", b"SHORT.IMG"))
    write("xtdir/short.img", files["green.img"][:-100])
    write("xtdir/none.hdr", b"SAMPLES 1 5\nLINES 1 3\n")
    write("xtdir/random.hdr", random_bytes())
    for what in ("outside", "short", "none", "random"):
        status, out, err = run("imp_bpxt", ["xtdir/%s.hdr" % what, "badxt_%s.kss" % what], work)
        check(status == 1 and (out + err).strip() and no_outputs(work, "badxt_" + what),
              "imp_bpxt on a %s header: %d %s %s" % (what, status, out, err))


def write_failures():
    """A data file that cannot take the lines (a link to /dev/full) ends the import with its
    failure code, its message and no header left; the link, which the import did not make,
    stays."""
    for program, source, code, message in (
            ("imp_segy", "ibm.segy", 11, "Could not write output line"),
            ("imp_segy2", "ibm.segy", 11, "Could not write output line"),
            ("imp_avhrrgac", "scene.gac", 1, "Error Writing output dataset scanline # 0"),
            ("imp_noaa", "two.noaa", 11, "Could not write output line")):
        stem = "full_" + program
        link = os.path.join(work, stem)
        os.symlink("/dev/full", link)
        status, out, err = run(program, [source, stem + ".kss"], work)
        check(status == code and message in err and not os.path.exists(link + ".kss") and
              os.path.islink(link) and os.readlink(link) == "/dev/full",
              "%s onto a full device: %d, not %d: %s %s" % (program, status, code, out, err))


segy()
gac()
lac()
nrsa()
noaa()
disimp()
s600()
ct2t()
bpxt()
write_failures()
finish()
