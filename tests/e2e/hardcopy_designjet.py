"""hc_rtl, hc_rtl_old and hc_rtl_dither: their plot files decoded (HP-GL/2 polylines, HP RTL rows
with their seeds) and compared with the pictures sent; PackBits rows also decoded by libtiff."""
import os
import subprocess

import numpy as np

from hardcopy_support import BIN, WRITE_FAILED, check, finish, raw_stream, run, workdir
from plotter_languages import (ESC, packbits_by_libtiff, pe_decode, rtl_raster,
                               run_length_size)

PJL = (ESC + b"%-12345X@PJL JOB NAME = \"Kestrum PRINT\"\n" + ESC
       + b"%-12345X@PJL SET MIRROR = OFF\n@PJL SET PALETTESOURCE = SOFTWARE\n"
       b"@PJL SET RENDERMODE = COLOR\n@PJL SET PRINTAREA = INKEDAREA\n"
       b"@PJL SET RESOLUTION = 300\n@PJL SET ORIENTATION = PORTRAIT\n@PJL SET MARGINS = NORMAL\n"
       b"@PJL ENTER LANGUAGE = HPGL2\n" + ESC + b"E\n" + ESC + b"%1BBP5,1;INAD1,531DT\x03"
       b"SP1NP256AC0,0TR0MC0" + ESC + b"%0A" + ESC + b"*v1N" + ESC + b"*v1O" + ESC + b"&a1N"
       + ESC + b"*p0x0Y" + ESC + b"*l2400PUSP0PG;SP1PS4064,4064NP256AC0,0QL100TR0MC0")
JOB_END = (b"\n" + ESC + b"*rC" + ESC + b"%0B;PG;" + ESC + b"E" + ESC
           + b"%-12345X@PJL EOJPUSP0PG;")


def stream(pic):
    p = pic.astype(np.uint32)
    words = (p[..., 0] << 16) | (p[..., 1] << 8) | p[..., 2]
    return raw_stream(pic.shape[1], pic.shape[0], words.astype("<u4").tobytes())


def varied(width, height, seed):
    """Rows of runs, noise and repeats, so that every compression method wins somewhere."""
    rng = np.random.default_rng(seed)
    pic = np.zeros((height, width, 3), dtype=np.uint8)
    for y in range(height):
        kind = y % 4
        if kind == 0:
            pic[y] = rng.integers(0, 256, (width, 3))
        elif kind == 1:
            pic[y] = pic[y - 1]
            pic[y, rng.integers(0, width, 5)] = rng.integers(0, 256, 3)
        elif kind == 2:
            for x0 in range(0, width, 300):
                pic[y, x0:x0 + 300] = rng.integers(0, 256)
        else:
            for x0 in range(0, width, 50):
                pic[y, x0:x0 + 40] = rng.integers(0, 256)
                pic[y, x0 + 40:x0 + 50] = rng.integers(0, 256, (10, 3))
    return pic


