"""What the export program tests share: small datasets written as a header and a band-interleaved
data file, each with an ENVI twin that GDAL reads as the same cells at the same place, and GDAL's
checksums and geotransforms as the judges."""
import os

import numpy as np
from osgeo import gdal, osr

from import_support import check, finish, read, run, tool, workdir  # noqa: F401

gdal.UseExceptions()

CELL_TYPES = {np.uint8: ("Unsigned8BitInteger", gdal.GDT_Byte),
              np.int16: ("Signed16BitInteger", gdal.GDT_Int16),
              np.uint16: ("Unsigned16BitInteger", gdal.GDT_UInt16),
              np.float32: ("IEEE4ByteReal", gdal.GDT_Float32)}

# Coordinate spaces: the header's lines, GDAL's geotransform and EPSG code.
SPACES = {
    "utm": ('\t\tDatum\t\t= "WGS84"\n\t\tProjection\t= "NUTM55"\n\t\tCoordinateType\t= EN\n',
            "\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 4500000\n", 10.0,
            (500000.0, 10.0, 0.0, 4500000.0, 0.0, -10.0), 32655),
    "ll": ('\t\tDatum\t\t= "WGS84"\n\t\tProjection\t= "GEODETIC"\n\t\tCoordinateType\t= LL\n',
           "\t\t\tLatitude\t= 10:30:0.0\n\t\t\tLongitude\t= 120:15:0.0\n", 0.01,
           (120.25, 0.01, 0.0, 10.5, 0.0, -0.01), 4326),
    "raw": ('\t\tDatum\t\t= "RAW"\n\t\tProjection\t= "RAW"\n\t\tCoordinateType\t= RAW\n',
            "\t\t\tMetersX\t= 0\n\t\t\tMetersY\t= 0\n", 1.0, None, None),
}


def make_dataset(work, stem, data, space="utm", null=None, description=None, msb=False):
    """data (bands, lines, cells) as the dataset stem.kss over the data file stem (most
    significant byte first with msb), and as its ENVI twin stem_envi.bil; the two paths."""
    bands, lines, cells = data.shape
    cell_type, gtype = CELL_TYPES[data.dtype.type]
    coords, registration, size, transform, epsg = SPACES[space]
    null_line = "\t\tNullCellValue\t= %s\n" % null if null is not None else ""
    desc = '\tDescription\t= "%s"\n' % description if description else ""
    text = ("DatasetHeader Begin\n\tVersion\t\t= \"7.1\"\n%s\tDataFile\t= \"%s\"\n"
            "\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n\tByteOrder\t= %s\n"
            "\tCoordinateSpace Begin\n%s\tCoordinateSpace End\n\tRasterInfo Begin\n"
            "\t\tCellType\t= %s\n%s\t\tCellInfo Begin\n\t\t\tXdimension\t= %r\n"
            "\t\t\tYdimension\t= %r\n\t\tCellInfo End\n\t\tNrOfLines\t= %d\n"
            "\t\tNrOfCellsPerLine\t= %d\n\t\tRegistrationCoord Begin\n%s"
            "\t\tRegistrationCoord End\n\t\tNrOfBands\t= %d\n\tRasterInfo End\n"
            "DatasetHeader End\n") % (desc, os.path.join(work, stem),
                                      "MSBFirst" if msb else "LSBFirst", coords, cell_type,
                                      null_line, size, size, lines, cells, registration, bands)
    with open(os.path.join(work, stem + ".kss"), "w") as f:
        f.write(text)
    data.astype(data.dtype.newbyteorder(">" if msb else "<")).transpose(1, 0, 2).tofile(
        os.path.join(work, stem))
    twin = os.path.join(work, stem + "_envi.bil")
    ds = gdal.GetDriverByName("ENVI").Create(twin, cells, lines, bands, gtype,
                                             options=["INTERLEAVE=BIL"])
    if transform:
        ds.SetGeoTransform(transform)
        srs = osr.SpatialReference()
        srs.ImportFromEPSG(epsg)
        ds.SetProjection(srs.ExportToWkt())
    for b in range(bands):
        ds.GetRasterBand(b + 1).WriteArray(data[b])
    ds = None
    return os.path.join(work, stem + ".kss"), twin


def checksums(path, **open_options):
    """GDAL's checksum of each band."""
    ds = gdal.OpenEx(path, open_options=open_options) if open_options else gdal.Open(path)
    return [ds.GetRasterBand(b + 1).Checksum() for b in range(ds.RasterCount)]


def geotransform(path):
    return gdal.Open(path).GetGeoTransform()


def close_transforms(a, b, tolerance=1e-6):
    return a is not None and b is not None and all(abs(x - y) <= tolerance for x, y in zip(a, b))


def array(path):
    """The cells GDAL reads, (bands, lines, cells)."""
    return gdal.Open(path).ReadAsArray().reshape((-1,) + gdal.Open(path).ReadAsArray().shape[-2:])


def leftovers(directory, before):
    """Names in a directory that were not in `before`."""
    return sorted(set(os.listdir(directory)) - set(before))
