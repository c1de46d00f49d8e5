#pragma once
// The polynomial warp of the input header, evaluated without looking the order up for every
// cell: the same order and coefficient set as KSMpoly_cvt_coord_to_cell would take.

#include <cstdint>

struct DatasetHeader;

namespace ksswarp {

struct PolynomialMap {
    const double *set = nullptr;
    int count = 0;

    // 0, or the library's error (recorded) when the header's warp gives no polynomial.
    int setup(DatasetHeader *header);
    // The input cell position of the map coordinate (x, y); the fit is in (x, -y).
    void cell_of(double x, double y, double *cell_x, double *cell_y) const;
};

} // namespace ksswarp
