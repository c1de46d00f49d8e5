#pragma once
// exp_shape: a vector dataset as up to three ESRI shape files with their dBASE tables, one each
// for points, lines (arcs) and polygons, every shape's record holding its object's attribute
// text.

namespace kestrum::exp {

int exp_shape_main(int argc, char **argv);

} // namespace kestrum::exp
