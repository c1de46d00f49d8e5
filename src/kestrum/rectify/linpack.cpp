// LU factorisation of strided matrices with solution, transposed solution, inversion and
// determinants, in the manner of LINPACK. Row i of a matrix starts at element i * lda, so a
// column is a vector of stride lda.

#include "kestrum/rectify/matrix.h"

#include <cmath>

namespace {

// The row offset is formed in long, so a large i * lda does not overflow int where long is wider.
inline double &at(double *a, int lda, int i, int j) {
    return a[static_cast<long>(i) * lda + j];
}
inline double at(const double *a, int lda, int i, int j) {
    return a[static_cast<long>(i) * lda + j];
}

} // namespace

extern "C" {

// Partial pivoting in place: U ends on and above the diagonal, the negated multipliers below it.
// Exchanges touch only columns from k on, so earlier multipliers keep their rows and the solvers
// must replay pivots step by step. A non-zero info is the 1-based column of the last unusable
// pivot.
void lufact(double *a, int lda, int n, int *pivots, int *info) {
    *info = 0;
    for (int k = 0; k + 1 < n; ++k) {
        int l = k + isamax(n - k, &at(a, lda, k, k), lda);
        pivots[k] = l;
        if (at(a, lda, l, k) == 0.0) {
            *info = k + 1;
            // The largest entry is zero, so the column needs no elimination and later columns are
            // still factored.
            continue;
        }
        if (l != k) {
            double t = at(a, lda, l, k);
            at(a, lda, l, k) = at(a, lda, k, k);
            at(a, lda, k, k) = t;
        }
        sscal(n - k - 1, -1.0 / at(a, lda, k, k), &at(a, lda, k + 1, k), lda);
        for (int j = k + 1; j < n; ++j) {
            double t = at(a, lda, l, j);
            if (l != k) {
                at(a, lda, l, j) = at(a, lda, k, j);
                at(a, lda, k, j) = t;
            }
            saxpy(n - k - 1, t, &at(a, lda, k + 1, k), lda, &at(a, lda, k + 1, j), lda);
        }
    }
    if (n <= 0)
        return;
    pivots[n - 1] = n - 1;
    // The last pivot is held to a small tolerance, not exact zero: for n = 4 it must exceed 2^-50.
    if (std::fabs(at(a, lda, n - 1, n - 1)) <= std::ldexp(1.0, -52) * n)
        *info = n;
}

// Overwrites b with the solution of A x = b. Needs factors with info 0, as the diagonal is divided
// by unchecked.
int backsub(const double *a, int lda, int n, const int *pivots, double *b) {
    for (int k = 0; k + 1 < n; ++k) {
        int l = pivots[k];
        double t = b[l];
        if (l != k) {
            b[l] = b[k];
            b[k] = t;
        }
        // Adding is elimination here, because the stored multipliers are already negated.
        saxpy(n - k - 1, t, &a[static_cast<long>(k + 1) * lda + k], lda, &b[k + 1], 1);
    }
    for (int k = n - 1; k >= 0; --k) {
        b[k] /= at(a, lda, k, k);
        saxpy(k, -b[k], &a[k], lda, b, 1);
    }
    return 0;
}

// Solves with the transpose: U transposed first, then L transposed, with the exchanges undone last
// to first.
int backt(const double *a, int lda, int n, const int *pivots, double *b) {
    for (int k = 0; k < n; ++k) {
        double t = sdot(k, &a[k], lda, b, 1);
        b[k] = (b[k] - t) / at(a, lda, k, k);
    }
    for (int k = n - 2; k >= 0; --k) {
        b[k] += sdot(n - k - 1, &a[static_cast<long>(k + 1) * lda + k], lda, &b[k + 1], 1);
        int l = pivots[k];
        if (l != k) {
            double t = b[l];
            b[l] = b[k];
            b[k] = t;
        }
    }
    return 0;
}

// Replaces the factors by the inverse of A; work needs n elements.
void invm(double *a, int lda, int n, const int *pivots, double *work) {
    // Inverse of U.
    for (int k = 0; k < n; ++k) {
        at(a, lda, k, k) = 1.0 / at(a, lda, k, k);
        sscal(k, -at(a, lda, k, k), &a[k], lda);
        for (int j = k + 1; j < n; ++j) {
            double t = at(a, lda, k, j);
            at(a, lda, k, j) = 0.0;
            saxpy(k + 1, t, &a[k], lda, &a[j], lda);
        }
    }
    // Times the inverse of L, undoing the row exchanges as column exchanges.
    for (int k = n - 2; k >= 0; --k) {
        for (int i = k + 1; i < n; ++i) {
            // Column k is about to be overwritten, so its multipliers move to work and leave the
            // zeros of U's inverse.
            work[i] = at(a, lda, i, k);
            at(a, lda, i, k) = 0.0;
        }
        for (int j = k + 1; j < n; ++j)
            saxpy(n, work[j], &a[j], lda, &a[k], lda);
        int l = pivots[k];
        if (l != k)
            sswap(n, &a[k], lda, &a[l], lda);
    }
}

// Reads the diagonal with stride n, so the factors must be packed (lda equal to n).
double det(const double *a, const int *pivots, int n) {
    double d = 1.0;
    int exchanges = 0;
    for (int k = 0; k < n; ++k) {
        if (pivots[k] != k)
            ++exchanges;
        d *= a[static_cast<long>(k) * n + k];
    }
    return exchanges % 2 ? -d : d;
}

// The determinant is the result times 10^exponent: pivots 4 and 5 without exchanges give 20,
// returned as 2 with exponent 1.
double deti(const double *a, const int *pivots, int n, int *exponent) {
    double mantissa = 1.0;
    int e = 0;
    for (int k = 0; k < n; ++k) {
        if (pivots[k] != k)
            mantissa = -mantissa;
        mantissa *= a[static_cast<long>(k) * n + k];
        if (std::fabs(mantissa) > 10.0) {
            mantissa *= 0.1;
            ++e;
        } else if (std::fabs(mantissa) < 0.1) {
            mantissa *= 10.0;
            --e;
        }
    }
    *exponent = e;
    return mantissa;
}

} // extern "C"
