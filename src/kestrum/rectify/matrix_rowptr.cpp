// Row-pointer matrix routines: inverse and determinants through the LU factors, the Laplace
// expansion of small singular cases, and Gaussian elimination.

#include "kestrum/rectify/matrix.h"

#include <cmath>
#include <vector>

namespace {

// Contiguous copy of the n x n matrix of the given rows and columns.
std::vector<double> contiguous(int n, double **matrix, const int *rows, const int *columns) {
    // A null index list means natural order. The copy is packed with stride n, as det requires,
    // and lets lufact overwrite it without touching the caller's rows.
    std::vector<double> a(static_cast<size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            a[static_cast<size_t>(i) * n + j] =
                matrix[rows ? rows[i] : i][columns ? columns[j] : j];
    return a;
}

// One index list selects both rows and columns, so the submatrix is a principal one. On a non-zero
// info the determinant is left unwritten.
int lu_determinant(int n, double **matrix, const int *indices, double *determinant) {
    std::vector<double> a = contiguous(n, matrix, indices, indices);
    std::vector<int> pivots(static_cast<size_t>(n > 0 ? n : 1));
    int info = 0;
    lufact(a.data(), n, n, pivots.data(), &info);
    if (info == 0)
        *determinant = det(a.data(), pivots.data(), n);
    return info;
}

} // namespace

extern "C" {

int KSM_get_matrix_inverse(int n, double **matrix, double **inverse) {
    std::vector<double> a = contiguous(n, matrix, nullptr, nullptr);
    std::vector<int> pivots(static_cast<size_t>(n > 0 ? n : 1));
    std::vector<double> work(static_cast<size_t>(n > 0 ? n : 1));
    int info = 0;
    lufact(a.data(), n, n, pivots.data(), &info);
    // Returns before inverse is written, since invm would divide by the unusable pivot.
    if (info != 0)
        return info;
    invm(a.data(), n, n, pivots.data(), work.data());
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            inverse[i][j] = a[static_cast<size_t>(i) * n + j];
    return 0;
}

int KSM_get_matrix_determinant(int n, double **matrix, double *determinant) {
    return lu_determinant(n, matrix, nullptr, determinant);
}

// Takes the n rows and columns named by indices, which may come from a larger matrix.
int KSM_get_matrix_determinant_2(int n, double **matrix, const int *indices, double *determinant) {
    return lu_determinant(n, matrix, indices, determinant);
}

double KSM_matrix_determinant(int n, double **matrix) {
    double d = 0.0;
    if (KSM_get_matrix_determinant(n, matrix, &d) == 0)
        return d;
    // The LU route also rejects a last pivot that is tiny but not zero, so small cases are
    // expanded from the untouched matrix. The work grows like n factorial (9! is 362880), hence
    // the limit; larger rejected matrices give 0.
    if (n > 9 || n <= 0)
        return 0.0;
    std::vector<int> index(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        index[static_cast<size_t>(i)] = i;
    return KSM_submatrix_determinant(n, matrix, index.data(), index.data(), 0);
}

// Expands along row rows[depth] over the n columns still in play. Each level drops one column and
// moves one row down, so rows is passed on whole and must hold depth + n entries; n must be at
// least 1. For 2 x 2 this gives a00 * a11 - a01 * a10.
double KSM_submatrix_determinant(int n, double **matrix, const int *rows, const int *columns,
                                 int depth) {
    const double *row = matrix[rows[depth]];
    if (n == 1)
        return row[columns[0]];
    // Each level needs its own minor list, because the caller is still reading the one it passed
    // as columns. Up to n = 10 it stays on the stack.
    int small[10];
    std::vector<int> large(n > 10 ? static_cast<size_t>(n) : 0);
    int *minor = n > 10 ? large.data() : small;
    double sum = 0.0;
    double sign = 1.0;
    for (int skip = 0; skip < n; ++skip, sign = -sign) {
        int m = 0;
        for (int j = 0; j < n; ++j)
            if (j != skip)
                minor[m++] = columns[j];
        double element = row[columns[skip]];
        // A zero element contributes nothing, so its whole subtree of minors is skipped.
        if (element != 0.0)
            sum +=
                sign * element * KSM_submatrix_determinant(n - 1, matrix, rows, minor, depth + 1);
    }
    return sum;
}

// Destroys its input: a receives the factors, its row pointers end in pivot order, and b is
// reduced along with it. Returns 1 when a column has no pivot or the equations contradict each
// other.
int leqsolv(int n, double **a, double *b, double *x) {
    for (int i = 0; i < n; ++i)
        x[i] = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        int chosen = i;
        double largest = std::fabs(a[i][i]);
        for (int r = i + 1; r < n; ++r) {
            double m = std::fabs(a[r][i]);
            // Among equal candidates the lowest row wins.
            if (m >= largest) {
                largest = m;
                chosen = r;
            }
        }
        if (largest == 0.0)
            return 1;
        if (chosen != i) {
            double *row = a[i];
            a[i] = a[chosen];
            a[chosen] = row;
            double t = b[i];
            b[i] = b[chosen];
            b[chosen] = t;
        }
        for (int r = i + 1; r < n; ++r) {
            double m = a[r][i] / a[i][i];
            a[r][i] = m;
            for (int k = i + 1; k < n; ++k)
                a[r][k] -= m * a[i][k];
            b[r] -= m * b[i];
        }
    }
    for (int i = n - 1; i >= 0; --i) {
        double s = b[i];
        for (int k = i + 1; k < n; ++k)
            s -= a[i][k] * x[k];
        // Only the last pivot can be zero here, as earlier ones were checked above. For x + y = 2
        // and 2x + 2y = 4 the last row becomes 0 = 0, so y is set to 0 and x is 2; with 3 in place
        // of 2 it becomes 0 = 1 and the result is 1.
        if (a[i][i] != 0.0)
            x[i] = s / a[i][i];
        else if (s != 0.0)
            return 1;
        else
            x[i] = 0.0;
    }
    return 0;
}

} // extern "C"
