"""imp_erdasimg: IMAGINE files written by gdal_translate (-of HFA, uncompressed) import to the
bytes gdal_translate extracts as band-interleaved-by-line ENVI data, with GDAL's corner, cell size,
UTM zone or geographic space, and the cell type of GDAL's pixel type; band, line and cell ranges
select what GDAL's -srcwin selects; a compressed or a truncated file, or one of complex pixels,
ends with 1 and leaves nothing."""
import os

import numpy as np
from osgeo import gdal, osr

from import_support import (check, finish, header_text, header_value, no_outputs, read, run, tool,
                            workdir)


def geotiff(work, name, data, epsg, origin=(500000.0, 4500000.0), size=(30.0, 30.0),
            nbits=None):
    """data (bands, lines, cells) as a GeoTIFF in the EPSG system, then as an uncompressed IMAGINE
    file through gdal_translate; the IMAGINE file's name."""
    bands, lines, cells = data.shape
    gtype = {np.uint8: gdal.GDT_Byte, np.uint16: gdal.GDT_UInt16, np.int16: gdal.GDT_Int16,
             np.uint32: gdal.GDT_UInt32, np.int32: gdal.GDT_Int32,
             np.float32: gdal.GDT_Float32, np.float64: gdal.GDT_Float64,
             np.complex64: gdal.GDT_CFloat32, np.complex128: gdal.GDT_CFloat64}[data.dtype.type]
    tif = os.path.join(work, name + ".tif")
    ds = gdal.GetDriverByName("GTiff").Create(tif, cells, lines, bands, gtype)
    ds.SetGeoTransform([origin[0], size[0], 0, origin[1], 0, -size[1]])
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(epsg)
    ds.SetProjection(srs.ExportToWkt())
    for b in range(bands):
        ds.GetRasterBand(b + 1).WriteArray(data[b])
    ds = None
    img = os.path.join(work, name + ".img")
    args = ["gdal_translate", "-q", "-of", "HFA", "-co", "COMPRESSED=NO"]
    if nbits:
        args += ["-co", "NBITS=%d" % nbits]
    tool(*(args + [tif, img]))
    return img


def envi_bil(work, source, stem, extra=()):
    """GDAL's band-interleaved-by-line reading of source (ENVI data file bytes)."""
    out = os.path.join(work, stem + ".bil")
    tool("gdal_translate", "-q", "-of", "ENVI", "-co", "INTERLEAVE=BIL", *extra, source, out)
    return read(out)


def imports_like_gdal(work, img, stem, datum, projection, args=(), srcwin=None):
    """Our import of img equals GDAL's BIL bytes (of the window), and its georeferencing
    GDAL's."""
    status, out, err = run("imp_erdasimg", ["-w"] + list(args) + [img, stem + ".kss"], work)
    if not check(status == 0, "imp_erdasimg %s %s: status %d: %s %s" % (args, img, status, out,
                                                                         err)):
        return None
    extra = ["-srcwin"] + [str(v) for v in srcwin] if srcwin else []
    if "-b" in args:
        for b in args[args.index("-b") + 1].split(","):
            extra += ["-b", b]
    ours, theirs = read(os.path.join(work, stem)), envi_bil(work, img, stem + "_gdal", extra)
    check(ours is not None and ours == theirs,
          "%s: data equals gdal_translate's BIL (%s vs %s bytes)" %
          (stem, None if ours is None else len(ours), len(theirs)))
    text = header_text(os.path.join(work, stem + ".kss"))
    check(header_value(text, "Datum") == datum and header_value(text, "Projection") == projection,
          "%s: datum %s projection %s, expected %s %s" %
          (stem, header_value(text, "Datum"), header_value(text, "Projection"), datum, projection))
    ref = gdal.Open(os.path.join(work, stem + "_gdal.bil"))
    gt = ref.GetGeoTransform()
    ref = None
    x, y = float(header_value(text, "Eastings")), float(header_value(text, "Northings"))
    cx = float(header_value(text, "RegistrationCellX") or 0)
    cy = float(header_value(text, "RegistrationCellY") or 0)
    dx, dy = float(header_value(text, "Xdimension")), float(header_value(text, "Ydimension"))
    check(abs(x - cx * dx - gt[0]) < 1e-6 and abs(y + cy * dy - gt[3]) < 1e-6,
          "%s: corner %r %r, GDAL %r %r" % (stem, x - cx * dx, y + cy * dy, gt[0], gt[3]))
    check(dx == gt[1] and dy == -gt[5], "%s: cell size %r %r, GDAL %r %r" %
          (stem, dx, dy, gt[1], -gt[5]))
    return text


