#pragma once
// imp_surfer: a Surfer binary grid ("DSBB") into a dataset of 4-byte reals.

#include <cstdint>
#include <cstdio>

namespace kestrum::imp {

struct SurferGrid {
    char tag[5] = {};
    uint32_t nx = 0; // nodes a row
    uint32_t ny = 0; // rows
    double x_low = 0, x_high = 0, y_low = 0, y_high = 0, z_low = 0, z_high = 0;
};

enum class SurferKind { binary, text, other };

// The 56-byte header, numbers least significant byte first. False when fewer bytes come.
bool read_surfer_header(FILE *in, SurferGrid *grid);
SurferKind surfer_kind(const SurferGrid &grid);

// Reads row r (from the south) of nx reals into row, in this machine's byte order. False on a
// short read.
bool read_surfer_row(FILE *in, const SurferGrid &grid, float *row);

int imp_surfer_main(int argc, char **argv);

} // namespace kestrum::imp
