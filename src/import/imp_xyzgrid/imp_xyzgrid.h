#pragma once
// imp_xyzgrid and imp_helava: regular grids of "x y z" text lines into a dataset of 4-byte reals.
// imp_xyzgrid finds the grid's extent and spacing from the triples, imp_helava reads them from
// the header lines of a Helava file; each z lands in the cell its x and y fall in.

namespace kestrum::imp {

// helava: the Helava program; otherwise the description is the Charisma one when the program's
// name contains "charisma".
int imp_xyzgrid_main(int argc, char **argv, bool helava);

} // namespace kestrum::imp
