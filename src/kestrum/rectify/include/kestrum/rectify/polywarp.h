#pragma once
// Polynomial warps: polynomials of order 1, 2 and 3 from the output coordinate of a point to
// the input cell that it comes from, fitted to the enabled ground control points of a warp
// control, evaluated, inverted and differentiated.
//
// A coefficient set holds the m coefficients of U, then the m of V (m = 3, 6, 10; 6, 12 or 20
// doubles) for the terms 1, X, Y, XY, X^2, Y^2, X^2 Y, X Y^2, X^3, Y^3. U(X, Y) is the input
// cell x and V(X, Y) the input cell y of the point with output coordinate (x, y), in the
// fitting space X = x, Y = -y; for a warp whose coordinate type is RAW, Y = y.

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

} // extern "C"
