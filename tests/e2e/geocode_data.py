"""Datasets for the geocoding wizard's tests: a header of the system's own format over one band
of 8-bit cells, with an ENVI header twin over the same data file that GDAL reads."""
import os


def dataset(directory, name, width, height, space=("RAW", "RAW", "RAW"), origin=(0.0, 0.0),
            cell=(1.0, 1.0), zone=None):
    """Writes <name> (data), <name>.kss and <name>.hdr; returns the .kss path. An EN space gets
    its registration at the top-left cell's corner and the cell size; zone: the UTM zone of the
    ENVI twin's map info (north, WGS-84)."""
    data = os.path.join(directory, name)
    with open(data, "wb") as f:
        f.write(bytes((x * 7 + y * 3) % 256 for y in range(height) for x in range(width)))
    datum, projection, kind = space
    registration = ""
    if kind != "RAW":
        registration = (
            "\t\tRegistrationCoord Begin\n"
            f"\t\t\tEastings\t= {origin[0]!r}\n\t\t\tNorthings\t= {origin[1]!r}\n"
            "\t\tRegistrationCoord End\n"
            f"\t\tCellInfo Begin\n\t\t\tXdimension\t= {cell[0]!r}\n"
            f"\t\t\tYdimension\t= {cell[1]!r}\n\t\tCellInfo End\n")
    with open(data + ".kss", "w") as f:
        f.write(f"""DatasetHeader Begin
\tVersion\t= "7.1"
\tDataSetType\t= KSStorage
\tDataType\t= Raster
\tByteOrder\t= LSBFirst
\tCoordinateSpace Begin
\t\tDatum\t= "{datum}"
\t\tProjection\t= "{projection}"
\t\tCoordinateType\t= {kind}
\tCoordinateSpace End
\tRasterInfo Begin
\t\tCellType\t= Unsigned8BitInteger
\t\tNrOfLines\t= {height}
\t\tNrOfCellsPerLine\t= {width}
\t\tNrOfBands\t= 1
{registration}\tRasterInfo End
DatasetHeader End
""")
    with open(data + ".hdr", "w") as f:
        f.write(f"ENVI\nsamples = {width}\nlines = {height}\nbands = 1\nheader offset = 0\n"
                "data type = 1\ninterleave = bsq\nbyte order = 0\n")
        if zone is not None:
            f.write(f"map info = {{UTM, 1, 1, {origin[0]!r}, {origin[1]!r}, {cell[0]!r}, "
                    f"{cell[1]!r}, {zone}, North, WGS-84}}\n")
    return data + ".kss"


def algorithm(path, datasets):
    """An algorithm of one surface whose pseudocolour layers read band 1 of each dataset name."""
    layers = "".join(f"""\t\tStream Begin
\t\t\tType\t\t= Pseudo
\t\t\tDataset\t\t= "{d}"
\t\t\tStreamInput Begin
\t\t\t\tStreamInputID\t= 1
\t\t\tStreamInput End
\t\t\tFormula Begin
\t\t\t\tFormula\t\t= "I1"
\t\t\t\tFormulaArg Begin
\t\t\t\t\tStreamInput\t= 1
\t\t\t\t\tBandNumber\t= 1
\t\t\t\tFormulaArg End
\t\t\tFormula End
\t\tStream End
""" for d in datasets)
    with open(path, "w") as f:
        f.write(f"""Algorithm Begin
\tVersion\t\t= "7.1"
\tName\t\t= "geo"
\tCoordinateSpace Begin
\t\tDatum\t\t= "RAW"
\t\tProjection\t= "RAW"
\t\tCoordinateType\t= RAW
\tCoordinateSpace End
\tTopLeftCorner Begin
\t\tMetersX\t= 0
\t\tMetersY\t= 0
\tTopLeftCorner End
\tBottomRightCorner Begin
\t\tMetersX\t= 16
\t\tMetersY\t= 16
\tBottomRightCorner End
\tSurface Begin
\t\tName\t\t= "geo"
\t\tColorMode\t= PSEUDO
{layers}\tSurface End
Algorithm End
""")


def warp_dataset(directory, name, width, height, warp_type, points, space, order=1, extra=""):
    """A RAW dataset (<name>, <name>.kss, <name>.hdr) whose warp control holds the type, the
    order, the space of the control points and the points (cell x, cell y, to x, to y)."""
    path = dataset(directory, name, width, height)
    datum, projection, kind = space
    rows = "".join(f'\t\t\t\t"p{i}"\tYes\tNo\t{p[0]!r}\t{p[1]!r}\t{p[2]!r}\t{p[3]!r}\t0\n'
                   for i, p in enumerate(points))
    block = (f"\t\tWarpControl Begin\n\t\t\tWarpType\t= {warp_type}\n\t\t\tWarpOrder\t= {order}\n"
             f"\t\t\tCoordinateSpace Begin\n\t\t\t\tDatum\t= \"{datum}\"\n"
             f"\t\t\t\tProjection\t= \"{projection}\"\n\t\t\t\tCoordinateType\t= {kind}\n"
             f"\t\t\tCoordinateSpace End\n{extra}")
    if points:
        block += f"\t\t\tControlPoints\t= {{\n{rows}\t\t\t}}\n"
    block += "\t\tWarpControl End\n"
    text = open(path).read().replace("\tRasterInfo End", block + "\tRasterInfo End")
    open(path, "w").write(text)
    return path
