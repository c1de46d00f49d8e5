#pragma once
// The ten terms of the warp polynomials, in their fixed order:
// 1, X, Y, XY, X^2, Y^2, X^2 Y, X Y^2, X^3, Y^3. Order 1 uses the first 3, order 2 the first 6,
// order 3 all 10.

namespace kestrum::rectify {

constexpr int kTermCount[4] = {0, 3, 6, 10};

// Exponents of X and of Y in each term.
constexpr int kTermPowerX[10] = {0, 1, 0, 1, 2, 0, 2, 1, 3, 0};
constexpr int kTermPowerY[10] = {0, 0, 1, 1, 0, 2, 1, 2, 0, 3};

inline void polynomial_terms(double x, double y, double *t) {
    t[0] = 1.0;
    t[1] = x;
    t[2] = y;
    t[3] = x * y;
    t[4] = x * x;
    t[5] = y * y;
    t[6] = t[4] * y;
    t[7] = x * t[5];
    t[8] = t[4] * x;
    t[9] = t[5] * y;
}

} // namespace kestrum::rectify
