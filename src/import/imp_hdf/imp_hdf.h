#pragma once
// imp_hdf: an HDF product (MODIS, ASTER, Landsat 7, SPOT Vegetation, raster image or any HDF
// file of data sets) imported into a native dataset, its chosen bands on the grid of the finest
// of them.

namespace kestrum::imp {

int imp_hdf_main(int argc, char **argv);

} // namespace kestrum::imp
