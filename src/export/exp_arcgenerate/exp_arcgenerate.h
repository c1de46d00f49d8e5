#pragma once
// exp_arcgenerate: the lines and polygons of a vector dataset in ARC/INFO "generate" text: a
// numbered block of coordinate pairs each, ended by END lines.

namespace kestrum::exp {

int exp_arcgenerate_main(int argc, char **argv);

} // namespace kestrum::exp
