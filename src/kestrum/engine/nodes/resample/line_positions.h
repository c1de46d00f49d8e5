#pragma once
// Positions of the cells of a line mapped through a conversion between grids: exactly at both ends
// and, between them, by halving each span until the linear interpolation of its ends meets the
// exact midpoint within `tolerance` cells in both directions.

#include <cstdint>
#include <functional>
#include <vector>

namespace kestrum::engine {

// `exact(i, &x, &y)` maps cell i and tells whether it could. With `approximate` false (or fewer
// than three cells) every cell is mapped exactly. `ok[i]` is 0 for a cell that could not be mapped.
void map_line_positions(int32_t cells, bool approximate, double tolerance,
                        const std::function<bool(int32_t, double *, double *)> &exact,
                        std::vector<double> &xs, std::vector<double> &ys, std::vector<uint8_t> &ok);

} // namespace kestrum::engine
