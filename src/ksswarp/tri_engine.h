#pragma once
// The triangulation engine's pieces that work on one triangle or one block.

#include "delaunay_sweep.h"
#include "warp_run.h"

#include <cstdint>
#include <vector>

namespace ksswarp {

// The six coefficients of the triangle's affine map from output cells to input cells.
void solve_triangle_affine(TriangleRecord &t);
// Marks a block's label map (B cells a row) with the triangle covering each cell centre.
int label_triangles(const WarpRun &run, const std::vector<TriangleRecord> &triangles, int B, int l0,
                    int l1, int c0, int c1, uint16_t *map);

} // namespace ksswarp
