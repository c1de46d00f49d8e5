"""hc_ppm, hc_bmp, hc_tiff, hc_print4 and hc_print3 on streams of a 320 x 256 picture, each file
read back by its own format's tools: netpbm, tiffinfo, gdal_translate and a CGM cell-array
decoder written from ISO 8632-3."""
import os
import struct

import numpy as np

from hardcopy_support import (broken_streams, check, finish, grey, picture, raw_stream, read_pnm,
                              run, stream_of, tool, workdir)

W, H = 320, 256


def ppm(work, pic, stream):
    code, out, err = run("hc_ppm", [], stream)
    check(code == 0, "hc_ppm: status %d %s" % (code, err))
    check(out.startswith(b"P6\n# This ppm file was created by Kestrum\n320 256\n255\n"),
          "hc_ppm: header %r" % out[:60])
    back = read_pnm(tool("pamtopnm", stdin=out))
    check(np.array_equal(back, pic), "hc_ppm: netpbm's reading differs from the picture")
    code, out, err = run("hc_ppm", ["-a"], stream)
    check(code == 0 and out.startswith(b"P3\n"), "hc_ppm -a: status %d" % code)
    back = read_pnm(tool("pamtopnm", stdin=out))
    check(np.array_equal(back, pic), "hc_ppm -a: netpbm's reading differs from the picture")
    broken_streams("hc_ppm", [], "hc_ppm: Unable to read header info.\n",
                   "hc_ppm: Bad width or height info.\n", 32767)


def bmp(work, pic, stream):
    path = os.path.join(work, "p.bmp")
    code, out, err = run("hc_bmp", [path], stream)
    check(code == 0, "hc_bmp: status %d %s" % (code, err))
    check(os.path.getsize(path) == 56 + 256 * 960, "hc_bmp: %d bytes" % os.path.getsize(path))
    back = read_pnm(tool("bmptopnm", path))
    check(np.array_equal(back, pic), "hc_bmp: bmptopnm's reading differs from the picture")


def gdal_picture(path):
    """GDAL's reading of a raster as (height, width, bands)."""
    from osgeo import gdal
    ds = gdal.Open(path)
    return np.dstack([ds.GetRasterBand(b + 1).ReadAsArray() for b in range(ds.RasterCount)])


def tiff(work, pic, stream):
    path = os.path.join(work, "p.tif")
    code, _, err = run("hc_tiff", ["-c", "5", path], stream)
    check(code == 0, "hc_tiff: status %d %s" % (code, err))
    info = tool("tiffinfo", "-D", path).decode()
    check("Compression Scheme: LZW" in info and "Image Width: 320 Image Length: 256" in info,
          "hc_tiff -c 5: tiffinfo says\n" + info)
    tool("gdal_translate", "-q", "-of", "PNM", path, os.path.join(work, "tif.ppm"))
    with open(os.path.join(work, "tif.ppm"), "rb") as f:
        back = read_pnm(f.read())
    check(np.array_equal(back, pic), "hc_tiff: gdal_translate's reading differs from the picture")

    # Opaque alpha with 32 bits, the grey value as a colour-map index with 8.
    code, _, err = run("hc_tiff", ["-d", "32", path], stream)
    got = gdal_picture(path)
    check(code == 0 and got.shape == (H, W, 4) and np.array_equal(got[..., :3], pic) and
          (got[..., 3] == 255).all(), "hc_tiff -d 32: %s %s" % (got.shape, err))
    code, _, err = run("hc_tiff", ["-d", "8", "-c", "9", path], stream)
    info = tool("tiffinfo", path).decode()
    check("PackBits" in info and "palette color" in info, "hc_tiff -d 8: tiffinfo\n" + info)
    tool("gdal_translate", "-q", "-of", "PNM", "-expand", "gray", path,
         os.path.join(work, "grey.pgm"))
    with open(os.path.join(work, "grey.pgm"), "rb") as f:
        back = read_pnm(f.read())
    check(np.array_equal(back, grey(pic)), "hc_tiff -d 8: not the grey of the picture")

    # Widths beyond 16 bits are written whole.
    wide = raw_stream(70000, 2, bytes(70000 * 2 * 4))
    code, _, err = run("hc_tiff", [path], wide)
    info = tool("tiffinfo", path).decode()
    check(code == 0 and "Image Width: 70000 Image Length: 2" in info,
          "hc_tiff 70000 x 2: %d\n%s%s" % (code, info, err))


def targa(work, pic, stream):
    code, out, err = run("hc_print4", [], stream)
    check(code == 0, "hc_print4: status %d %s" % (code, err))
    back = read_pnm(tool("tgatoppm", stdin=out))
    check(np.array_equal(back, pic), "hc_print4: tgatoppm's reading differs from the picture")


def cgm_cell_array(data):
    """The direct-colour cell array of a binary CGM (ISO 8632-3): every element is a command word
    (class 4 bits, id 7 bits, parameter length 5 bits; 31 means long form: a length word follows
    whose top bit says that another partition comes after this one), its parameters and a pad
    byte to an even length. Returns (P, Q, R, nx, ny, rows of cells) of the first CELL ARRAY."""
    pos, found = 0, None
    while pos + 2 <= len(data):
        word = struct.unpack(">H", data[pos:pos + 2])[0]
        pos += 2
        cls, eid, length = word >> 12, (word >> 5) & 0x7F, word & 31
        params = b""
        if length == 31:
            more = True
            while more:
                lw = struct.unpack(">H", data[pos:pos + 2])[0]
                pos += 2
                more, n = bool(lw & 0x8000), lw & 0x7FFF
                params += data[pos:pos + n]
                pos += n + (n & 1)
        else:
            params = data[pos:pos + length]
            pos += length + (length & 1)
        if (cls, eid) == (4, 9) and found is None:
            p = struct.unpack(">6h", params[:12])
            nx, ny, prec, mode = struct.unpack(">4h", params[12:20])
            check(prec == 8 and mode == 1, "hc_print3: colour precision %d, mode %d" % (prec, mode))
            row = 3 * nx + (3 * nx) % 2  # each row starts on a word boundary
            cells = np.frombuffer(params[20:20 + row * ny], dtype=np.uint8).reshape(ny, row)
            found = (p[0:2], p[2:4], p[4:6], nx, ny, cells[:, :3 * nx].reshape(ny, nx, 3))
        if (cls, eid) == (0, 2):  # END METAFILE
            break
    return found


def cgm(work):
    for w, h in ((W, H), (W + 1, H - 1)):
        pic = picture(w, h, seed=3)
        code, out, err = run("hc_print3", ["72"], stream_of(work, pic))
        check(code == 0, "hc_print3 %dx%d: status %d %s" % (w, h, code, err))
        w2, h2 = w + w % 2, h + h % 2
        p, q, r, nx, ny, cells = cgm_cell_array(out)
        check((p, q, r, nx, ny) == ((0, h2), (w2, 0), (w2, h2), w2, h2),
              "hc_print3 %dx%d: corners %s %s %s, %d x %d" % (w, h, p, q, r, nx, ny))
        # P to R runs along the first row at the top, rows step down towards Q.
        padded = np.zeros((h2, w2, 3), dtype=np.uint8)
        padded[:h, :w] = pic
        check(np.array_equal(cells, padded),
              "hc_print3 %dx%d: the cell array differs from the picture" % (w, h))


def main():
    work = workdir()
    pic = picture(W, H)
    stream = stream_of(work, pic)
    ppm(work, pic, stream)
    bmp(work, pic, stream)
    tiff(work, pic, stream)
    targa(work, pic, stream)
    cgm(work)
    finish()


main()
