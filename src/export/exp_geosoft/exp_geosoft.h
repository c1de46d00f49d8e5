#pragma once
// exp_geosoft: a window as a Geosoft text grid.

namespace kestrum::exp {

int exp_geosoft_main(int argc, char **argv);

} // namespace kestrum::exp