def hc_rtl(work):
    pic = varied(600, 300, 5)
    code, out, err = run("hc_rtl", ["-d", "300"], stream(pic))
    check(code == 0, "hc_rtl: status %d %s" % (code, err))
    check(out.startswith(PJL), "hc_rtl: header %r" % out[:len(PJL) + 20])
    body = out[len(PJL):]
    check(body.startswith(b"PE"), "hc_rtl: the frame follows the page set-up")
    frame = pe_decode(body[2:])
    check(frame == [(False, 0, 0), (True, 0, 0), (True, 1016, 0), (True, 1016, 2032),
                    (True, 0, 2032), (True, 0, 0), (False, 0, 0)],
          "hc_rtl: frame %s" % frame)
    caption = b"LBKestrum 5.2 RTL file plotted on the HP DesignJet 650C(300 dpi)\x03"
    check(b";SD1,0,6,3,7,50;SL0DI-0,-1SI0.1270,0.2540PE<" in body and caption in body,
          "hc_rtl: font and caption")
    setup = (ESC + b"%1A" + ESC + b"*v6W\x00\x03\x08\x08\x08\x08" + ESC + b"*r600S" + ESC
             + b"*t300R" + ESC + b"*t13J" + ESC + b"*r1A")
    check(setup in body, "hc_rtl: raster set-up")
    check(out.endswith(JOB_END), "hc_rtl: end %r" % out[-60:])
    rows, sent = rtl_raster(out, 1800, 1)
    check(len(rows) == 300, "hc_rtl: %d rows" % len(rows))
    got = np.array([r[0] for r in rows]).reshape(300, 600, 3)
    check(np.array_equal(got, pic), "hc_rtl: the decoded rows differ from the picture")
    methods = {m for m, _ in sent}
    check(methods == {0, 1, 2, 3}, "hc_rtl: methods %s" % methods)
    for y, (m, data) in enumerate(sent):
        row = pic[y].tobytes()
        bound = min(len(row), run_length_size(row)) + 2
        if not check(len(data) <= bound, "hc_rtl row %d: %d bytes, more than %d" % (
                y, len(data), bound)):
            break
    # libtiff reads every PackBits row as the decoder did.
    packed = [(y, data) for y, (m, data) in enumerate(sent) if m == 2]
    check(len(packed) > 20, "hc_rtl: %d PackBits rows" % len(packed))
    by_libtiff = packbits_by_libtiff(work, [d for _, d in packed], 1800)
    check(np.array_equal(by_libtiff, np.array([rows[y][0] for y, _ in packed])),
          "hc_rtl: libtiff decodes the PackBits rows differently")

    # -c changes nothing: every method is always considered; -v counts only the pixel lines.
    outputs = {run("hc_rtl", ["-d", "300"] + c, stream(pic))[1] for c in ([], ["-c", "1"],
                                                                          ["-c", "3", "-c", "4"])}
    check(outputs == {out}, "hc_rtl: -c changes the output")
    code, _, err = run("hc_rtl", ["-v"], stream(pic))
    check(code == 0 and "hc_rtl: A total of 720000 bytes (703K) of input was processed.\n" in err,
          "hc_rtl -v: %r" % err)
    # Taller than wide: the frame is H x H and the page max(H, W) + 2 by W + 2 inches.
    code, out, err = run("hc_rtl", ["-d", "100"], stream(varied(100, 300, 6)))
    body = out[out.index(b"PUSP0PG;SP1PS"):]
    check(code == 0 and body.startswith(b"PUSP0PG;SP1PS5080,3048NP256AC0,0QL100TR0MC0PE"),
          "hc_rtl, taller than wide: page %r" % body[:60])
    frame = pe_decode(body[body.index(b"PE") + 2:])
    check([m[1:] for m in frame[1:6]] == [(0, 0), (3048, 0), (3048, 3048), (0, 3048), (0, 0)],
          "hc_rtl, taller than wide: frame %s" % frame)

    # No border: no frame, font or label; the raster's pen-up move opens the first PE.
    code, out, err = run("hc_rtl", ["-h", "-c", "1"], stream(pic[:20, :64]))
    check(code == 0, "hc_rtl -h: status %d" % code)
    body = out[len(PJL) - len(b"4064,4064NP256AC0,0QL100TR0MC0"):]
    check(b"LB" not in out and b"SD" not in out and b"PE<=\xbf\xbf;" + ESC + b"%1A" in out,
          "hc_rtl -h: %r" % body[:80])

    code, out, err = run("hc_rtl", [], stream(pic[:8, :64])[:8 + 4 * 64 * 4 + 10])
    check(code == 1 and "hc_rtl: Unable to read scan line #5.\n" in err,
          "hc_rtl cut in line 5: status %d %r" % (code, err))
    check(JOB_END not in out, "hc_rtl cut short: the plot stays unfinished")


