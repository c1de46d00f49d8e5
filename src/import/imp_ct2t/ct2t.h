#pragma once
// CT2T colour-separation tapes: one record a line of cells of four separations (cyan, magenta,
// yellow, black), imported as red, green and blue bytes.

#include <cstdint>

namespace kestrum::imp {

constexpr int kCt2tRead = 20004;
constexpr int kCt2tMaxCells = kCt2tRead / 4;

// Cells first to first + count - 1 of a record as three band lines of count bytes.
void ct2t_cells(const unsigned char *record, int first, int count, unsigned char *red,
                unsigned char *green, unsigned char *blue);

int imp_ct2t_main(int argc, char **argv);

} // namespace kestrum::imp
