// Strided vector kernels named after their BLAS counterparts, all on doubles.

#include "kestrum/rectify/matrix.h"

#include <cmath>

namespace {

// Index of the first element of a vector of n elements with stride inc.
inline long first(int n, int inc) {
    // A negative stride starts at the far end, so x stays the lowest address: n = 4 and inc = -2
    // give offset 6, and the walk visits 6, 4, 2, 0. The cast makes the product a long.
    return inc < 0 ? static_cast<long>(1 - n) * inc : 0;
}

} // namespace

extern "C" {

// The result counts steps of the walk from 0 and is not an array offset; an empty vector gives -1.
int isamax(int n, const double *x, int incx) {
    if (n <= 0)
        return -1;
    if (n == 1)
        return 0;
    long ix = first(n, incx);
    int best = 0;
    double largest = std::fabs(x[ix]);
    for (int i = 1; i < n; ++i) {
        ix += incx;
        double m = std::fabs(x[ix]);
        // The strict test keeps the earliest of equal magnitudes: -3, 2, 3 gives 0.
        if (m > largest) {
            largest = m;
            best = i;
        }
    }
    return best;
}

void saxpy(int n, double a, const double *x, int incx, double *y, int incy) {
    // A zero factor leaves y untouched, even where x holds NaN or infinity.
    if (n <= 0 || a == 0.0)
        return;
    long ix = first(n, incx), iy = first(n, incy);
    for (int i = 0; i < n; ++i, ix += incx, iy += incy)
        y[iy] += a * x[ix];
}

double sdot(int n, const double *x, int incx, const double *y, int incy) {
    double sum = 0.0;
    if (n <= 0)
        return sum;
    long ix = first(n, incx), iy = first(n, incy);
    for (int i = 0; i < n; ++i, ix += incx, iy += incy)
        sum += x[ix] * y[iy];
    return sum;
}

void sswap(int n, double *x, int incx, double *y, int incy) {
    if (n <= 0)
        return;
    long ix = first(n, incx), iy = first(n, incy);
    for (int i = 0; i < n; ++i, ix += incx, iy += incy) {
        double t = x[ix];
        x[ix] = y[iy];
        y[iy] = t;
    }
}

// Unlike saxpy there is no shortcut for a zero factor, so NaN elements stay NaN.
void sscal(int n, double a, double *x, int incx) {
    if (n <= 0)
        return;
    long ix = first(n, incx);
    for (int i = 0; i < n; ++i, ix += incx)
        x[ix] *= a;
}

double sasum(int n, const double *x, int incx) {
    double sum = 0.0;
    if (n <= 0)
        return sum;
    long ix = first(n, incx);
    for (int i = 0; i < n; ++i, ix += incx)
        sum += std::fabs(x[ix]);
    return sum;
}

double DABS_CTDET_LOCAL(double x) {
    return std::fabs(x);
}

} // extern "C"