def main():
    work = workdir()
    rng = np.random.default_rng(5)
    # Three UInt16 layers, two blocks across (the second partly filled) and one down.
    data16 = rng.integers(0, 65536, (3, 50, 70), dtype=np.uint16)
    img16 = geotiff(work, "utm33n", data16, 32633)
    text = imports_like_gdal(work, img16, "utm33n", "WGS84", "NUTM33")
    if text is not None:
        check(header_value(text, "CellType") == "Unsigned16BitInteger" and
              header_value(text, "NrOfBands") == "3", "utm33n: cell type and bands")
    imports_like_gdal(work, img16, "bands13", "WGS84", "NUTM33", args=["-b", "1,3"])
    imports_like_gdal(work, img16, "window", "WGS84", "NUTM33",
                      args=["-l", "11-20", "-c", "5-30"], srcwin=(4, 10, 26, 10))

    # One 4-bit layer of odd width, in the southern hemisphere's zone 5.
    data4 = rng.integers(0, 16, (1, 33, 37), dtype=np.uint8)
    img4 = geotiff(work, "nbits4", data4, 32705, origin=(400000.0, 8000000.0), nbits=4)
    text = imports_like_gdal(work, img4, "nbits4", "WGS84", "SUTM5")
    if text is not None:
        check(header_value(text, "CellType") == "Unsigned8BitInteger", "4-bit layer as bytes")
        ours = np.fromfile(os.path.join(work, "nbits4"), dtype=np.uint8).reshape(33, 37)
        check(np.array_equal(ours, data4[0]), "4-bit cells equal the generator's")

    # Each pixel type its cell type, signed and real ones included; a geographic layer in degrees.
    for dtype, cell_type, epsg, place in (
            (np.int16, "Signed16BitInteger", 32633, ("WGS84", "NUTM33")),
            (np.int32, "Signed32BitInteger", 32633, ("WGS84", "NUTM33")),
            (np.uint32, "Unsigned32BitInteger", 32633, ("WGS84", "NUTM33")),
            (np.float32, "IEEE4ByteReal", 4326, ("WGS84", "GEODETIC")),
            (np.float64, "IEEE8ByteReal", 32633, ("WGS84", "NUTM33"))):
        name = "typed_" + np.dtype(dtype).name
        values = rng.uniform(-2e9, 2e9, (2, 21, 33)) if dtype != np.uint32 else \
            rng.uniform(0, 4e9, (2, 21, 33))
        if dtype == np.int16:
            values /= 1e5
        origin, size = ((-35.25, -7.5), (0.01, 0.02)) if epsg == 4326 else \
            ((500000.0, 4500000.0), (30.0, 30.0))
        img = geotiff(work, name, values.astype(dtype), epsg, origin=origin, size=size)
        text = imports_like_gdal(work, img, name, *place)
        check(text is not None and header_value(text, "CellType") == cell_type,
              "%s: cell type %s, not %s" % (name, header_value(text or "", "CellType"), cell_type))

    # The layer's own datum for NAD27 and NAD83, UTM and geographic.
    for epsg, place, origin, size in ((26710, ("NAD27", "NUTM10"), (500000.0, 4500000.0), (30, 30)),
                                      (26910, ("NAD83", "NUTM10"), (500000.0, 4500000.0), (30, 30)),
                                      (4267, ("NAD27", "GEODETIC"), (-120.0, 45.0), (0.01, 0.01))):
        img = geotiff(work, "datum%d" % epsg, data16[:1], epsg, origin=origin, size=size)
        imports_like_gdal(work, img, "datum%d" % epsg, *place)

    # A projection the import does not map, Transverse Mercator among them (NAD83 / Vermont):
    # the note, GDAL's corner and the framework's space for unknown ones.
    img = geotiff(work, "vermont", data16[:1], 32145)
    text = imports_like_gdal(work, img, "vermont", "USINT24", "LOCAL")
    status, out, err = run("imp_erdasimg", ["-w", img, "vermont2.kss"], work)
    check("File using as yet unsupported projection of Transverse Mercator" in out + err,
          "Transverse Mercator note: %s %s" % (out, err))

    status, out, err = run("imp_erdasimg", ["-t", img16], work)
    check(status == 0 and "Bands = 3" in out and "Width = 70" in out and "X ULC = 500000" in out,
          "table of contents: status %d\n%s%s" % (status, out, err))

    # Refusals: a compressed copy, and a copy cut to half its size.
    rle = os.path.join(work, "rle.img")
    tool("gdal_translate", "-q", "-of", "HFA", "-co", "COMPRESSED=YES", img16, rle)
    status, out, err = run("imp_erdasimg", ["-w", rle, "rle.kss"], work)
    check(status == 1 and "Not yet supporting compression type of" in out + err and
          no_outputs(work, "rle"), "compressed: status %d, outputs %s: %s %s" %
          (status, not no_outputs(work, "rle"), out, err))
    # Complex layers, which no cell type holds, are refused by their pixel type's name.
    for dtype, name in ((np.complex64, "c64"), (np.complex128, "c128")):
        values = rng.uniform(-1e3, 1e3, (1, 21, 33)) + 1j * rng.uniform(-1e3, 1e3, (1, 21, 33))
        img = geotiff(work, "complex_" + name, values.astype(dtype), 32633)
        status, out, err = run("imp_erdasimg", ["-w", img, name + ".kss"], work)
        check(status == 1 and "Not yet supporting pixel type of %s\n" % name in out + err and
              no_outputs(work, name), "%s layer: status %d: %s %s" % (name, status, out, err))
    whole = read(img16)
    for name, cut in (("half", len(whole) // 2), ("tail", len(whole) - 100)):
        with open(os.path.join(work, name + ".img"), "wb") as f:
            f.write(whole[:cut])
        status, out, err = run("imp_erdasimg", ["-w", name + ".img", name + ".kss"], work)
        check(status == 1 and (out + err).strip() and no_outputs(work, name),
              "%s file: status %d, outputs %s: %s %s" % (name, status, not no_outputs(work, name),
                                                         out, err))
    finish()


main()