def three_planes(work):
    white = np.full((4, 64, 3), 255, dtype=np.uint8)
    code, out, err = run("hc_rtl_dither", ["-p", "1"], stream(white))
    check(code == 0, "hc_rtl_dither: status %d %s" % (code, err))
    check(b"\nCO\"This HP-GL/2 file was created with the C Version of TLQP2 Version 1.1 by "
          b"Kestrum 5.1\";\n" in out and b"TR1MC1" in out and ESC + b"*r64S" in out,
          "hc_rtl_dither: plot header")
    rows, _ = rtl_raster(out, 8, 3)
    check(len(rows) == 4 and all((r == 255).all() for r in rows),
          "hc_rtl_dither -p 1 on white: planes %s" % [r.tolist() for r in rows[:1]])
    # Pure colours need no dither: a set bit marks a light channel.
    pic = np.zeros((3, 24, 3), dtype=np.uint8)
    pic[:, :8] = (255, 0, 0)
    pic[:, 8:16] = (0, 255, 255)
    code, out, err = run("hc_rtl_dither", ["-p", "1", "-c", "5"], stream(pic))
    rows, _ = rtl_raster(out, 3, 3)
    want = np.array([[255, 0, 0], [0, 255, 0], [0, 255, 0]], dtype=np.uint8)
    check(code == 0 and len(rows) == 3 and all(np.array_equal(r, want) for r in rows),
          "hc_rtl_dither pure colours: %s" % [r.tolist() for r in rows[:1]])

    code, out, err = run("hc_rtl_old", ["-c", "4"], stream(white))
    check(code == 0, "hc_rtl_old: status %d %s" % (code, err))
    first = (ESC + b"*b8V" + b"\xff" * 8) * 2 + ESC + b"*b8W" + b"\xff" * 8
    same = ESC + b"*b0V" + ESC + b"*b0V" + ESC + b"*b0W"
    raster = out[out.index(ESC + b"*r1A") + 5:out.index(b"\n" + ESC + b"*rC")]
    check(raster == first + ESC + b"*b3m0V" + ESC + b"*b0V" + ESC + b"*b0W" + same * 2,
          "hc_rtl_old -c 4: raster %r" % raster)
    check(b"Kestrum 5.1 RTL file plotted on the HP DesignJet 650C(300 dpi)" in out,
          "hc_rtl_old: caption")
    code, out, err = run("hc_rtl_old", [], stream(white[:3]))
    raster = out[out.index(ESC + b"*r1A") + 5:out.index(b"\n" + ESC + b"*rC")]
    check(raster == first * 3, "hc_rtl_old without -c: %r" % raster[:40])
    code, out, err = run("hc_rtl_old", [], stream(white[:1]))
    check(code == 0 and len(rtl_raster(out, 8, 3)[0]) == 1, "hc_rtl_old: one line, one row")

    # -S 1 and -S 2 keep one direction; without -S the first line runs left to right and the
    # direction alternates. An -R before or after -g wins for red; an -R of exactly 1 counts as
    # not given.
    pic = np.random.default_rng(8).integers(0, 256, (12, 64, 3), dtype=np.uint8)
    runs = {s: rtl_raster(run("hc_rtl_old", ["-S", s] if s else [], stream(pic))[1], 8, 3)[0]
            for s in ("", "1", "2")}
    check(np.array_equal(runs[""][0], runs["1"][0]) and
          not np.array_equal(runs[""][0], runs["2"][0]) and
          not np.array_equal(np.array(runs[""]), np.array(runs["1"])),
          "hc_rtl_old: pass directions")
    gammas = [run("hc_rtl_old", g, stream(pic))[1] for g in (
        ["-R", "2", "-g", "0.5"], ["-g", "0.5", "-R", "2"], ["-R", "1", "-g", "0.5"], ["-g", "0.5"],
        [])]
    check(gammas[0] == gammas[1] and gammas[2] == gammas[3] and
          len({gammas[0], gammas[3], gammas[4]}) == 3, "hc_rtl_old: the gamma switches' order")

    # Error diffusion keeps each channel's mean: the share of light dots follows the value.
    rng = np.random.default_rng(2)
    pic = np.empty((96, 128, 3), dtype=np.uint8)
    pic[..., 0] = 40
    pic[..., 1] = np.linspace(0, 255, 128).astype(np.uint8)
    pic[..., 2] = rng.integers(150, 250, (96, 128))
    code, out, err = run("hc_rtl_old", ["-c", "5"], stream(pic))
    rows, _ = rtl_raster(out, 16, 3)
    check(code == 0 and len(rows) == 96, "hc_rtl_old: %d rows" % len(rows))
    bits = np.unpackbits(np.array(rows), axis=2)
    for ch in range(3):
        share, mean = bits[:, ch].mean(), pic[..., ch].mean() / 255
        check(abs(share - mean) < 0.03, "hc_rtl_old channel %d: %.3f light, mean %.3f" % (
            ch, share, mean))
    ramp = bits[:, 1].mean(axis=0)
    check(ramp[:16].mean() < 0.1 and ramp[-16:].mean() > 0.9, "hc_rtl_old: the ramp")

    # Wider than 16384 dots: the whole working row goes on to the next line, so the right end of
    # the second row is the second line's.
    wide = np.full((3, 17000, 3), 255, dtype=np.uint8)
    wide[1, 16400:] = 0
    code, out, err = run("hc_rtl_old", ["-c", "5"], stream(wide))
    rows, _ = rtl_raster(out, 2125, 3)
    check(code == 0 and len(rows) == 3 and (rows[0] == 255).all() and (rows[2] == 255).all() and
          (rows[1][:, :2050] == 255).all() and (rows[1][:, 2050:] == 0).all(),
          "hc_rtl_old, 17000 dots: the right end of the second row")

    for width in (0, 32768):
        code, out, err = run("hc_rtl_old", [], raw_stream(width, 2))
        check(code == 2 and out == b"" and "hc_rtl_old: Bad width or height info.\n" in err,
              "hc_rtl_old width %d: status %d, %d bytes" % (width, code, len(out)))


