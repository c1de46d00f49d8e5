"""hc_pcl, hc_pcldither, hc_pclthresh, hc_pclthresh2, hc_pclsep, hc_escprint2, hc_print5 and
hc_plotter: their jobs decoded and compared with the pictures sent, screened here with numpy from
the printers' matrices; PCL's mode 2 also decoded by libtiff."""
import os
import subprocess

import numpy as np

from hardcopy_support import BIN, WRITE_FAILED, check, finish, raw_stream, run, workdir
from plotter_languages import (ESC, four_line_job, packbits_by_libtiff, pcl_events, pcl_rows,
                               plotter_records)

MATRIX4 = np.array([8, 136, 40, 168, 200, 72, 232, 104, 56, 184, 24, 152, 248, 120, 216, 88])
MATRIX5 = np.array([10, 140, 60, 170, 30, 200, 100, 230, 120, 210, 80, 190, 50, 160, 90, 240,
                    130, 220, 110, 250, 40, 150, 70, 180, 20])


def thresholds(matrix, size, height, width):
    """The threshold of every dot: matrix[(y mod size) + size * (x mod size)]."""
    y, x = np.mgrid[0:height, 0:width]
    return matrix[(y % size) + size * (x % size)]


def words(pic, top=0):
    p = pic.astype(np.uint32)
    return (np.uint32(top) << 24) | (p[..., 0] << 16) | (p[..., 1] << 8) | p[..., 2]


def stream(pic, top=0):
    return raw_stream(pic.shape[1], pic.shape[0], words(pic, top).astype("<u4").tobytes())


def flat(width, height, rgb):
    return np.tile(np.array(rgb, dtype=np.uint8), (height, width, 1))


