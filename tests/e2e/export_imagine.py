"""exp_erdasimg: IMAGINE files that GDAL's HFA driver reads with the checksums, geotransform and
coordinate system of the dataset's ENVI twin; a window and a band selection equal gdal_translate's
-srcwin and -b; every cell type keeps its type; a raw dataset has no coordinate system; windows
whose blocks do not divide evenly read back whole; the file ends with the dictionary."""
import os
import struct

import numpy as np
from osgeo import gdal, osr

from export_support import (check, checksums, close_transforms, finish, geotransform,
                            make_dataset, run, tool, workdir)

DICTIONARY_LENGTH = 2249


def export(work, kss, out, args=()):
    status, stdout, err = run("exp_erdasimg", list(args) + [kss, out], work)
    check(status == 0, "exp_erdasimg %s %s: status %d: %s %s" % (args, kss, status, stdout, err))
    return status == 0


def ends_with_dictionary(path):
    with open(path, "rb") as f:
        data = f.read()
    dictionary = struct.unpack_from("<I", data, 78)[0]
    return len(data) == dictionary + DICTIONARY_LENGTH and data[-1:] == b"."


def rotated(work):
    """The sample's rotated GeoTIFF (5.22 m cells turned 73.3 degrees) as a dataset with that
    rotation: GDAL reads the IMAGINE file (a map-to-cell transform in place of the map
    information, which cannot turn) with the source's cell size and its four corners."""
    import math
    from import_support import sample
    src = gdal.Open(sample("geomatrix.tif"))
    gt = src.GetGeoTransform()
    data = src.ReadAsArray()[np.newaxis]
    src = None
    size = math.hypot(gt[1], gt[4])
    turn = math.degrees(math.atan2(-gt[4], gt[1]))
    d = int(turn)
    m = int((turn - d) * 60)
    sec = ((turn - d) * 60 - m) * 60
    lines, cells = data.shape[1:]
    text = ("DatasetHeader Begin\n\tVersion\t\t= \"7.1\"\n\tDataFile\t= \"%s\"\n"
            "\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n"
            "\tCoordinateSpace Begin\n\t\tDatum\t\t= \"WGS84\"\n\t\tProjection\t= \"NUTM11\"\n"
            "\t\tCoordinateType\t= EN\n\t\tRotation\t= %d:%d:%.9f\n\tCoordinateSpace End\n"
            "\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n\t\tCellInfo Begin\n"
            "\t\t\tXdimension\t= %r\n\t\t\tYdimension\t= %r\n\t\tCellInfo End\n"
            "\t\tNrOfLines\t= %d\n\t\tNrOfCellsPerLine\t= %d\n\t\tRegistrationCoord Begin\n"
            "\t\t\tEastings\t= %r\n\t\t\tNorthings\t= %r\n\t\tRegistrationCoord End\n"
            "\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n") % (
                os.path.join(work, "rotated"), d, m, sec, size, size, lines, cells, gt[0], gt[3])
    with open(os.path.join(work, "rotated.kss"), "w") as f:
        f.write(text)
    data.astype(np.uint8).tofile(os.path.join(work, "rotated"))
    out = os.path.join(work, "rotated.img")
    if not export(work, os.path.join(work, "rotated.kss"), out):
        return
    ours = gdal.Open(out).GetGeoTransform()
    check(abs(math.hypot(ours[1], ours[4]) - size) < 0.01 and
          abs(math.hypot(ours[2], ours[5]) - size) < 0.01,
          "rotated: cell size %r, source %r" % (ours, size))

    def corners(t):
        return [(t[0] + t[1] * c + t[2] * r, t[3] + t[4] * c + t[5] * r)
                for c, r in ((0, 0), (cells, 0), (0, lines), (cells, lines))]
    check(all(abs(a - b) < 0.01 for p, q in zip(corners(ours), corners(gt)) for a, b in zip(p, q)),
          "rotated: corners %r, source %r" % (corners(ours), corners(gt)))
    check(checksums(out) == checksums(sample("geomatrix.tif")), "rotated: cells")