def failures():
    """Short headers, sizes beyond the limits, lines cut short and a full output device."""
    cases = [("hc_rtl", [], 1, 1, 1, "unable to initialize ksmhe_filter library"),
             ("hc_rtl_dither", [], 1, 1, 3, "unable to initialize ksmhe_filter library"),
             ("hc_rtl_old", [], 1, 2, 3, "Unable to header info.")]
    for program, args, short, size, cut, msg in cases:
        code, out, err = run(program, args, b"\0" * 7)
        check(code == short and out == b"" and msg in err,
              "%s, 7 header bytes: status %d, %d bytes, %r" % (program, code, len(out), err))
        code, out, err = run(program, args, raw_stream(32768, 1))
        check(code == size and out == b"", "%s, 32768 dots: status %d, %d bytes" % (
            program, code, len(out)))
        code, out, err = run(program, args, raw_stream(4, 3, b"\x80" * 20))
        check(code == cut and out.startswith(b"\x1b%"), "%s, a line cut short: status %d" % (
            program, code))
        if cut == 1:
            check(ESC + b"*rC" not in out, "hc_rtl cut short: the plot stays unfinished")
        else:
            check(out.endswith(b"\n" + ESC + b"*rC" + ESC + b"%0B;PUSP0PG;"),
                  "%s cut short: the raster and the page end %r" % (program, out[-20:]))
        with open("/dev/full", "wb") as full:
            r = subprocess.run([os.path.join(BIN, program)],
                               input=raw_stream(64, 40, b"\x7f" * 64 * 40 * 4), stdout=full,
                               stderr=subprocess.PIPE, timeout=600)
        check(r.returncode == 1 and WRITE_FAILED.search(r.stderr),
              "%s to a full device: status %d %r" % (program, r.returncode, r.stderr[-200:]))


def main():
    work = workdir()
    hc_rtl(work)
    three_planes(work)
    failures()
    finish()


main()
