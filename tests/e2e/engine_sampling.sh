#!/usr/bin/env bash
# Where the engine takes its cells: kernels on a layer's input and on the layer itself give the
# same picture, equal to scipy.ndimage.correlate inside; a reduced picture takes the source cell
# under each output cell's centre, as gdal_translate -r nearest does, and so does a magnified
# one, square or not, and the CELLX, CELLY and INREGION of either, also where the output grid
# reaches a little beyond the picture; a bilinear magnification of a picture with null runs is
# valid exactly over the valid cells and equals gdal_translate -r bilinear among them; a picture
# in latitude and longitude of projection GEODETIC, whole and reduced, takes the same cells.
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/engine_sampling.py"
