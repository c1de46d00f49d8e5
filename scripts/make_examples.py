#!/usr/bin/env python3
"""Writes the example data of the installation into install/examples/ (run it again only to change
them; the files it writes are kept in the repository):

  valley_elevation.kss  an elevation grid of 160 x 120 cells of 30 m in UTM zone 55 south, metres
                        as 32-bit reals, null (-9999) over a small lake; a sum of smooth hills
  valley_image.kss      a four-band 8-bit image (blue, green, red, near infrared) of the same
                        ground, its bands derived from the elevation, its slope and the lake
  rgb_composite.alg   the image as red, green and blue, each band stretched linearly
  terrain_pseudo.alg  the elevation in pseudocolour through install/lut/terrain.lut
  ndvi.alg            a formula layer: the vegetation index (NIR - R) / (NIR + R) in pseudocolour
  ndvi_dataset.alg    the same index as dataset values (reals, null -9999)
  terrain_2x.alg      the elevation magnified twice, bilinearly, as dataset values

Everything is computed from fixed formulae, so that every run writes the same bytes.
"""
import math
import os
import struct
import sys

CELLS, LINES, SIZE = 160, 120, 30.0
EAST, NORTH = 320000.0, 5900000.0
NULL = -9999.0
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "install", "examples")

HILLS = [(40, 30, 25, 420.0), (110, 70, 35, 610.0), (70, 95, 18, 250.0), (140, 20, 22, 300.0)]


def elevation(line, cell):
    z = 120.0 + 0.4 * cell
    for (cx, cy, r, h) in HILLS:
        d2 = ((cell - cx) ** 2 + (line - cy) ** 2) / (r * r)
        z += h * math.exp(-d2)
    z += 6.0 * math.sin(cell / 7.0) * math.cos(line / 5.0)
    return round(z, 2)


def in_lake(line, cell):
    return ((cell - 25) / 9.0) ** 2 + ((line - 80) / 6.0) ** 2 < 1.0


def header(name, description, cell_type, bands, null=None, band_names=()):
    lines = ["DatasetHeader Begin", '\tVersion\t\t= "7.1"', f'\tName\t\t= "{name}.kss"',
             f'\tDescription\t= "{description}"', "\tDataSetType\t= KSStorage",
             "\tDataType\t= Raster", "\tByteOrder\t= LSBFirst", "\tCoordinateSpace Begin",
             '\t\tDatum\t\t= "WGS84"', '\t\tProjection\t= "SUTM55"', "\t\tCoordinateType\t= EN",
             "\tCoordinateSpace End", "\tRasterInfo Begin", f"\t\tCellType\t= {cell_type}"]
    if null is not None:
        lines.append(f"\t\tNullCellValue\t= {null:g}")
    lines += ["\t\tCellInfo Begin", f"\t\t\tXdimension\t= {SIZE:g}", f"\t\t\tYdimension\t= {SIZE:g}",
              "\t\tCellInfo End", f"\t\tNrOfLines\t= {LINES}", f"\t\tNrOfCellsPerLine\t= {CELLS}",
              "\t\tRegistrationCoord Begin", f"\t\t\tEastings\t= {EAST:.0f}",
              f"\t\t\tNorthings\t= {NORTH:.0f}", "\t\tRegistrationCoord End",
              f"\t\tNrOfBands\t= {bands}"]
    for b in band_names:
        lines += ["\t\tBandId Begin", f'\t\t\tValue\t\t= "{b}"', "\t\tBandId End"]
    lines += ["\tRasterInfo End", "DatasetHeader End", ""]
    with open(os.path.join(OUT, name + ".kss"), "w") as f:
        f.write("\n".join(lines))


def write_terrain():
    data = bytearray()
    for line in range(LINES):
        for cell in range(CELLS):
            z = NULL if in_lake(line, cell) else elevation(line, cell)
            data += struct.pack("<f", z)
    with open(os.path.join(OUT, "valley_elevation"), "wb") as f:
        f.write(data)
    header("valley_elevation", "Elevation in metres (generated hills)", "IEEE4ByteReal", 1, NULL,
           ["elevation"])


def clamp(v):
    return max(0, min(255, int(round(v))))


def write_scene():
    data = bytearray()
    for line in range(LINES):
        bands = [[], [], [], []]
        for cell in range(CELLS):
            z = elevation(line, cell)
            slope = abs(elevation(line, min(cell + 1, CELLS - 1)) - elevation(line, max(cell - 1, 0)))
            slope += abs(elevation(min(line + 1, LINES - 1), cell) - elevation(max(line - 1, 0), cell))
            texture = 8.0 * math.sin(cell * 0.9 + line * 0.3) * math.cos(line * 0.7 - cell * 0.2)
            if in_lake(line, cell):
                values = (70, 60, 35, 12)
            else:
                green = min(1.0, max(0.0, (650.0 - z) / 500.0))  # greener low down
                values = (40 + 20 * (1 - green) + slope * 0.8 + texture,
                          60 + 50 * green + texture,
                          50 + 70 * (1 - green) + slope + texture,
                          70 + 140 * green - slope * 0.5 + texture)
            for b in range(4):
                bands[b].append(clamp(values[b]))
        for b in range(4):
            data += bytes(bands[b])
    with open(os.path.join(OUT, "valley_image"), "wb") as f:
        f.write(data)
    header("valley_image", "Blue, green, red and near infrared (generated)", "Unsigned8BitInteger", 4,
           None, ["blue", "green", "red", "nir"])


