#pragma once
// Polynomial fitting and the choice of order on a warp control, shared by the header-level
// warp routines, the warp extents and cell sizes.

#include <climits>

struct WarpControl;

namespace kestrum::rectify {

// Whether the fit's bringing of the output x into one turn would leave every point as it is.
bool output_x_normalised(const WarpControl *warp);
// Whether the output x of the warp control's space turns (geographic spaces), so that the fit
// brings it into one turn.
bool output_x_turns(const WarpControl *warp);
// Enabled control points (0 when the list is missing), counted up to `enough` at most: a caller
// that only asks whether there are that many does not read a long list to its end.
int count_enabled_points(const WarpControl *warp, int enough = INT_MAX);
// Highest order whose point count and WarpOrder allow it; 0 when not even order 1 does.
int usable_order(const WarpControl *warp);
// The coefficient set of an order (1 to 3) and its size (6, 12, 20).
double *coefficient_set(WarpControl *warp, int order);
inline int coefficient_count(int order) {
    return order == 1 ? 6 : (order == 2 ? 12 : 20);
}
// Fits the three coefficient sets of the warp control; 0 or the recorded error: 176 with fewer
// than 3 enabled points (sets unchanged), 180 when the system of an order that WarpOrder asks
// for is singular (that set stays zero). Normalises the output x of geographic control points.
int fit_warp_polynomials(WarpControl *warp);

} // namespace kestrum::rectify
