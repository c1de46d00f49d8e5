// Eigen-decomposition of a real symmetric matrix: Householder reduction to tridiagonal form
// with the transformations accumulated, then the QL algorithm with implicit shifts.

#include "kestrum/rectify/matrix.h"

#include <cmath>

namespace {

// Householder reduction of v (holding a copy of the matrix) to tridiagonal form: diagonal in d,
// sub-diagonal in e[1..n-1]; v receives the orthogonal transformation.
void tridiagonalise(int n, double **v, double *d, double *e) {
    // d holds the row being reduced, beginning with the last. Only the lower triangle of v is read
    // as matrix data; the upper part stores the Householder vectors.
    for (int j = 0; j < n; ++j)
        d[j] = v[n - 1][j];
    for (int i = n - 1; i > 0; --i) {
        double scale = 0.0, h = 0.0;
        for (int k = 0; k < i; ++k)
            scale += std::fabs(d[k]);
        // The row is already zero left of the diagonal, so no reflection is needed and scale
        // cannot be a divisor. The h of 0 stored in d[i] later makes the accumulation skip this
        // step.
        if (scale == 0.0) {
            e[i] = d[i - 1];
            for (int j = 0; j < i; ++j) {
                d[j] = v[i - 1][j];
                v[i][j] = 0.0;
                v[j][i] = 0.0;
            }
        } else {
            for (int k = 0; k < i; ++k) {
                d[k] /= scale;
                h += d[k] * d[k];
            }
            double f = d[i - 1];
            double g = std::sqrt(h);
            // g takes the sign opposite to f, so that f - g adds magnitudes and loses no digits to
            // cancellation. A row 3, 4 has scale 7 and ends with e[i] = -5.
            if (f > 0)
                g = -g;
            e[i] = scale * g;
            h -= f * g;
            d[i - 1] = f - g;
            for (int j = 0; j < i; ++j)
                e[j] = 0.0;
            for (int j = 0; j < i; ++j) {
                f = d[j];
                v[j][i] = f;
                g = e[j] + v[j][j] * f;
                for (int k = j + 1; k <= i - 1; ++k) {
                    g += v[k][j] * d[k];
                    e[k] += v[k][j] * f;
                }
                e[j] = g;
            }
            f = 0.0;
            for (int j = 0; j < i; ++j) {
                e[j] /= h;
                f += e[j] * d[j];
            }
            // Turns e into the vector for the symmetric rank-two update below.
            double hh = f / (h + h);
            for (int j = 0; j < i; ++j)
                e[j] -= hh * d[j];
            for (int j = 0; j < i; ++j) {
                f = d[j];
                g = e[j];
                for (int k = j; k <= i - 1; ++k)
                    v[k][j] -= f * e[k] + g * d[k];
                d[j] = v[i - 1][j];
                v[i][j] = 0.0;
            }
        }
        d[i] = h;
    }
    // Multiplies the reflections together in v. The diagonal is parked in the last row meanwhile,
    // because v[i][i] must become 1; the final loop moves it to d.
    for (int i = 0; i < n - 1; ++i) {
        v[n - 1][i] = v[i][i];
        v[i][i] = 1.0;
        double h = d[i + 1];
        if (h != 0.0) {
            for (int k = 0; k <= i; ++k)
                d[k] = v[k][i + 1] / h;
            for (int j = 0; j <= i; ++j) {
                double g = 0.0;
                for (int k = 0; k <= i; ++k)
                    g += v[k][i + 1] * v[k][j];
                for (int k = 0; k <= i; ++k)
                    v[k][j] -= g * d[k];
            }
        }
        for (int k = 0; k <= i; ++k)
            v[k][i + 1] = 0.0;
    }
    for (int j = 0; j < n; ++j) {
        d[j] = v[n - 1][j];
        v[n - 1][j] = 0.0;
    }
    v[n - 1][n - 1] = 1.0;
    e[0] = 0.0;
}

// QL iterations on the tridiagonal matrix; 0, or the 1-based position of the eigenvalue that
// did not converge within 30 iterations.
int ql_implicit(int n, double **v, double *d, double *e) {
    // After this shift e[i] couples rows i and i + 1, and the 0 at the end closes the last block.
    for (int i = 1; i < n; ++i)
        e[i - 1] = e[i];
    e[n - 1] = 0.0;
    double f = 0.0, norm = 0.0;
    for (int l = 0; l < n; ++l) {
        norm = std::fmax(norm, std::fabs(d[l]) + std::fabs(e[l]));
        int m = l;
        // An off-diagonal counts as zero once adding it to norm changes nothing in double
        // precision. The test needs no tolerance but relies on strict rounding.
        while (m < n - 1 && norm + std::fabs(e[m]) != norm)
            ++m;
        if (m > l) {
            int iterations = 0;
            do {
                if (iterations++ == 30)
                    return l + 1;
                double g = d[l];
                // Picks the shift from the leading 2 by 2 block and adds it to f. With diagonal 2,
                // 2 and off-diagonal -1, p is 0 and r is 1, both entries become -1 and h is 3. The
                // sweep then leaves 0 and -2, and adding f = 3 back gives the eigenvalues 3 and 1.
                double p = (d[l + 1] - g) / (2.0 * e[l]);
                double r = std::hypot(p, 1.0);
                if (p < 0)
                    r = -r;
                d[l] = e[l] / (p + r);
                d[l + 1] = e[l] * (p + r);
                double dl1 = d[l + 1];
                double h = g - d[l];
                for (int i = l + 2; i < n; ++i)
                    d[i] -= h;
                f += h;
                p = d[m];
                double c = 1.0, c2 = 1.0, c3 = 1.0, s = 0.0, s2 = 0.0;
                double el1 = e[l + 1];
                // Rotations run from m - 1 back to l and are applied to the columns of v as well,
                // which turns these into the eigenvectors.
                for (int i = m - 1; i >= l; --i) {
                    c3 = c2;
                    c2 = c;
                    s2 = s;
                    g = c * e[i];
                    h = c * p;
                    r = std::hypot(p, e[i]);
                    e[i + 1] = s * r;
                    s = e[i] / r;
                    c = p / r;
                    p = c * d[i] - s * g;
                    d[i + 1] = h + s * (c * g + s * d[i]);
                    for (int k = 0; k < n; ++k) {
                        h = v[k][i + 1];
                        v[k][i + 1] = s * v[k][i] + c * h;
                        v[k][i] = c * v[k][i] - s * h;
                    }
                }
                p = -s * s2 * c3 * el1 * e[l] / dl1;
                e[l] = s * p;
                d[l] = c * p;
            } while (norm + std::fabs(e[l]) != norm);
        }
        d[l] += f;
        e[l] = 0.0;
    }
    return 0;
}

void swap_columns(int n, double **v, int a, int b) {
    for (int k = 0; k < n; ++k) {
        double t = v[k][a];
        v[k][a] = v[k][b];
        v[k][b] = t;
    }
}

} // namespace

extern "C" {

// Gives the eigenvalues in descending order, with the matching eigenvectors in the columns of
// vectors; work needs n elements. On a nonzero result the output is sorted too but is not a
// finished decomposition, and the position returned is the one before sorting.
int eigenrs(int n, double **matrix, double *values, double **vectors, double *work) {
    if (n <= 0)
        return 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            vectors[i][j] = matrix[i][j];
    tridiagonalise(n, vectors, values, work);
    int result = ql_implicit(n, vectors, values, work);
    // Ascending by selection, then reversed.
    for (int i = 0; i + 1 < n; ++i) {
        int k = i;
        for (int j = i + 1; j < n; ++j)
            if (values[j] < values[k])
                k = j;
        if (k != i) {
            double t = values[i];
            values[i] = values[k];
            values[k] = t;
            swap_columns(n, vectors, i, k);
        }
    }
    // Values 1, 3, 2 are by now 1, 2, 3 and become 3, 2, 1. Columns move along, so each vector
    // stays with its value.
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        double t = values[i];
        values[i] = values[j];
        values[j] = t;
        swap_columns(n, vectors, i, j);
    }
    return result;
}

} // extern "C"
