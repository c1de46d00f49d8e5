// hdf_fixtures DIR: writes the HDF test products into DIR (modis.hdf, aster.hdf, raster.hdf,
// l7.hdf with l7.met).

#include "hdf_fixtures.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hdf_fixtures DIR\n");
        return 64;
    }
    const std::string dir = argv[1];
    const bool ok = hdf_fixtures::write_modis(dir + "/modis.hdf") &&
                    hdf_fixtures::write_aster(dir + "/aster.hdf") &&
                    hdf_fixtures::write_raster(dir + "/raster.hdf") &&
                    hdf_fixtures::write_landsat(dir + "/l7.hdf", dir + "/l7.met");
    if (!ok)
        std::fprintf(stderr, "hdf_fixtures: HDF4 could not write the products\n");
    return ok ? 0 : 1;
}
