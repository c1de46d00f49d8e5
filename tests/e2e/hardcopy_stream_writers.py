"""The installed stream writers on streams of a 320 x 256 picture: hc_rotate turns it as
pamflip -r90 does, hc_block512 pads as dd bs=512 conv=sync does, hc_todataset and hc_bsqtemp
write its bands, hc_numfile copies a stream into a file (named with its process id in the
"unique" role), and the separation plates hold the picture's planes."""
import glob
import os
import subprocess

import numpy as np

from hardcopy_support import (BIN, TEST_BIN, check, finish, picture, ppm_bytes, read_pnm, run,
                              stream_of, tool, workdir)

W, H = 320, 256


def main():
    work = workdir()
    pic = picture(W, H)
    stream = stream_of(work, pic)

    # The test program's own round trip: a height plane rides in the top byte of every pixel.
    heights = np.random.default_rng(5).integers(0, 256, (H, W), dtype=np.uint8)
    with open(os.path.join(work, "h.pgm"), "wb") as f:
        f.write(b"P5\n%d %d\n255\n" % (W, H) + heights.tobytes())
    with open(os.path.join(work, "pic.ppm"), "wb") as f:
        f.write(ppm_bytes(pic))
    hcstream = os.path.join(TEST_BIN, "hcstream")
    with_heights = tool(hcstream, "stream", os.path.join(work, "pic.ppm"), os.path.join(work, "h.pgm"))
    px = np.frombuffer(with_heights[8:], dtype="<u4").reshape(H, W)
    check(len(with_heights) == 8 + 4 * W * H and np.array_equal(px >> 24, heights) and
          np.array_equal((px >> 16) & 255, pic[..., 0]), "hcstream: the stream's pixels")
    back = read_pnm(tool(hcstream, "ppm", os.path.join(work, "back.pgm"), stdin=with_heights))
    with open(os.path.join(work, "back.pgm"), "rb") as f:
        check(np.array_equal(back, pic) and np.array_equal(read_pnm(f.read()), heights),
              "hcstream: the picture or its heights back")
    r = subprocess.run([hcstream, "ppm"], input=with_heights + b"x", capture_output=True)
    check(r.returncode == 1, "hcstream: a byte after the last line is not refused")

    code, out, err = run("hc_rotate", ["-s", 64], stream)
    check(code == 0, "hc_rotate: status %d %s" % (code, err))
    turned = read_pnm(tool(os.path.join(TEST_BIN, "hcstream"), "ppm", stdin=out))
    flipped = read_pnm(tool("pamflip", "-r90", stdin=ppm_bytes(pic)))
    check(np.array_equal(turned, flipped), "hc_rotate: not the picture as pamflip -r90 turns it")

    for size in (1000, 64512, 70000):
        data = bytes(np.random.default_rng(size).integers(0, 256, size, dtype=np.uint8))
        code, out, err = run("hc_block512", [], data)
        padded = tool("dd", "bs=512", "conv=sync", "status=none", stdin=data)
        check(code == 0 and out == padded, "hc_block512 on %d bytes: %d, not %d bytes" %
              (size, len(out), len(padded)))
    code, _, err = run("hc_block512", ["-d", os.path.join(work, "rec")], b"x" * 10)
    check(code == 0 and os.path.getsize(os.path.join(work, "rec")) == 512 and
          "Final block length is 512 with 502 zero pad bytes" in err, "hc_block512 -d: " + err)

    out_path = os.path.join(work, "out")
    code, _, err = run("hc_todataset", [out_path], stream)
    bil = np.fromfile(out_path, dtype=np.uint8).reshape(H, 3, W).transpose(0, 2, 1)
    check(code == 0 and np.array_equal(bil, pic), "hc_todataset: the bands differ " + err)
    with open(out_path + ".kss") as f:
        header = f.read()
    check("\t\tNrOfLines\t= 256\n\t\tNrOfCellsPerLine\t= 320\n\t\tNrOfBands\t= 3\n" in header,
          "hc_todataset header:\n" + header)

    code, out, err = run("hc_bsqtemp", [], stream)
    check(code == 0 and np.array_equal(np.frombuffer(out, np.uint8).reshape(3, H, W),
                                       pic.transpose(2, 0, 1)), "hc_bsqtemp: not the planes")

    # The output program started under a "unique" name adds its process id.
    page = os.path.join(work, "page")
    p = subprocess.Popen(["hc_numfile_unique", page], executable=os.path.join(BIN, "hc_numfile"),
                         stdin=subprocess.PIPE, stderr=subprocess.PIPE)
    p.communicate(stream)
    check(p.returncode == 0, "hc_numfile_unique: status %d" % p.returncode)
    with open("%s.%d" % (page, p.pid), "rb") as f:
        check(f.read() == stream, "hc_numfile_unique: page.%d differs" % p.pid)

    planes = os.path.join(work, "planes")
    os.mkdir(planes)
    code, _, err = run("hc_rgbsep", ["-t", planes], stream)
    for i, ext in enumerate((".01i", ".02i", ".03i")):
        files = glob.glob(os.path.join(planes, "*" + ext))
        ok = len(files) == 1 and np.array_equal(
            np.fromfile(files[0], dtype=np.uint8).reshape(H, W), pic[..., i])
        check(code == 0 and ok, "hc_rgbsep plane %s: %s %s" % (ext, files, err))

    # A filter starts once a strip: only hc_rotate, which turns through the core's rotation,
    # loads the suite's shared library; hc_netpbm reads no stream, it exports a dataset.
    for program in sorted(glob.glob(os.path.join(BIN, "hc_*"))):
        needed = [line.split("[")[1].rstrip("]") for line in
                  tool("readelf", "-d", program).decode().splitlines() if "(NEEDED)" in line]
        loads_core = any(n.startswith("libkestrum") for n in needed)
        check(loads_core == (os.path.basename(program) in ("hc_rotate", "hc_netpbm")),
              "%s needs %s" % (os.path.basename(program), needed))
    finish()


main()