def main():
    work = workdir()
    rng = np.random.default_rng(3)

    # Three U8 bands in UTM zone 55 on WGS 84, 10 m cells.
    data = rng.integers(0, 256, (3, 60, 70), dtype=np.uint8)
    kss, twin = make_dataset(work, "utm3", data)
    out = os.path.join(work, "utm3.img")
    if export(work, kss, out):
        check(checksums(out) == checksums(twin),
              "UTM: checksums %s, twin %s" % (checksums(out), checksums(twin)))
        check(close_transforms(geotransform(out), geotransform(twin)),
              "UTM: geotransform %s, twin %s" % (geotransform(out), geotransform(twin)))
        srs = osr.SpatialReference(wkt=gdal.Open(out).GetProjection())
        check(srs.GetUTMZone() == 55 and abs(srs.GetSemiMajor() - 6378137.0) < 1e-3 and
              abs(srs.GetInvFlattening() - 298.257223563) < 1e-6,
              "UTM: zone %d, ellipsoid %r %r" % (srs.GetUTMZone(), srs.GetSemiMajor(),
                                                 srs.GetInvFlattening()))
        check(ends_with_dictionary(out), "UTM: the file ends at dictionaryPtr + 2249")
        check(gdal.Open(out).GetRasterBand(1).DataType == gdal.GDT_Byte, "UTM: Byte bands")

    # The block buffers' line is a developer's: the progress text of the export front end (-x)
    # shows it only with debug on (-g).
    for args, shown in ((["-x"], False), (["-x", "-g"], True)):
        status, stdout, err = run("exp_erdasimg", args + ["-w", kss, out], work)
        check(status == 0 and ("Malloced [" in stdout + err) == shown,
              "exp_erdasimg %s: status %d: %s %s" % (args, status, stdout, err))

    # A window and two bands: what gdal_translate -srcwin and -b cut from the twin.
    out = os.path.join(work, "window.img")
    if export(work, kss, out, ["-b", "1,3", "-l", "10-50", "-c", "5-60"]):
        cut = os.path.join(work, "window_gdal.tif")
        tool("gdal_translate", "-q", "-srcwin", 4, 9, 56, 41, "-b", 1, "-b", 3, twin, cut)
        check(checksums(out) == checksums(cut),
              "window: checksums %s, gdal_translate %s" % (checksums(out), checksums(cut)))
        check(close_transforms(geotransform(out), geotransform(cut)),
              "window: geotransform %s, gdal_translate %s" % (geotransform(out),
                                                              geotransform(cut)))

    # Cell types, places and block grids: a signed 16-bit dataset with a null value, reals stored
    # most significant byte first, one in latitude and longitude, a raw one, windows of 1001 and
    # of 9 x 5 cells.
    cases = [
        ("s16", rng.integers(-3000, 3000, (1, 20, 30), dtype=np.int16), "utm", gdal.GDT_Int16),
        ("f32", rng.normal(0, 100, (2, 17, 13)).astype(np.float32), "utm", gdal.GDT_Float32),
        ("f32_msb", rng.normal(0, 100, (2, 7, 5)).astype(np.float32), "utm", gdal.GDT_Float32),
        ("u16_ll", rng.integers(0, 65535, (1, 12, 16), dtype=np.uint16), "ll", gdal.GDT_UInt16),
        ("raw", rng.integers(0, 256, (1, 11, 7), dtype=np.uint8), "raw", gdal.GDT_Byte),
        ("wide", rng.integers(0, 256, (1, 3, 1001), dtype=np.uint8), "utm", gdal.GDT_Byte),
        ("narrow", rng.integers(0, 256, (2, 5, 9), dtype=np.uint8), "utm", gdal.GDT_Byte),
    ]
    for stem, values, space, gtype in cases:
        kss, twin = make_dataset(work, stem, values, space, null=-1 if stem == "s16" else None,
                                 msb=stem.endswith("_msb"))
        out = os.path.join(work, stem + ".img")
        if not export(work, kss, out):
            continue
        ds = gdal.Open(out)
        check(ds.GetRasterBand(1).DataType == gtype,
              "%s: band type %s" % (stem, gdal.GetDataTypeName(ds.GetRasterBand(1).DataType)))
        check(np.array_equal(ds.ReadAsArray().reshape(values.shape), values),
              "%s: the cells GDAL reads differ from the dataset's" % stem)
        if space == "raw":
            check(ds.GetProjection() == "", "raw: CRS %r" % ds.GetProjection())
        else:
            check(close_transforms(ds.GetGeoTransform(), geotransform(twin), 1e-9),
                  "%s: geotransform %s, twin %s" % (stem, ds.GetGeoTransform(),
                                                    geotransform(twin)))
        if space == "ll":
            srs = osr.SpatialReference(wkt=ds.GetProjection())
            check(srs.IsGeographic() == 1, "ll: CRS not geographic: %s" % ds.GetProjection())
        check(ends_with_dictionary(out), "%s: the file ends at dictionaryPtr + 2249" % stem)
    rotated(work)
    finish()


if __name__ == "__main__":
    main()
