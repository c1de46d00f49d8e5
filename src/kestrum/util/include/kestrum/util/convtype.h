#pragma once
// Cell values of the eight raster cell types (the CellType codes of raster information:
// Unsigned8BitInteger 2 to IEEE8ByteReal 9): their ranges, and the conversion of a line of cells
// from one type to another over a list of run-length segments, with clamping and rounding.

#include <cstdint>

extern "C" {

// A run of valid cells of one line: first and last cell (zero-based, inclusive); lists are
// singly linked in ascending order.
struct RasterLineSeg {
    RasterLineSeg *next;
    int32_t start_cell;
    int32_t end_cell;
};

// The range of a cell type as reals (that of IEEE8ByteReal for any other code).
void get_celltype_max_min(int cell_type, double *max, double *min);

// Converts the cells named by the segments: cell i of the source becomes cell i of the target.
// Values outside the target's range are clamped; reals become integers rounded half up
// (unsigned targets) or half away from zero (signed targets); NaN becomes the target's minimum.
// A cell type outside 2 to 9 converts nothing. Re-entrant.
void convtype(const RasterLineSeg *segments, const void *source, int source_type, void *target,
              int target_type);
// The vector paths the conversions may take, as kestrum::cpu::has allows them when asked. A caller
// that converts line after line asks once, at set-up, and passes the answer to convtype_on, which
// converts as convtype does (a null `paths` is asked for at the call, as convtype does).
struct ConvtypePaths {
    bool avx2;
    bool avx512f;
};
ConvtypePaths convtype_paths(void);
void convtype_on(const RasterLineSeg *segments, const void *source, int source_type, void *target,
                 int target_type, const ConvtypePaths *paths);
// One value (cell 0).
void convtype1(const void *source, int source_type, void *target, int target_type);

} // extern "C"