def algorithm(name, description, mode, sampling, width, layers, lut=None, out_type=None):
    out = ["Algorithm Begin", '\tVersion\t\t= "7.1"', f'\tName\t\t= "{name}"',
           f'\tDescription\t= "{description}"', "\tCoordinateSpace Begin", '\t\tDatum\t\t= "WGS84"',
           '\t\tProjection\t= "SUTM55"', "\t\tCoordinateType\t= EN", "\tCoordinateSpace End",
           "\tTopLeftCorner Begin", f"\t\tEastings\t= {EAST:.0f}", f"\t\tNorthings\t= {NORTH:.0f}",
           "\tTopLeftCorner End", "\tBottomRightCorner Begin",
           f"\t\tEastings\t= {EAST + CELLS * SIZE:.0f}",
           f"\t\tNorthings\t= {NORTH - LINES * SIZE:.0f}", "\tBottomRightCorner End",
           f"\tSuperSampling\t= {sampling}", f"\tOutputWidth\t= {width}", "\tNullValue\t= -9999",
           "\tSurface Begin", f'\t\tName\t\t= "{name}"', f"\t\tColorMode\t= {mode}"]
    if out_type:
        out.insert(out.index("\tSurface Begin"), f"\tOutputType\t= {out_type}")
    if lut:
        out.append(f'\t\tLookupTable\t= "{lut}"')
    for (ltype, dataset, formula, bands, transform) in layers:
        out += ["\t\tStream Begin", f"\t\t\tType\t\t= {ltype}", f'\t\t\tDataset\t\t= "{dataset}"']
        for i in range(len(bands)):
            out += ["\t\t\tStreamInput Begin", f"\t\t\t\tStreamInputID\t= {i + 1}",
                    "\t\t\tStreamInput End"]
        out += ["\t\t\tFormula Begin", f'\t\t\t\tFormula\t\t= "{formula}"']
        for i, b in enumerate(bands):
            out += ["\t\t\t\tFormulaArg Begin", f"\t\t\t\t\tStreamInput\t= {i + 1}",
                    f"\t\t\t\t\tBandNumber\t= {b}", "\t\t\t\tFormulaArg End"]
        out.append("\t\t\tFormula End")
        if transform:
            lo, hi = transform
            # A straight line from the lowest input to the lowest output and from the highest to
            # the highest (points in fractions of the two ranges).
            out += ["\t\t\tTransform Begin", "\t\t\t\tType\t= Linear",
                    f"\t\t\t\tMinimumInputValue\t= {lo:g}", f"\t\t\t\tMaximumInputValue\t= {hi:g}",
                    "\t\t\t\tMinimumOutputValue\t= 0", "\t\t\t\tMaximumOutputValue\t= 255",
                    "\t\t\t\tLinearDef Begin", "\t\t\t\t\tNumberOfPoints\t= 2",
                    "\t\t\t\t\tPoints\t= {0 0 1 1}", "\t\t\t\tLinearDef End",
                    "\t\t\tTransform End"]
        out.append("\t\tStream End")
    out += ["\tSurface End", "Algorithm End", ""]
    with open(os.path.join(OUT, name + ".alg"), "w") as f:
        f.write("\n".join(out))


def write_algorithms():
    algorithm("rgb_composite", "Red, green and blue of the scene, stretched", "RGB",
              "NearestNeighbour", CELLS,
              [("Red", "valley_image.kss", "I1", [3], (30, 200)),
               ("Green", "valley_image.kss", "I1", [2], (40, 140)),
               ("Blue", "valley_image.kss", "I1", [1], (30, 120))])
    algorithm("terrain_pseudo", "Elevation in pseudocolour", "PSEUDO", "NearestNeighbour", CELLS,
              [("Pseudo", "valley_elevation.kss", "I1", [1], (100, 900))], lut="terrain")
    algorithm("ndvi", "Vegetation index in pseudocolour", "PSEUDO", "NearestNeighbour", CELLS,
              [("Pseudo", "valley_image.kss", "(I1 - I2) / (I1 + I2)", [4, 3], (-0.5, 0.8))],
              lut="pseudocolor")
    algorithm("ndvi_dataset", "Vegetation index as values", "DATASET", "NearestNeighbour", CELLS,
              [("Pseudo", "valley_image.kss", "(I1 - I2) / (I1 + I2)", [4, 3], None)],
              out_type="IEEE4ByteReal")
    algorithm("terrain_2x", "Elevation magnified twice, bilinearly", "DATASET", "Bilinear",
              2 * CELLS, [("Pseudo", "valley_elevation.kss", "I1", [1], None)], out_type="IEEE4ByteReal")


def write_lut():
    # Elevation colours: deep green through yellow and brown to white.
    stops = [(0, (20, 100, 40)), (90, (120, 170, 60)), (150, (230, 210, 110)),
             (210, (150, 100, 60)), (255, (250, 250, 250))]
    rows = []
    for i in range(256):
        for (a, ca), (b, cb) in zip(stops, stops[1:]):
            if a <= i <= b:
                t = (i - a) / (b - a)
                rgb = [round((ca[k] + t * (cb[k] - ca[k])) * 257) for k in range(3)]
                break
        rows.append(f"\t\t{i}\t{rgb[0]}\t{rgb[1]}\t{rgb[2]}")
    text = ["LookUpTable Begin", '\tVersion\t\t= "7.1"', '\tName\t\t= "terrain"',
            '\tDescription\t= "Elevation: green lowlands, yellow and brown slopes, white tops"',
            "\tLoadMethod\t= Compress", "\tNrEntries\t= 256", "\tLUT\t\t\t= {"] + rows + \
           ["\t}", "LookUpTable End", ""]
    with open(os.path.join(HERE, "..", "install", "lut", "terrain.lut"), "w") as f:
        f.write("\n".join(text))


if __name__ == "__main__":
    if len(sys.argv) != 1:
        sys.exit(__doc__)
    os.makedirs(OUT, exist_ok=True)
    write_terrain()
    write_scene()
    write_algorithms()
    write_lut()
