#pragma once
// imp_arccover: an ARC/INFO coverage into a vector dataset of its arcs, polygons or both,
// labelled with the values of one attribute field.

namespace kestrum::imp {

int imp_arccover_main(int argc, char **argv);

} // namespace kestrum::imp
