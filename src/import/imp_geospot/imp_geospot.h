#pragma once
// imp_geospot: a GIS-GEOSPOT raster product into a native dataset.

namespace kestrum::imp {

int imp_geospot_main(int argc, char **argv);

} // namespace kestrum::imp
