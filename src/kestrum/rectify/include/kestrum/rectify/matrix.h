#pragma once
// Dense linear algebra on doubles for the rectification mathematics and the statistics code:
// BLAS-named strided kernels, LINPACK-style LU factorisation with solution, inversion and
// determinants, row-pointer wrappers, Gaussian elimination, the eigen-decomposition of a real
// symmetric matrix, finite-number tests, a matrix printer and the polynomial normal equations.
//
// Matrix forms:
// - strided: n rows stored one after the other, row i starting at element i * lda (lda >= n);
// - row pointers: an array of n pointers, each to a row of n doubles.
// Pivot lists hold, at position k, the 0-based row exchanged with row k at step k.
// Vector arguments are a start address, a count and a stride in elements; a negative stride
// starts at element (1 - count) * stride, as in BLAS.
// No routine records a library error: singularity shows in the results.

extern "C" {

// ---- Strided kernels (all on doubles despite the single-precision names) ----
// 0-based index of the first element of largest magnitude; -1 when n <= 0.
int isamax(int n, const double *x, int incx);
// y = a * x + y; nothing when n <= 0 or a is 0.
void saxpy(int n, double a, const double *x, int incx, double *y, int incy);
double sdot(int n, const double *x, int incx, const double *y, int incy);
void sswap(int n, double *x, int incx, double *y, int incy);
void sscal(int n, double a, double *x, int incx);
double sasum(int n, const double *x, int incx);
double DABS_CTDET_LOCAL(double x);

// ---- LU factorisation on strided matrices ----
// A = P * L * U in place: U on and above the diagonal, the negated multipliers of L below it.
// *info is 0, or the 1-based position of the last zero pivot met (n when the last pivot is
// below 2^-52 * n in magnitude).
void lufact(double *a, int lda, int n, int *pivots, int *info);
// Solves A * x = b in place with the factors; returns 0.
int backsub(const double *a, int lda, int n, const int *pivots, double *b);
// Solves transpose(A) * x = b in place with the factors; the result carries no meaning.
int backt(const double *a, int lda, int n, const int *pivots, double *b);
// Replaces the factors by the inverse of A; work holds n doubles.
void invm(double *a, int lda, int n, const int *pivots, double *work);
// Determinant from the factors of a contiguous matrix (lda = n).
double det(const double *a, const int *pivots, int n);
// The same as mantissa * 10^*exponent.
double deti(const double *a, const int *pivots, int n, int *exponent);

// ---- Row-pointer routines ----
// Results are lufact's info; the outputs are written only when it is 0.
int KSM_get_matrix_inverse(int n, double **matrix, double **inverse);
int KSM_get_matrix_determinant(int n, double **matrix, double *determinant);
// The same for the sub-matrix of the rows and columns named by the n indices.
int KSM_get_matrix_determinant_2(int n, double **matrix, const int *indices, double *determinant);
// The LU determinant; when a zero pivot is met, 0 for n > 9 and the exact Laplace expansion
// for n <= 9.
double KSM_matrix_determinant(int n, double **matrix);
// Laplace expansion of the n x n minor of the rows rows[depth..] and the n listed columns.
double KSM_submatrix_determinant(int n, double **matrix, const int *rows, const int *columns,
                                 int depth);
// Gaussian elimination with partial pivoting (a later row wins a tie); the matrix, its row
// pointers and b are changed in place. 0 solved, 1 singular.
int leqsolv(int n, double **matrix, double *b, double *x);
// Eigenvalues (descending) and eigenvectors (column k belongs to value k) of a symmetric
// matrix, which is not changed; work holds n doubles. 0, or the 1-based position of an
// eigenvalue that needed more than 30 iterations.
int eigenrs(int n, double **matrix, double *values, double **vectors, double *work);

// ---- Tests and output ----
unsigned char ksm_isinf(double x); // nonzero when x is infinite or NaN
int ksm_disnan(double x);
bool ksm_fisnan(float x);
// Prints a strided matrix on the library's standard output, columns in groups of 8.
void printm(const double *a, int lda, int unused, int columns, int rows);

// ---- Polynomial normal equations ----
// Storage of one call of ld_reg_mat: for order n with m = 3, 6, 10 terms, a block-diagonal
// system of 2m unknowns (the U coefficients, then the V coefficients), row-major.
struct KSMNormalEquations {
    double M1[6 * 6];
    double R1[6];
    double M2[12 * 12];
    double R2[12];
    double M3[20 * 20];
    double R3[20];
};
// Builds the normal equations of the three polynomial orders for count points: cells and fits
// hold one (x, y) pair per point, fits in the fitting space of the polynomial warps. Each call
// has storage of its own: the six outputs point into one new KSMNormalEquations, whose address
// *M1 is, and which the caller frees with safe_free(*M1). With KSM_GCP_DEBUG set the equations
// are printed on the library's error stream. 1 (nothing built) when an array is null or count
// is below 3; otherwise 0 with at least 10 points, else 3.
int ld_reg_mat(int count, const double *cells, const double *fits, double **M1, double **R1,
               double **M2, double **R2, double **M3, double **R3);

} // extern "C"
