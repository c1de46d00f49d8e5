"""imp_nlaps on NLAPS products of three bands of 60 x 40 cells in UTM zone 33 north: band
sequential (one file a band, which GDAL's NDF driver reads as well) and band interleaved by line
(one file) of 8-bit cells, band interleaved 16-bit cells, and the headers it refuses."""
import os

import numpy as np
from osgeo import gdal

from import_support import check, dataset, finish, header_text, header_value, no_outputs, run, \
    workdir

gdal.UseExceptions()

CELLS, LINES = 60, 40


def header(path, interleaving="BSQ", bits=8, end=True, extra=()):
    lines = ["NDF_REVISION=2;", "DATA_SET_TYPE=EDC_TM;", "PRODUCT_NUMBER=123;",
             "PIXEL_FORMAT=BYTE;", "PIXEL_ORDER=NOT_INVERTED;", "BITS_PER_PIXEL=%d;" % bits,
             "PIXELS_PER_LINE=%d;" % CELLS,
             "LINES_PER_DATA_FILE=%d;" % (LINES * (3 if interleaving == "BIL" else 1)),
             "NUMBER_OF_BANDS_IN_VOLUME=3;", "DATA_FILE_INTERLEAVING=%s;" % interleaving,
             "USGS_PROJECTION_NUMBER=1;", "USGS_MAP_ZONE=33;", "HORIZONTAL_DATUM=WGS84;",
             "MAP_PROJECTION_NAME=UTM;"]
    for name, e, n in [("UPPER_LEFT", 500015, 4999985), ("UPPER_RIGHT", 501785, 4999985),
                       ("LOWER_LEFT", 500015, 4998815), ("LOWER_RIGHT", 501785, 4998815)]:
        lines.append("%s_CORNER=0150000.0000E,0450000.0000N,%.3f,%.3f;" % (name, e, n))
    lines += ["PIXEL_SPACING=30.000,30.000;", "ORIENTATION=0.0;"]
    for b, (lo, hi) in enumerate([(0.43, 0.49), (0.52, 0.60), (0.63, 0.69)], 1):
        lines += ["BAND%d_NAME=TM%d;" % (b, b), "BAND%d_FILENAME=scene.i%d;" % (b, b),
                  "BAND%d_WAVELENGTHS=%.2f,%.2f;" % (b, lo, hi)]
    lines += list(extra) + (["END_OF_HDR;"] if end else [])
    with open(path, "w") as f:
        f.write("\r\n".join(lines) + "\r\n")


def main():
    work = workdir()
    cube = np.random.default_rng(4).integers(0, 256, (3, LINES, CELLS), dtype=np.uint8)
    bsq = os.path.join(work, "bsq_product")
    os.makedirs(bsq)
    header(os.path.join(bsq, "scene.hd"), extra=["FOO=1;"])
    for b in range(3):
        cube[b].tofile(os.path.join(bsq, "scene.i%d" % (b + 1)))
    hd = os.path.join(bsq, "scene.hd")
    status, out, err = run("imp_nlaps", [hd, "bsq.kss"], work)
    check(status == 0 and "Unknown keyword: FOO" in out, "bsq: status %d: %s %s" % (status, out,
                                                                                 err))
    ds = gdal.Open(hd)
    check(np.array_equal(dataset(os.path.join(work, "bsq"), np.uint8, LINES, CELLS, 3),
                         ds.ReadAsArray()), "the import equals GDAL's bands")
    text = header_text(os.path.join(work, "bsq.kss"))
    gt = ds.GetGeoTransform()
    cell = float(header_value(text, "RegistrationCellX"))
    corner = (float(header_value(text, "Eastings")) - cell * 30,
              float(header_value(text, "Northings")) + float(header_value(text,
                                                                          "RegistrationCellY")) * 30)
    check(cell == 0.5 and corner == (gt[0], gt[3]),
          "registration cell %g, corner %s against GDAL's origin %s" % (cell, corner, gt))
    check(header_value(text, "Projection") == "NUTM33" and header_value(text, "Value") ==
          "0.460000" and header_value(text, "Width") == "0.06", "header: %s" % text)

    status, out, err = run("imp_nlaps", ["-t", hd, "toc.kss"], work)
    check(status == 0 and "File format : NLAPS BSQ format" in out and no_outputs(work, "toc"),
          "table of contents: %s %s" % (out, err))

    # Band interleaved: bands 1 and 3, lines 11 to 20.
    bil = os.path.join(work, "bil_product")
    os.makedirs(bil)
    header(os.path.join(bil, "scene.hd"), interleaving="BIL")
    cube.transpose(1, 0, 2).tofile(os.path.join(bil, "scene.i1"))
    status, out, err = run("imp_nlaps", ["-b", "1,3", "-l", "11-20", os.path.join(bil, "scene.hd"),
                                         "bil.kss"], work)
    check(status == 0, "bil: status %d: %s %s" % (status, out, err))
    check(np.array_equal(dataset(os.path.join(work, "bil"), np.uint8, 10, CELLS, 2),
                         cube[[0, 2], 10:20]), "bands 1 and 3, lines 11 to 20")
    text = header_text(os.path.join(work, "bil.kss"))
    check(header_value(text, "RegistrationCellY") == "-9.5", "window registration: %s" % text)

    # 16-bit data, band interleaved, as the file holds them (most significant byte first, as
    # the output header says): a window of bands 1 and 3, lines 11 to 20, cells 5 to 30.
    deep = np.random.default_rng(6).integers(0, 65536, (3, LINES, CELLS)).astype(">u2")
    wide = os.path.join(work, "wide_product")
    os.makedirs(wide)
    header(os.path.join(wide, "scene.hd"), interleaving="BIL", bits=16)
    deep.transpose(1, 0, 2).tofile(os.path.join(wide, "scene.i1"))
    status, out, err = run("imp_nlaps", ["-b", "1,3", "-l", "11-20", "-c", "5-30",
                                         os.path.join(wide, "scene.hd"), "wide.kss"], work)
    text = header_text(os.path.join(work, "wide.kss"))
    check(status == 0 and header_value(text, "CellType") == "Unsigned16BitInteger" and
          header_value(text, "ByteOrder") == "MSBFirst" and
          np.array_equal(dataset(os.path.join(work, "wide"), ">u2", 10, 26, 2),
                         deep[[0, 2], 10:20, 4:30]),
          "16-bit window: status %d: %s %s %s" % (status, out, err, text))

    # Refused without an output: 32-bit data, a header without its end line.
    for name, kw, want in [("deep", {"bits": 32}, "bits per pixel"),
                           ("open", {"end": False}, "This does not seem to be a NLAPS header")]:
        directory = os.path.join(work, name + "_product")
        os.makedirs(directory)
        header(os.path.join(directory, "scene.hd"), **kw)
        for b in range(3):
            cube[b].tofile(os.path.join(directory, "scene.i%d" % (b + 1)))
        status, out, err = run("imp_nlaps", [os.path.join(directory, "scene.hd"),
                                             name + "_out.kss"], work)
        check(status == 1 and want in out + err and no_outputs(work, name + "_out"),
              "%s: status %d: %s %s" % (name, status, out, err))
    finish()


main()
