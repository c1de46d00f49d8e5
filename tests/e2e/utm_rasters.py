"""The generated 8-bit rasters that the engine's end-to-end tests read, in WGS84 / SUTM55 at one
origin: their dataset headers, and the same cells as an ENVI file for GDAL."""
import os
import shutil

LEFT, TOP = 320000.0, 5900000.0

SPACE = ("\tCoordinateSpace Begin\n\t\tDatum\t\t= \"WGS84\"\n\t\tProjection\t= \"SUTM55\"\n"
         "\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n")


def write_header(path, width, height, bands, cell, line_height=None, raster_extra=""):
    """The dataset header of width x height cells of `bands` bands (band-interleaved by line),
    cells `cell` wide and `line_height` (else `cell`) high; raster_extra ends its RasterInfo."""
    with open(path, "w") as f:
        f.write("DatasetHeader Begin\n\tVersion\t\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
                "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n" + SPACE +
                "\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n"
                "\t\tCellInfo Begin\n\t\t\tXdimension\t= %g\n\t\t\tYdimension\t= %g\n"
                "\t\tCellInfo End\n\t\tNrOfLines\t= %d\n\t\tNrOfCellsPerLine\t= %d\n"
                "\t\tRegistrationCoord Begin\n\t\t\tEastings\t= %r\n\t\t\tNorthings\t= %r\n"
                "\t\tRegistrationCoord End\n\t\tNrOfBands\t= %d\n%s\tRasterInfo End\n"
                "DatasetHeader End\n"
                % (cell, cell if line_height is None else line_height, height, width, LEFT, TOP,
                   bands, raster_extra))


def write_envi_twin(directory, name, width, height, bands, cell):
    """The cells of the file `name` in directory again as name.raw with the ENVI header name.hdr."""
    shutil.copy(os.path.join(directory, name), os.path.join(directory, name + ".raw"))
    with open(os.path.join(directory, name + ".hdr"), "w") as f:
        f.write("ENVI\nsamples = %d\nlines = %d\nbands = %d\nheader offset = 0\n"
                "file type = ENVI Standard\ndata type = 1\ninterleave = bil\nbyte order = 0\n"
                "map info = {UTM, 1, 1, %r, %r, %g, %g, 55, South, WGS-84}\n"
                % (width, height, bands, LEFT, TOP, cell, cell))
