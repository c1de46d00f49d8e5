#pragma once
// exp_xyz: one text line per cell of a window, its centre's coordinates and its value. Started
// under a name holding "exp_xyznulls" it writes null cells with a value the user gives; under one
// holding "exp_xyzrad" latitude and longitude in radians.

namespace kestrum::exp {

int exp_xyz_main(int argc, char **argv);

} // namespace kestrum::exp
