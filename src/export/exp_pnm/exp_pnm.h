#pragma once
// exp_pnm: a window of a dataset as a portable graymap or pixmap, or an algorithm rendered at a
// size the user gives as a pixmap.

namespace kestrum::exp {

// The program: its exit status.
int exp_pnm_main(int argc, char **argv);

} // namespace kestrum::exp
