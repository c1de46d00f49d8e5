#!/usr/bin/env bash
# The 3-D views' test terrain in DIR: the Olinda DEM (111 x 111 float heights, 90 m, UTM 25
# south) and the Landsat 7 scene of the same place (six bands of 349 x 352, 28.5 m) from
# Debian's r-cran-stars (Apache-2.0), as band-interleaved twins with .kss headers, and the
# algorithm olinda.alg: heights from the DEM, red, green and blue from Landsat bands 3, 2, 1.
# The .deb is fetched once into DIR/deb.
set -euo pipefail
dir=$1
mkdir -p "$dir/deb"
if [[ ! -f $dir/deb/olinda_dem_utm25s.tif ]]; then
    (cd "$dir/deb" && apt-get download r-cran-stars >/dev/null 2>&1 &&
        dpkg-deb -x r-cran-stars_*.deb x &&
        cp x/usr/lib/R/site-library/stars/tif/olinda_dem_utm25s.tif \
            x/usr/lib/R/site-library/stars/tif/L7_ETMs.tif . && rm -rf x r-cran-stars_*.deb)
fi
gdal_translate -q -of ENVI "$dir/deb/olinda_dem_utm25s.tif" "$dir/dem"
gdal_translate -q -of ENVI -co INTERLEAVE=BIL "$dir/deb/L7_ETMs.tif" "$dir/l7"
/usr/bin/python3 - "$dir" <<'PY'
import re, sys
w = sys.argv[1]
space = ('\tCoordinateSpace Begin\n\t\tDatum\t= "WGS84"\n\t\tProjection\t= "SUTM25"\n'
         '\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n')

def envi(name):
    text = open(f"{w}/{name}.hdr").read()
    get = lambda k: re.search(k + r"\s*=\s*(\S+)", text).group(1)
    info = re.search(r"map info = \{([^}]*)\}", text).group(1).split(",")
    return int(get("samples")), int(get("lines")), int(get("bands")), float(info[3]), \
        float(info[4]), float(info[5])

def kss(name, cell):
    cells, lines, bands, ox, oy, dim = envi(name)
    open(f"{w}/{name}.kss", "w").write(
        'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n'
        '\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n' + space + '\tRasterInfo Begin\n'
        f'\t\tCellType\t= {cell}\n\t\tCellInfo Begin\n\t\t\tXdimension\t= {dim!r}\n'
        f'\t\t\tYdimension\t= {dim!r}\n\t\tCellInfo End\n\t\tNrOfLines\t= {lines}\n'
        f'\t\tNrOfCellsPerLine\t= {cells}\n\t\tRegistrationCoord Begin\n'
        f'\t\t\tEastings\t= {ox!r}\n\t\t\tNorthings\t= {oy!r}\n\t\tRegistrationCoord End\n'
        f'\t\tNrOfBands\t= {bands}\n\tRasterInfo End\nDatasetHeader End\n')
    return cells, lines, ox, oy, dim

cells, lines, ox, oy, dim = kss("dem", "IEEE4ByteReal")
kss("l7", "Unsigned8BitInteger")

def stream(kind, ds, band):
    return (f'\t\tStream Begin\n\t\t\tType\t= {kind}\n\t\t\tDataset\t= "{w}/{ds}.kss"\n'
            '\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n'
            '\t\t\tFormula Begin\n\t\t\t\tFormula\t= "I1"\n\t\t\t\tFormulaArg Begin\n'
            f'\t\t\t\t\tStreamInput\t= 1\n\t\t\t\t\tBandNumber\t= {band}\n'
            '\t\t\t\tFormulaArg End\n\t\t\tFormula End\n\t\tStream End\n')

def algorithm(path, streams):
    ex, ey = ox + cells * dim, oy - lines * dim
    open(path, "w").write(
        'Algorithm Begin\n\tVersion\t= "7.1"\n\tName\t= "olinda"\n' + space +
        f'\tTopLeftCorner Begin\n\t\tEastings\t= {ox!r}\n\t\tNorthings\t= {oy!r}\n'
        f'\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tEastings\t= {ex!r}\n'
        f'\t\tNorthings\t= {ey!r}\n\tBottomRightCorner End\n\tSuperSampling\t= NearestNeighbour\n'
        '\tSurface Begin\n\t\tName\t= "olinda"\n\t\tColorMode\t= RGB\n' + streams +
        '\tSurface End\nAlgorithm End\n')

algorithm(f"{w}/olinda.alg", stream("Height", "dem", 1) + stream("Red", "l7", 3) +
          stream("Green", "l7", 2) + stream("Blue", "l7", 1))
off = stream("Height", "dem", 1).replace("\t\t\tType\t= Height\n",
                                          "\t\t\tType\t= Height\n\t\t\tTurnedOff\t= Yes\n")
algorithm(f"{w}/off.alg", off)
PY
