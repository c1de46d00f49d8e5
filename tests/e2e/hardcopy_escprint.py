"""hc_escprint and hc_escprint3: job header, plane records and trailer decoded and compared with
the pictures sent; the compressed planes also decoded by libtiff's PackBits."""
import os
import subprocess

import numpy as np

from hardcopy_support import BIN, WRITE_FAILED, check, finish, raw_stream, run, workdir
from plotter_languages import ESC_TRAILER, esc_job, packbits_by_libtiff


def stream(pic):
    p = pic.astype(np.uint32)
    words = (p[..., 0] << 16) | (p[..., 1] << 8) | p[..., 2]
    return raw_stream(pic.shape[1], pic.shape[0], words.astype("<u4").tobytes())


def flat(width, height, rgb):
    return np.tile(np.array(rgb, dtype=np.uint8), (height, width, 1))


def ink_shares(lines):
    """The share of dots inked with cyan, magenta and yellow (black counts for all three)."""
    bits = np.unpackbits(np.array(lines), axis=2).astype(float)
    y, m, c, k = (bits[:, i].mean() for i in range(4))
    return c + k, m + k, y + k


def filters(work):
    for program, compressed, mode in (("hc_escprint", False, 0), ("hc_escprint3", True, 3)):
        code, out, err = run(program, [], stream(flat(720, 36, (255, 255, 255))))
        check(code == 0, "%s: status %d %s" % (program, code, err))
        fields, lines, raw, rest = esc_job(out, 90)
        check(fields == (1, 20, compressed, mode), "%s: header %s" % (program, fields))
        check(len(lines) == 35, "%s: %d line records for 36 lines" % (program, len(lines)))
        check(all((line == 0).all() for line in lines), "%s on white: inked dots" % program)
        check(rest == ESC_TRAILER, "%s: trailer %r" % (program, rest))
        check("%s: Generating output image of 720 width and 36 height.\n" % program in err and
              "%s: A total of 103680 bytes (101K) of input was processed.\n" % program in err,
              "%s: messages %r" % (program, err))

        code, out, err = run(program, [], stream(flat(100, 6, (0, 0, 0))))
        fields, lines, raw, rest = esc_job(out, 13)
        black = np.array([0xff] * 12 + [0xf0], dtype=np.uint8)
        check(code == 0 and len(lines) == 5 and all(
            (line[:3] == 0).all() and np.array_equal(line[3], black) for line in lines),
              "%s on black: only black bits" % program)
        if compressed:
            check(raw[:4] == [b"\xf4\x00", b"\xf4\x00", b"\xf4\x00", b"\xf5\xff\x00\xf0"],
                  "%s: compressed planes %s" % (program, raw[:4]))

        for arg, byte in (("e", 4), ("x", mode), ("B", 1)):
            code, out, err = run(program, ["-M", arg], stream(flat(8, 2, (9, 9, 9))))
            check(esc_job(out, 1)[0][3] == byte, "%s -M %s: mode %d" % (program, arg, byte))
        code, out, err = run(program, [], raw_stream(3240, 1, b"\0" * 3240 * 4))
        fields, lines, _, rest = esc_job(out, 405)
        check(fields[:2] == (0, 90) and lines == [] and rest == ESC_TRAILER,
              "%s: one line, 9 inches: %s, %d lines" % (program, fields, len(lines)))
        code, out, err = run(program, [], raw_stream(1, 10000, b"\0" * 40000))
        check(esc_job(out, 1)[0][0] == 21, "%s: 10000 lines are 277 tenths, 21 in a byte" % program)

        # More than half the widest line: the whole next line becomes the current one, so the
        # right half of the second printed line is the second line's.
        pic = flat(4000, 3, (255, 255, 255))
        pic[1, 2000:] = 0
        code, out, err = run(program, [], stream(pic))
        fields, lines, raw, rest = esc_job(out, 500)
        check(code == 0 and len(lines) == 2 and not np.array(lines[0]).any() and
              not lines[1][:, :250].any() and (lines[1][3, 250:] == 0xff).all() and
              not lines[1][:3, 250:].any(), "%s, 4000 dots: the second line's right half" % program)

        # The error diffusion keeps each ink's share: a ramp of greys and a flat colour.
        pic = np.zeros((120, 240, 3), dtype=np.uint8)
        pic[..., 0] = np.linspace(0, 255, 240).astype(np.uint8)
        pic[..., 1] = 200
        pic[..., 2] = np.random.default_rng(4).integers(60, 120, (120, 240))
        code, out, err = run(program, [], stream(pic))
        fields, lines, raw, rest = esc_job(out, 30)
        want = 1 - pic[:119].reshape(-1, 3).mean(axis=0) / 255
        got = ink_shares(lines)
        check(code == 0 and all(abs(g - w) < 0.03 for g, w in zip(got, want)),
              "%s: ink shares %s, picture %s" % (program, got, want))
        if compressed:
            by_libtiff = packbits_by_libtiff(work, raw, 30, program)
            check(np.array_equal(by_libtiff, np.array(lines).reshape(-1, 30)),
                  "%s: libtiff decodes the planes differently" % program)

        # -g sets only the gammas still at 1.0; -R given before or after wins for red.
        gammas = []
        for args in (["-R", "1.5", "-g", "2"], ["-g", "2", "-R", "1.5"], ["-R", "1", "-g", "2"]):
            gammas.append(run(program, args, stream(pic))[1])
        check(gammas[0] == gammas[1] and gammas[0] != gammas[2],
              "%s: the gamma switches' order" % program)


def failures():
    for program in ("hc_escprint", "hc_escprint3"):
        code, out, err = run(program, [], b"\0" * 7)
        check(code == 1 and out == b"" and "%s: Unable to header info.\n" % program in err,
              "%s, 7 header bytes: status %d" % (program, code))
        for size in ((0, 3), (5951, 1)):
            code, out, err = run(program, [], raw_stream(*size))
            check(code == 2 and out == b"" and "%s: Bad width or height info.\n" % program in err,
                  "%s %s: status %d" % (program, size, code))
        code, out, err = run(program, [], raw_stream(4, 3, b"\x80" * 20))
        check(code == 3 and out.endswith(ESC_TRAILER) and
              "%s: Unable to read scan line #1.\n" % program in err,
              "%s, a line cut short: status %d %r" % (program, code, err))
        code, out, err = run(program, [], raw_stream(4, 3, b"\x80" * 4))
        check(code == 3 and out.endswith(ESC_TRAILER) and
              "%s: Unable to read first scan line \n" % program in err,
              "%s, the first line cut short: status %d" % (program, code))
        code, out, err = run(program, ["-Q"], raw_stream(4, 1, b"\0" * 16))
        check(code == 10 and ": Correct Usage is: \n" in err and program + " -M <mode" in err,
              "%s -Q: status %d" % (program, code))
        with open("/dev/full", "wb") as full:
            r = subprocess.run([os.path.join(BIN, program)], input=stream(flat(64, 40, (1, 2, 3))),
                               stdout=full, stderr=subprocess.PIPE, timeout=600)
        check(r.returncode == 1 and WRITE_FAILED.search(r.stderr),
              "%s to a full device: status %d" % (program, r.returncode))


def main():
    work = workdir()
    filters(work)
    failures()
    finish()


main()