def varied(width, height, seed=3):
    """Flat areas, ramps and noise."""
    rng = np.random.default_rng(seed)
    pic = rng.integers(0, 256, (height, width, 3)).astype(np.uint8)
    pic[: height // 3] = np.linspace(0, 255, width).astype(np.uint8)[None, :, None]
    pic[height // 3: 2 * height // 3, : width // 2] = (200, 30, 90)
    pic[height // 3: 2 * height // 3, width // 2:] = 255
    return pic


def bits(array, width):
    """Plane bytes (..., n) as dots (..., width)."""
    return np.unpackbits(np.asarray(array, dtype=np.uint8), axis=-1)[..., :width].astype(bool)


def grey(pic):
    p = pic.astype(np.int64)
    return (77 * p[..., 0] + 150 * p[..., 1] + 29 * p[..., 2]) >> 8


def commands(events):
    return [e for e in events if e[0] != "data"]


def pcl_mono():
    pic = varied(37, 9)
    code, out, err = run("hc_pcl", [], stream(pic))
    events = pcl_events(out)
    head = [("cmd", "*r", None, "B"), ("cmd", "*t", 300, "R"), ("cmd", "*r", 37, "S"),
            ("cmd", "*b", 0, "M"), ("cmd", "*r", 0, "A")]
    check(code == 0 and out.startswith(ESC + b"*rB" + ESC + b"*t300R") and events[:5] == head,
          "hc_pcl: header %s" % events[:5])
    check(out.endswith(ESC + b"*rB\f"), "hc_pcl: trailer %r" % out[-8:])
    rows = pcl_rows(events, 5)
    got = bits(np.array([r[0] for r in rows]), 37)
    want = grey(pic) < thresholds(MATRIX4, 4, 9, 37)
    check(len(rows) == 9 and np.array_equal(got, want), "hc_pcl: the screened picture differs")
    for top, name, expect in ((1, "0x01808080", np.ones((8, 8), bool)),
                              (0, "0x00808080", thresholds(MATRIX4, 4, 8, 8) > 128)):
        code, out, err = run("hc_pcl", [], stream(flat(8, 8, (128, 128, 128)), top))
        got = bits(np.array([r[0] for r in pcl_rows(pcl_events(out), 1)]), 8)
        check(np.array_equal(got, expect), "hc_pcl %s:\n%s" % (name, got.astype(int)))


def pcl_colour():
    white = stream(flat(16, 4, (255, 255, 255)))
    code, out, err = run("hc_pcldither", [], white)
    check(code == 0 and out.startswith(ESC + b"*t180R" + ESC + b"*r16S" + ESC + b"*r3U" + ESC
                                       + b"*r0A"), "hc_pcldither: header %r" % out[:30])
    check(out.endswith(ESC + b"*rB\r\n\r\n"), "hc_pcldither: trailer")
    rows = pcl_rows(pcl_events(out), 2)
    check(len(rows) == 4 and all(len(r) == 3 and all((p == 255).all() for p in r) for r in rows),
          "hc_pcldither on white, PaintJet: every bit")
    check(out.count(ESC + b"*b0W") == 4, "hc_pcldither: a W transfer of no bytes ends each line")
    code, out, err = run("hc_pcldither", ["-D", "-v", "-v"], white)
    check(code == 0 and out.startswith(ESC + b"*t180R" + ESC + b"*r16S" + ESC + b"*r-3U"),
          "hc_pcldither -D: header")
    check(out.endswith(ESC + b"*rbC\r\n\r\n"), "hc_pcldither -D: trailer")
    rows = pcl_rows(pcl_events(out), 2)
    check(len(rows) == 4 and all(len(r) == 3 and not any(p.any() for p in r) for r in rows),
          "hc_pcldither on white, DeskJet: no bit")
    check("hc_pcldither: A total of 256 bytes (0K) of input was processed.\n" in err,
          "hc_pcldither -v -v: %r" % err)
    code, out, err = run("hc_pcldither", ["-v"], white)
    check(code == 0 and "A total of" not in err, "hc_pcldither -v: %r" % err)
    # Ink on grey: PaintJet planes are the DeskJet planes inverted.
    pic = flat(64, 16, (100, 150, 200))
    paint = pcl_rows(pcl_events(run("hc_pcldither", ["-d", "300"], stream(pic))[1]), 8)
    desk = pcl_rows(pcl_events(run("hc_pcldither", ["-d", "300", "-D"], stream(pic))[1]), 8)
    check(all(np.array_equal(a, 255 - b) for ra, rb in zip(paint, desk) for a, b in zip(ra, rb)),
          "hc_pcldither: PaintJet and DeskJet planes")
    code, out, err = run("hc_pcldither", ["-Q"], white)
    check(code == 10 and "-D Device is DeskJet, rather than PaintJet" in err and out == b"",
          "hc_pcldither -Q: status %d" % code)

    for program in ("hc_pclthresh", "hc_pclthresh2"):
        code, out, err = run(program, [], stream(flat(16, 5, (0, 0, 0))))
        events = pcl_events(out)
        check(code == 0 and commands(events)[:4] == [
            ("cmd", "*t", 0, "R"), ("cmd", "*r", 16, "S"), ("cmd", "*r", 3, "U"),
            ("cmd", "*r", 0, "A")], "%s: header %s" % (program, events[:4]))
        rows = pcl_rows(events, 2)
        check(len(rows) == 4 and not any(p.any() for r in rows for p in r),
              "%s on black: %d rows, no bit" % (program, len(rows)))
        check(out.endswith(ESC + b"*rB\f\r\n\r\n"), "%s: trailer" % program)
        check("%s: Generating output image of 16 width and 5 height.\n" % program in err and
              "%s: A total of 320 bytes (0K) of input was processed.\n" % program in err,
              "%s: messages %r" % (program, err))
        rows = pcl_rows(pcl_events(run(program, ["-d", "150"], stream(flat(16, 3, (255,) * 3)))[1]),
                        2)
        check(len(rows) == 2 and all((p == 255).all() for r in rows for p in r),
              "%s on white: every bit" % program)
        # The error diffusion keeps each channel's share.
        pic = flat(200, 60, (64, 128, 230))
        rows = pcl_rows(pcl_events(run(program, [], stream(pic))[1]), 25)
        shares = bits(np.array(rows), 200).mean(axis=(0, 2))
        check(np.allclose(shares, np.array([64, 128, 230]) / 255, atol=0.03),
              "%s: channel shares %s" % (program, shares))
        # -S 1 and -S 2 pass one way; the default alternates.
        pic = varied(40, 8)
        runs = {s: run(program, ["-S", s] if s else [], stream(pic))[1] for s in ("", "1", "2")}
        check(len({runs[""], runs["1"], runs["2"]}) == 3, "%s: pass directions" % program)
        first = {k: pcl_rows(pcl_events(v), 5)[0] for k, v in runs.items()}
        check(np.array_equal(first[""], first["1"]) and not np.array_equal(first[""], first["2"]),
              "%s: the first line runs left to right" % program)
    code, out, err = run("hc_pclthresh2", [], raw_stream(1441, 1))
    check(code == 2 and out == b"" and "hc_pclthresh2: Bad width or height info.\n" in err,
          "hc_pclthresh2, 1441 dots: status %d" % code)


def separate(pic, ucrb=0, addb=255, ucrm=127, ucry=0):
    p = pic.astype(np.int64)
    c, m, y = 255 - p[..., 0], 255 - p[..., 1], 255 - p[..., 2]
    k = np.minimum(np.minimum(c, m), y)
    g = np.where(k > ucrb, k - ucrb, 0)
    c, m, y = c - g, m - g, y - g
    black = np.minimum(g * addb // 255, 255)
    return (black, np.maximum(c, 0), np.maximum(m - c * ucrm // 255, 0),
            np.maximum(y - m * ucry // 255, 0))


def pclsep_planes(args, pic):
    code, out, err = run("hc_pclsep", args, stream(pic))
    check(code == 0, "hc_pclsep %s: status %d %s" % (args, code, err))
    h, w, _ = pic.shape
    rows = pcl_rows(pcl_events(out), (w + 7) // 8)
    return out, bits(np.array(rows), w)  # (lines, plane, dots): black, cyan, magenta, yellow


def screened(inks, h, w):
    t = thresholds(MATRIX5, 5, h, w)
    black = inks[0] >= t
    return np.array([black] + [(ink >= t) & ~black for ink in inks[1:]]).transpose(1, 0, 2)


def pcl_separation(work):
    out, planes = pclsep_planes([], flat(12, 10, (0, 0, 0)))
    check(out.startswith(ESC + b"E" + ESC + b"*t150R" + ESC + b"*b0M" + ESC + b"*r12S" + ESC
                         + b"*r10T" + ESC + b"*r0A") and out.endswith(ESC + b"E"),
          "hc_pclsep: header and trailer")
    check(planes[:, 0].all() and not planes[:, 1:].any(), "hc_pclsep on black: only black bits")
    t = thresholds(MATRIX5, 5, 10, 12)
    _, planes = pclsep_planes(["-b", "1"], flat(12, 10, (0, 0, 0)))
    check(not planes[:, 0].any() and planes[:, 1].all() and planes[:, 3].all() and
          np.array_equal(planes[:, 2], t <= 128), "hc_pclsep -b 1 on black")
    _, planes = pclsep_planes(["-a", "0.5"], flat(12, 10, (0, 0, 0)))
    check(np.array_equal(planes[:, 0], t <= 127), "hc_pclsep -a 0.5 on black")
    _, planes = pclsep_planes([], flat(12, 10, (255, 255, 255)))
    check(not planes.any(), "hc_pclsep on white: no bit")
    out, _ = pclsep_planes(["-c"], flat(800, 2, (255, 255, 255)))
    check(out.count(ESC + b"*b2V\x9d\x00") == 6 and out.count(ESC + b"*b2W\x9d\x00") == 2,
          "hc_pclsep -c: a white plane of 800 dots is 9D 00")

    pic = varied(203, 30)
    for args, inks in (([], separate(pic)),
                       (["-m", "0.2", "-y", "0.3", "-b", "0.1", "-a", "0.8", "-d", "300"],
                        separate(pic, 25, 204, 51, 76))):
        _, planes = pclsep_planes(args, pic)
        check(np.array_equal(planes, screened(inks, 30, 203)),
              "hc_pclsep %s: the separation differs" % args)
    out, plain = pclsep_planes([], pic)
    packed, planes = pclsep_planes(["-c"], pic)
    check(b"*b2M" in packed and np.array_equal(planes, plain),
          "hc_pclsep -c: decoded planes differ from the uncompressed ones")
    bodies = [e[4] for e in pcl_events(packed) if e[0] == "data"]
    by_libtiff = packbits_by_libtiff(work, bodies, 26, "pclsep")
    check(np.array_equal(bits(by_libtiff, 203), plain.reshape(-1, 203)),
          "hc_pclsep -c: libtiff decodes the planes differently")
    check(len(packed) < len(out), "hc_pclsep -c: %d bytes against %d" % (len(packed), len(out)))


def four_line():
    pic = varied(30, 5)
    code, out, err = run("hc_escprint2", [], stream(pic))
    lines, codes, bands, rest = four_line_job(out)
    check(code == 0 and codes == ["048<", "159=", "26:>", "37;?", "048<"],
          "hc_escprint2: codes %s" % codes)
    check(bands == [3] and rest == bytes([0x1b, 0x41, 0x1b, 0x23, 0x2a, 0x30, 0x0c]),
          "hc_escprint2: ESC A after %s, trailer %r" % (bands, rest))
    t = thresholds(MATRIX4, 4, 5, 30)
    c, m, y = pic[..., 0] < t, pic[..., 1] < t, pic[..., 2] < t
    k = c & m & y
    want = np.array([k, m & ~k, y & ~k, c & ~k]).transpose(1, 0, 2)
    check(np.array_equal(bits(np.array(lines), 30), want), "hc_escprint2: planes differ")
    check(all(l.shape == (4, 4) for l in lines), "hc_escprint2: (30 + 7) / 8 bytes a plane")


def three_heads():
    code, out, err = run("hc_print5", [], stream(flat(100, 1, (0, 0, 0))))
    check(code == 0 and len(out) == 101 * 1296, "hc_print5, one line: %d bytes" % len(out))
    lines = np.frombuffer(out, dtype=np.uint8).reshape(101, 3, 432)
    inked = bits(lines, 3456)
    full = np.zeros(3456, bool)
    full[:100] = True
    want = np.zeros_like(inked)
    want[0, 0], want[50, 1], want[100, 2] = full, full, full
    check(np.array_equal(inked, want), "hc_print5: magenta in the first line, yellow in the 51st, "
          "cyan in the 101st")
    pic = varied(70, 120)
    code, out, err = run("hc_print5", [], stream(pic))
    lines = bits(np.frombuffer(out, dtype=np.uint8).reshape(-1, 3, 432), 3456)
    check(code == 0 and len(lines) == 220 and not lines[:, :, 70:].any(),
          "hc_print5: %d lines" % len(lines))
    t = thresholds(MATRIX4, 4, 120, 70)
    for plane, channel, delay in ((0, 1, 0), (1, 2, 50), (2, 0, 100)):
        want = np.zeros((220, 70), bool)
        want[delay:delay + 120] = pic[..., channel] < t
        check(np.array_equal(lines[:, plane, :70], want), "hc_print5: plane %d" % plane)


def plotter():
    pic = np.zeros((2, 16, 3), dtype=np.uint8)
    pic[1] = 255
    code, out, err = run("hc_plotter", ["20", "7"], stream(pic))
    want = (bytes.fromhex("18010000 18020000 18022400 c022") + b"IDKSM-Versatec version - 1.0!!!!@@"
            + bytes.fromhex("18020b00 8200 0700 0300 0300 ffff00")
            + bytes.fromhex("18020500 0300 ffff00") + bytes.fromhex("18020500 0300 000000")
            + bytes.fromhex("18020600 ffffcc020c00 18030000"))
    check(code == 0 and out == want, "hc_plotter 20 7: %s" % out.hex())
    pic = varied(21, 12)
    for width in (8, 40):
        code, out, err = run("hc_plotter", [str(width), "300000"], stream(pic))  # 0x493e0
        records = plotter_records(out)
        b = (width + 7) // 8
        start = records[3]
        check(start[0] == 0x0218 and start[1][:8] == bytes([0x82, 0, 0xe0, 0x93, b, 0, b, 0]),
              "hc_plotter %d: start record %s" % (width, start[1][:8].hex()))
        lines = [r[1][2:] for r in records[4:-2]]
        got = bits(np.array([np.frombuffer(l, dtype=np.uint8) for l in lines]), 8 * b)
        screen = grey(pic) < thresholds(MATRIX4, 4, 12, 21)
        want = np.zeros((12, 8 * b), bool)
        want[:, :min(21, 8 * b)] = screen[:, :8 * b]
        check(len(lines) == 12 and np.array_equal(got, want), "hc_plotter %d: lines" % width)
    for args in ([], ["20"], ["x", "7"], ["0", "7"]):
        code, out, err = run("hc_plotter", args, stream(pic))
        check(code == 10 and out == b"" and
              "hc_plotter: Usage: %s plot_width start_number\n" % os.path.join(BIN, "hc_plotter")
              in err, "hc_plotter %s: status %d %r" % (args, code, err))


FILTERS = (  # program, arguments, widest line, the end it writes after a line cut short
    ("hc_escprint2", [], 2414, bytes([0x1b, 0x41, 0x1b, 0x23, 0x2a, 0x30, 0x0c])),
    ("hc_print5", [], 2750, None),
    ("hc_pcl", [], 4500, ESC + b"*rB\f"),
    ("hc_plotter", ["20", "7"], 32766, bytes.fromhex("18020600ffffcc020c0018030000")),
    ("hc_pcldither", [], 32767, ESC + b"*rB\r\n\r\n"),
    ("hc_pclthresh", [], 4000, ESC + b"*rB\f\r\n\r\n"),
    ("hc_pclthresh2", [], 1440, ESC + b"*rB\f\r\n\r\n"),
    ("hc_pclsep", [], 65535, b""),
)


def failures():
    for program, args, widest, end in FILTERS:
        # The dither library reads the header of hc_pcldither and refuses it with status 1.
        refused = 1 if program == "hc_pcldither" else 2
        code, out, err = run(program, args, b"\0" * 7)
        check(code == 1 and out == b"", "%s, 7 header bytes: status %d" % (program, code))
        for size in ((0, 3), (widest + 1, 1)):
            code, out, err = run(program, args, raw_stream(*size))
            check(code == refused and out == b"", "%s %s: status %d" % (program, size, code))
        code, out, err = run(program, args, raw_stream(4, 3, b"\x80" * 20))
        # hc_pcldither's line message is the dither library's, which counts from 1.
        line = "#2" if program == "hc_pcldither" else "#1"
        check(code == 3 and "%s: Unable to read scan line %s.\n" % (program, line) in err,
              "%s, a line cut short: status %d %r" % (program, code, err))
        if program == "hc_print5":
            check(len(out) == 101 * 1296, "hc_print5, a line cut short: %d bytes" % len(out))
        elif program == "hc_pclsep":
            check(not out.endswith(ESC + b"E"), "hc_pclsep, a line cut short: a trailer")
        else:
            check(out.endswith(end), "%s, a line cut short: end %r" % (program, out[-16:]))
        with open("/dev/full", "wb") as full:
            r = subprocess.run([os.path.join(BIN, program)] + args,
                               input=stream(varied(64, 40)), stdout=full, stderr=subprocess.PIPE,
                               timeout=600)
        check(r.returncode == 1 and WRITE_FAILED.search(r.stderr),
              "%s to a full device: status %d %r" % (program, r.returncode, r.stderr[-200:]))
    code, out, err = run("hc_print5", [], raw_stream(4, 3501))
    check(code == 2 and out == b"" and "hc_print5: Bad width (4) or height (3501) info.\n" in err,
          "hc_print5, 3501 lines: status %d %r" % (code, err))
    code, out, err = run("hc_pclsep", ["-Q"], raw_stream(4, 1, b"\0" * 16))
    check(code == 10 and "\nUsage:\nhc_epssep [-m ucrm]" in err, "hc_pclsep -Q: %r" % err)


def main():
    work = workdir()
    pcl_mono()
    pcl_colour()
    pcl_separation(work)
    four_line()
    three_heads()
    plotter()
    failures()
    finish()


main()
