#pragma once
// imp_shape: an ESRI shape file (.shp with its .shx and .dbf) as a vector dataset.

namespace kestrum::imp {

int imp_shape_main(int argc, char **argv);

} // namespace kestrum::imp
