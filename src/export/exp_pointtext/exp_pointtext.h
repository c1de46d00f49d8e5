#pragma once
// exp_pointtext: every vertex of the lines and polygons of a vector dataset on a line of fixed
// columns, with a code for first (6), middle (7) and last (8) vertex and the object's number.

namespace kestrum::exp {

int exp_pointtext_main(int argc, char **argv);

} // namespace kestrum::exp
