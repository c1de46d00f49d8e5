#!/usr/bin/env python3
"""Writes the display engine's fixtures into tests/data/ksmde (or the directory given):

  rgb, rgb.kss   a 320 x 256 three-band byte raster, band-interleaved by line, RAW coordinates
                 (one metre a cell, y growing downwards)
  rgb.hdr        its ENVI twin over the same bytes, for GDAL to judge the picture
  rgb.alg        an RGB surface over it: bands 1, 2, 3 as red, green and blue, identity stretches
  rgb_off.alg    the same with every layer turned off
  rgb_missing.alg  the same over a dataset that does not exist

Usage: make_ksmde_fixtures.py [directory]
"""

import os
import sys

CELLS, LINES, BANDS = 320, 256, 3


def value(band, line, cell):
    # Every cell differs from its neighbours in every band, so a picture shifted by a pixel, a
    # line or a band shows.
    if band == 0:
        return (cell * 7 + line * 3) % 256
    if band == 1:
        return (cell ^ (line * 5)) % 256
    return (cell * line + 31 * band) % 251


def layer(kind, band, dataset, off):
    return (
        "\t\tStream Begin\n"
        f"\t\t\tType\t\t= {kind}\n"
        + ("\t\t\tTurnedOff\t= Yes\n" if off else "")
        + f'\t\t\tDataset\t\t= "{dataset}"\n'
        "\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n"
        '\t\t\tFormula Begin\n\t\t\t\tFormula\t\t= "I1"\n'
        f"\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n\t\t\t\t\tBandNumber\t= {band}\n"
        "\t\t\t\tFormulaArg End\n\t\t\tFormula End\n"
        "\t\t\tTransform Begin\n\t\t\t\tType\t= Linear\n"
        "\t\t\t\tMinimumInputValue\t= 0\n\t\t\t\tMaximumInputValue\t= 255\n"
        "\t\t\t\tMinimumOutputValue\t= 0\n\t\t\t\tMaximumOutputValue\t= 255\n"
        "\t\t\t\tLinearDef Begin\n\t\t\t\t\tNumberOfPoints\t= 2\n"
        "\t\t\t\t\tPoints\t= {0 0 1 1}\n\t\t\t\tLinearDef End\n"
        "\t\t\tTransform End\n\t\tStream End\n")


def algorithm(name, dataset, off=False):
    return (
        "Algorithm Begin\n"
        '\tVersion\t\t= "7.1"\n'
        f'\tName\t\t= "{name}"\n'
        "\tCoordinateSpace Begin\n"
        '\t\tDatum\t\t= "RAW"\n\t\tProjection\t= "RAW"\n\t\tCoordinateType\t= RAW\n'
        "\tCoordinateSpace End\n"
        "\tTopLeftCorner Begin\n\t\tMetersX\t= 0\n\t\tMetersY\t= 0\n\tTopLeftCorner End\n"
        f"\tBottomRightCorner Begin\n\t\tMetersX\t= {CELLS}\n\t\tMetersY\t= {LINES}\n"
        "\tBottomRightCorner End\n"
        "\tSuperSampling\t= NearestNeighbour\n"
        f"\tOutputWidth\t= {CELLS}\n"
        "\tSurface Begin\n"
        f'\t\tName\t\t= "{name}"\n'
        "\t\tColorMode\t= RGB\n"
        + layer("Red", 1, dataset, off) + layer("Green", 2, dataset, off)
        + layer("Blue", 3, dataset, off)
        + "\tSurface End\nAlgorithm End\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    directory = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "tests", "data",
                                                                   "ksmde")
    os.makedirs(directory, exist_ok=True)
    path = os.path.join(directory, "rgb")
    with open(path, "wb") as f:
        f.write(bytes(value(b, l, c) for l in range(LINES) for b in range(BANDS)
                      for c in range(CELLS)))
    with open(path + ".kss", "w") as f:
        f.write("DatasetHeader Begin\n"
                '\tVersion\t= "7.1"\n'
                "\tDataSetType\t= KSStorage\n"
                "\tDataType\t= Raster\n"
                "\tByteOrder\t= LSBFirst\n"
                "\tCoordinateSpace Begin\n"
                '\t\tDatum\t= "RAW"\n\t\tProjection\t= "RAW"\n\t\tCoordinateType\t= RAW\n'
                "\tCoordinateSpace End\n"
                "\tRasterInfo Begin\n"
                "\t\tCellType\t= Unsigned8BitInteger\n"
                f"\t\tNrOfLines\t= {LINES}\n"
                f"\t\tNrOfCellsPerLine\t= {CELLS}\n"
                f"\t\tNrOfBands\t= {BANDS}\n"
                "\tRasterInfo End\n"
                "DatasetHeader End\n")
    with open(path + ".hdr", "w") as f:
        f.write("ENVI\n"
                f"samples = {CELLS}\nlines = {LINES}\nbands = {BANDS}\n"
                "header offset = 0\nfile type = ENVI Standard\n"
                "data type = 1\ninterleave = bil\nbyte order = 0\n")
    for name, dataset, off in (("rgb", "rgb.kss", False), ("rgb_off", "rgb.kss", True),
                               ("rgb_missing", "no_such_dataset.kss", False)):
        with open(os.path.join(directory, name + ".alg"), "w") as f:
            f.write(algorithm(name, dataset, off))


if __name__ == "__main__":
    main()
