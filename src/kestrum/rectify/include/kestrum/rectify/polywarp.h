#pragma once
// Polynomial warps: polynomials of order 1, 2 and 3 from the output coordinate of a point to
// the input cell that it comes from, fitted to the enabled ground control points of a warp
// control, evaluated, inverted and differentiated.
//
// A coefficient set holds the m coefficients of U, then the m of V (m = 3, 6, 10; 6, 12 or 20
// doubles) for the terms 1, X, Y, XY, X^2, Y^2, X^2 Y, X Y^2, X^3, Y^3. U(X, Y) is the input
// cell x and V(X, Y) the input cell y of the point with output coordinate (x, y), in the
// fitting space X = x, Y = -y; for a warp whose coordinate type is RAW, Y = y.

#include <cstdint>

struct DatasetHeader;
struct Dscoord;

extern "C" {

// u = sum of U_k T_k(x, y), v likewise, summed in term order; count is 6, 12 or 20. Returns 0.
// Allocates nothing.
int warp_xy(const double *coefficients, int count, double x, double y, double *u, double *v);
// Partial derivatives of both polynomials in x, and in y. Return 0.
int dfdx_warp(const double *coefficients, int count, double x, double y, double *dudx,
              double *dvdx);
int dfdy_warp(const double *coefficients, int count, double x, double y, double *dudy,
              double *dvdy);
// Newton iteration for a root of (u, v) from (x0, y0): 0 with the root when u^2 + v^2 falls to
// the tolerance, 1 with zero outputs after max_iterations. To find the point that maps to a
// cell, subtract the cell x from U_Const and the cell y from V_Const of a copy of the set.
int invert_warp(const double *coefficients, int count, double x0, double y0, double *x, double *y,
                int max_iterations, double tolerance);

// Routines on a header's warp control. Each records its error and returns it: 117 for a null
// header, 191 for a header without warp control, 176 when the enabled control points allow no
// order (3, 6 and 10 points for orders 1 to 3, each also within the control's WarpOrder).

// Fits the three coefficient sets of the header's warp control. The output x of geographic
// control points is brought into one turn around 0 in the control point list. A singular
// system of an order that WarpOrder asks for is error 180, and that set stays zero.
int KSMpoly_calc_coeffs(DatasetHeader *header);
// 1 when KSMpoly_calc_coeffs may change the output x of the header's control points (its
// space's x turns), else 0; records no error.
int KSMpoly_fit_moves_x(DatasetHeader *header);
// Output coordinate to input cell with the set of the highest usable order, evaluated at
// (x, -y). The y is negated whatever the coordinate type: RAW fits (made on y as it is) are
// given the same treatment, so a caller of a RAW warp passes its y negated. A rotation warp has
// no polynomial: error 192.
int KSMpoly_cvt_coord_to_cell(DatasetHeader *header, const Dscoord *coordinate, double *cell_x,
                              double *cell_y);
// The coefficient set and size that KSMpoly_cvt_coord_to_cell evaluates with warp_xy, for a
// caller that converts many coordinates through one fit; its errors as that routine's.
int KSMpoly_coord_to_cell_set(DatasetHeader *header, const double **set, int *count);
// Input cell to output coordinate by Newton inversion (at most 50 steps, squared cell distance
// 1e-8), from the given fitting-space start when start_given is set, else from the first
// enabled control point. With non_ll set, a warp in an LL space answers in the EN form of that
// space. Error 180 when the inversion fails.
int KSMpoly_cvt_cell_to_coord_approx(DatasetHeader *header, uint8_t start_given, double start_x,
                                     double start_y, uint8_t non_ll, double cell_x, double cell_y,
                                     double *x, double *y);
// A new raster header (cell sizes 1.0) in the warp control's space with units "natural"; the
// caller frees it with ef_dshdr.
int setup_p_dummy_to_dshdr(DatasetHeader *header, DatasetHeader **dummy);

} // extern "C"
