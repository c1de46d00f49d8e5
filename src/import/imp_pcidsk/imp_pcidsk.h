#pragma once
// imp_pcidsk: a PCIDSK database file into a native dataset, with its pseudo-colour table as a
// look-up table file.

namespace kestrum::imp {

int imp_pcidsk_main(int argc, char **argv);

// Metres to degrees of a "metres" georeferencing: the origin (x, y) and the cell sizes become
// degrees, by the metres per degree of latitude at the origin's latitude (a table every 5
// degrees, interpolated).
void pcidsk_metres_to_degrees(double *x, double *y, double *cell_x, double *cell_y);

} // namespace kestrum::imp
