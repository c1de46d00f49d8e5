#pragma once
// imp_pbmplus: a PBM, PGM or PPM image (a file, or the standard input for "-") into an unsigned
// 8-bit dataset of one or three bands, its header text written by the program.

namespace kestrum::imp {

int imp_pbmplus_main(int argc, char **argv);

} // namespace kestrum::imp
