// Matrix kernels, LU factorisation, determinants, Gaussian elimination, eigen-decomposition and
// the polynomial normal equations.

#include "kestrum/platform/memory.h"
#include "kestrum/rectify/matrix.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// A square matrix with both storage forms at hand.
struct Square {
    // The order of the matrix, which is also the distance between rows in data.
    int n;
    // The elements row by row without gaps, for the kernels that take one block and a row stride.
    std::vector<double> data;
    // One pointer per row into data, for the functions that take an array of rows. Copying a
    // Square gives it data of its own, but these pointers still lead into the source, so the
    // copies below are used through data or operator() and not through ptr().
    std::vector<double *> rows;
    // Values fill the matrix row by row and the remaining elements stay 0. There must be no more
    // than size * size values, as the loop does not check.
    explicit Square(int size, std::initializer_list<double> values = {})
        : n(size), data(static_cast<size_t>(size) * size, 0.0), rows(static_cast<size_t>(size)) {
        size_t i = 0;
        for (double v : values)
            data[i++] = v;
        for (int r = 0; r < n; ++r)
            rows[static_cast<size_t>(r)] = &data[static_cast<size_t>(r) * n];
    }
    // Element (i, j) is at i * n + j, so in a 3 x 3 matrix (1, 2) is the sixth value. It goes
    // through data and ignores any exchange of the row pointers.
    double &operator()(int i, int j) { return data[static_cast<size_t>(i) * n + j]; }
    double **ptr() { return rows.data(); }
};

// A fixed seed makes a failure repeatable. Returning the matrix keeps the row pointers valid,
// because moving a vector hands over its buffer.
Square random_matrix(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-5, 5);
    Square m(n);
    for (double &v : m.data)
        v = d(gen);
    return m;
}

TEST(StridedKernels, FollowBlasConventions) {
    const double x[] = {-3, 3, 1};
    EXPECT_EQ(isamax(2, x, 1), 0); // the first largest magnitude wins
    EXPECT_EQ(isamax(3, x, 1), 0);
    // An empty vector has no valid position, so the result is -1 and callers have to test for it
    // before indexing.
    EXPECT_EQ(isamax(0, x, 1), -1);
    EXPECT_EQ(isamax(1, x, 1), 0);
    const double y[] = {1, 9, 2, 7, 3};
    // The result counts the elements visited, not places in the array: the 3 is at y[4] but has
    // index 2.
    EXPECT_EQ(isamax(3, y, 2), 2); // elements 1, 2, 3 at stride 2: the 3 is third
    EXPECT_DOUBLE_EQ(sasum(3, y, 2), 6.0);
    EXPECT_DOUBLE_EQ(sasum(0, y, 1), 0.0);
    EXPECT_DOUBLE_EQ(sdot(2, x, 1, y, 2), -3 * 1 + 3 * 2);

    // A negative stride walks the vector from its far end: x[2], x[1], x[0] against y[0..2].
    double z[] = {10, 20, 30};
    // The additions are 10 + 1, 20 + 3 and 30 - 3.
    saxpy(3, 1.0, x, -1, z, 1);
    EXPECT_EQ(std::vector<double>(z, z + 3), (std::vector<double>{11, 23, 27}));
    saxpy(3, 0.0, x, 1, z, 1); // a = 0 leaves y unchanged
    EXPECT_EQ(std::vector<double>(z, z + 3), (std::vector<double>{11, 23, 27}));

    double a[] = {1, 2, 3, 4}, b[] = {5, 6, 7, 8};
    // Each vector has its own stride: a[0] and a[2] change places with b[0] and b[1], and the
    // elements skipped in a stay put.
    sswap(2, a, 2, b, 1);
    EXPECT_EQ(std::vector<double>(a, a + 4), (std::vector<double>{5, 2, 6, 4}));
    EXPECT_EQ(std::vector<double>(b, b + 4), (std::vector<double>{1, 3, 7, 8}));
    // Stride 3 reaches a[0] and a[3] only, so 5 becomes -10 and 4 becomes -8.
    sscal(2, -2.0, a, 3);
    EXPECT_EQ(std::vector<double>(a, a + 4), (std::vector<double>{-10, 2, 6, -8}));
    EXPECT_DOUBLE_EQ(DABS_CTDET_LOCAL(-2.5), 2.5);
}

TEST(LuFactorisation, SolvesInvertsAndTransposes) {
    for (int n : {1, 2, 5, 9}) {
        Square a = random_matrix(n, 7u + static_cast<unsigned>(n));
        // The factors replace the matrix they are computed from, so the original is kept for
        // building right-hand sides and checking the inverse.
        Square lu = a;
        std::vector<int> pivots(static_cast<size_t>(n));
        // Starts at a value that is not success, so a routine that never set it would be noticed.
        int info = -1;
        lufact(lu.data.data(), n, n, pivots.data(), &info);
        ASSERT_EQ(info, 0);

        // The solution is chosen first as -1.5, -0.5, 0.5 and so on. The right-hand sides are then
        // computed from it, so the answer is known without another solver.
        std::vector<double> want(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            want[static_cast<size_t>(i)] = i - 1.5;
        std::vector<double> b(static_cast<size_t>(n), 0.0), bt(static_cast<size_t>(n), 0.0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                b[static_cast<size_t>(i)] += a(i, j) * want[static_cast<size_t>(j)];
                // Swapping the indices gives the product with the transpose, which backt has to
                // undo using the same factors.
                bt[static_cast<size_t>(i)] += a(j, i) * want[static_cast<size_t>(j)];
            }
        // The solution replaces the right-hand side, so b and bt hold results from here on.
        EXPECT_EQ(backsub(lu.data.data(), n, n, pivots.data(), b.data()), 0);
        backt(lu.data.data(), n, n, pivots.data(), bt.data());
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(b[static_cast<size_t>(i)], want[static_cast<size_t>(i)], 1e-10) << n;
            EXPECT_NEAR(bt[static_cast<size_t>(i)], want[static_cast<size_t>(i)], 1e-10) << n;
        }

        std::vector<double> work(static_cast<size_t>(n));
        // This overwrites the factors with the inverse, so it has to come after both solves.
        invm(lu.data.data(), n, n, pivots.data(), work.data());
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double s = 0;
                for (int k = 0; k < n; ++k)
                    s += a(i, k) * lu(k, j);
                // The original times the result must be the identity. A separate sum for each
                // element also shows up a wrong column order.
                EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-10) << n;
            }
    }
}

TEST(LuFactorisation, StridedRowsBeyondTheOrder) {
    // A 2 x 2 system inside rows of 4 doubles: the padding is never read or written.
    double a[] = {4, 3, 99, 99, 6, 3, 99, 99};
    int pivots[2], info = -1;
    // The second argument is the distance between rows and the third is the order. They differ
    // only here, so a mix-up of the two would go unnoticed in the other tests.
    lufact(a, 4, 2, pivots, &info);
    ASSERT_EQ(info, 0);
    // Pivots are row indexes counted from 0.
    EXPECT_EQ(pivots[0], 1); // |6| > |4|
    double b[] = {10, 12};   // solution (1, 2)
    backsub(a, 4, 2, pivots, b);
    // Check by hand: 4 * 1 + 3 * 2 = 10 and 6 * 1 + 3 * 2 = 12.
    EXPECT_NEAR(b[0], 1.0, 1e-14);
    EXPECT_NEAR(b[1], 2.0, 1e-14);
    EXPECT_EQ(a[2], 99);
    EXPECT_EQ(a[7], 99);
}

TEST(LuFactorisation, ReportsZeroPivots) {
    // The first column is all zeros, so no row exchange can supply a pivot.
    Square zero_first(3, {0, 1, 2, 0, 3, 4, 0, 5, 7});
    std::vector<int> pivots(3);
    int info = 0;
    lufact(zero_first.data.data(), 3, 3, pivots.data(), &info);
    // The position of the failing pivot is counted from 1, because 0 already means success.
    EXPECT_EQ(info, 1);

    Square m(3, {0, 1, 2, 0, 3, 4, 0, 5, 7});
    // The fill value makes it visible that a refused inversion writes nothing to the output, not
    // even part of a result.
    Square out(3, {42, 42, 42, 42, 42, 42, 42, 42, 42});
    EXPECT_EQ(KSM_get_matrix_inverse(3, m.ptr(), out.ptr()), 1);
    for (double v : out.data)
        EXPECT_EQ(v, 42); // untouched
    double d = 42;
    EXPECT_EQ(KSM_get_matrix_determinant(3, m.ptr(), &d), 1);
    EXPECT_EQ(d, 42);

    // A last pivot below 2^-52 * n counts as zero.
    Square tiny(2, {1, 0, 0, 1e-17});
    // For order 2 the limit is about 4.4e-16. The last pivot of 1e-17 is below it, so the report
    // names pivot 2 although the value is not exactly zero.
    lufact(tiny.data.data(), 2, 2, pivots.data(), &info);
    EXPECT_EQ(info, 2);
}

TEST(Determinants, LuSignMantissaAndLaplace) {
    // An odd number of row exchanges negates the product of the diagonal.
    Square swap(2, {0, 1, 1, 0});
    double d = 0;
    ASSERT_EQ(KSM_get_matrix_determinant(2, swap.ptr(), &d), 0);
    EXPECT_DOUBLE_EQ(d, -1.0);

    Square a = random_matrix(5, 3);
    Square lu = a;
    std::vector<int> pivots(5);
    int info;
    lufact(lu.data.data(), 5, 5, pivots.data(), &info);
    const double lu_det = det(lu.data.data(), pivots.data(), 5);
    // Listing every index selects the whole matrix, so the expansion by sub-matrices can be
    // compared with the LU result.
    std::vector<int> idx = {0, 1, 2, 3, 4};
    // The tolerance is scaled by the determinant, whose size depends on the random entries.
    EXPECT_NEAR(lu_det, KSM_submatrix_determinant(5, a.ptr(), idx.data(), idx.data(), 0),
                1e-9 * std::fabs(lu_det));
    EXPECT_NEAR(KSM_matrix_determinant(5, a.ptr()), lu_det, 1e-12 * std::fabs(lu_det));
    int exponent = 99;
    const double mantissa = deti(lu.data.data(), pivots.data(), 5, &exponent);
    // The value is the mantissa times a power of ten, which lets a determinant be expressed when
    // the plain product would leave the range of a double.
    EXPECT_NEAR(mantissa * std::pow(10.0, exponent), lu_det, 1e-12 * std::fabs(lu_det));

    // One rescale after each factor: 2000 leaves 200 (exponent 1), then 1 leaves 20 (2).
    Square diag(2, {2000, 0, 0, 1});
    Square dl = diag;
    lufact(dl.data.data(), 2, 2, pivots.data(), &info);
    // The mantissa is divided by ten at most once per factor here, so it need not end up between 1
    // and 10. Callers must use it together with the exponent.
    EXPECT_DOUBLE_EQ(deti(dl.data.data(), pivots.data(), 2, &exponent), 20.0);
    EXPECT_EQ(exponent, 2);

    // Sub-matrix by index list: rows and columns 0 and 2 of [[1,2,3],[4,5,6],[7,8,10]].
    Square s(3, {1, 2, 3, 4, 5, 6, 7, 8, 10});
    // The same list picks rows and columns, leaving [[1, 3], [7, 10]] with determinant 10 - 21 =
    // -11.
    int pick[] = {0, 2};
    ASSERT_EQ(KSM_get_matrix_determinant_2(2, s.ptr(), pick, &d), 0);
    EXPECT_DOUBLE_EQ(d, 1 * 10 - 3 * 7);
}

TEST(Determinants, SingularMatricesFallBackToLaplaceUpToOrderNine) {
    // The middle column is zero, so the determinant is exactly 0 and can be compared without a
    // tolerance.
    Square zero_column(3, {1, 0, 2, 3, 0, 4, 5, 0, 6});
    EXPECT_EQ(KSM_matrix_determinant(3, zero_column.ptr()), 0.0);
    // Order 10 is just past the limit for the expansion. A zero column makes the matrix singular,
    // and the result still has to be 0.
    Square big = random_matrix(10, 5);
    for (int i = 0; i < 10; ++i)
        big(i, 4) = 0.0;
    EXPECT_EQ(KSM_matrix_determinant(10, big.ptr()), 0.0);
    // Tiny entries make the LU report its last pivot as zero; the expansion still gives the
    // exact value.
    Square small(2, {1e-9, 0, 0, 1e-9});
    EXPECT_DOUBLE_EQ(KSM_matrix_determinant(2, small.ptr()), 1e-18);
}

TEST(Leqsolv, Cases) {
    struct Case {
        // The matrix is listed row by row. The expected x is left empty where result is 1, because
        // then no solution is compared.
        std::vector<double> a, b;
        int result;
        std::vector<double> x;
    };
    const Case cases[] = {
        {{0, 1, 1, 0}, {3, 4}, 0, {4, 3}}, // solved by exchanging the rows
        {{1, 1, 1, 1}, {2, 3}, 1, {}},     // inconsistent
        {{1, 1, 1, 1}, {2, 2}, 0, {2, 0}}, // consistent but singular: free unknown 0
        {{0, 0, 0, 0}, {1, 1}, 1, {}},     // no pivot at all
        {{2, 1, 1, 1, 3, 2, 1, 0, 0}, {4, 5, 6}, 0, {6, 15, -23}},
    };
    for (const Case &c : cases) {
        // The table has only orders 2 and 3, so the length of b settles which one applies.
        const int n = c.b.size() == 2 ? 2 : 3;
        Square a(n);
        a.data = c.a;
        // Assigning data may move it to a new buffer, so the row pointers are set again before
        // they are used.
        for (int r = 0; r < n; ++r)
            a.rows[static_cast<size_t>(r)] = &a.data[static_cast<size_t>(r) * n];
        // The solver gets its own copy of b, as the table is constant. Filling x with -1 makes
        // sure that the 0 expected for a free unknown was written by the solver: for x + y = 2
        // that gives (2, 0).
        std::vector<double> b = c.b, x(static_cast<size_t>(n), -1);
        EXPECT_EQ(leqsolv(n, a.ptr(), b.data(), x.data()), c.result);
        if (c.result == 0)
            for (int i = 0; i < n; ++i)
                EXPECT_NEAR(x[static_cast<size_t>(i)], c.x[static_cast<size_t>(i)], 1e-12);
    }
}

TEST(Leqsolv, TieGoesToTheLaterRow) {
    // Equal candidates 2 and -2 in the first column: the later row becomes the pivot row, so
    // its row pointer moves to the top.
    Square a(2, {2, 1, -2, 3});
    // Remembers the address of the second row before the call, because the solver exchanges row
    // pointers and leaves the numbers in place. Callers cannot rely on the row order afterwards.
    double *second = a.rows[1];
    double b[] = {3, 1}, x[2];
    ASSERT_EQ(leqsolv(2, a.ptr(), b, x), 0);
    EXPECT_EQ(a.rows[0], second);
    // Both unknowns are 1: 2 + 1 = 3 and -2 + 3 = 1.
    EXPECT_NEAR(x[0], 1.0, 1e-15);
    EXPECT_NEAR(x[1], 1.0, 1e-15);
}

TEST(Eigen, SymmetricDecomposition) {
    Square diag(3, {1, 0, 0, 0, 3, 0, 0, 0, 2});
    Square vectors(3);
    double values[3], work[3];
    ASSERT_EQ(eigenrs(3, diag.ptr(), values, vectors.ptr(), work), 0);
    // Values come out largest first, not in the order of the diagonal 1, 3, 2.
    EXPECT_NEAR(values[0], 3, 1e-15);
    EXPECT_NEAR(values[1], 2, 1e-15);
    EXPECT_NEAR(values[2], 1, 1e-15);
    // Vectors are stored in columns. The largest value sits in row 1 of the diagonal, so column 0
    // points along axis 1. Only the magnitude is compared, since an eigenvector may have either
    // sign.
    EXPECT_NEAR(std::fabs(vectors(1, 0)), 1, 1e-15);
    EXPECT_NEAR(std::fabs(vectors(2, 1)), 1, 1e-15);
    EXPECT_NEAR(std::fabs(vectors(0, 2)), 1, 1e-15);

    // A random symmetric matrix: A v = lambda v, orthonormal vectors, descending values, and the
    // input unchanged.
    Square r = random_matrix(6, 11);
    // Copies the upper triangle onto the lower one, as the routine is meant for symmetric input.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < i; ++j)
            r(i, j) = r(j, i);
    const Square copy = r;
    Square v(6);
    double l[6], w[6];
    ASSERT_EQ(eigenrs(6, r.ptr(), l, v.ptr(), w), 0);
    EXPECT_EQ(r.data, copy.data);
    for (int k = 0; k < 6; ++k) {
        // Equal neighbours are allowed, so the order is descending but not strictly.
        if (k > 0)
            EXPECT_GE(l[k - 1], l[k]);
        for (int i = 0; i < 6; ++i) {
            double s = 0;
            for (int j = 0; j < 6; ++j)
                s += r(i, j) * v(j, k);
            // Compares A times column k with that column scaled by its value, element by element.
            // This holds whichever sign the vector has.
            EXPECT_NEAR(s, l[k] * v(i, k), 1e-12);
        }
        for (int k2 = 0; k2 < 6; ++k2) {
            double s = 0;
            for (int i = 0; i < 6; ++i)
                s += v(i, k) * v(i, k2);
            // A vector with itself gives 1 and with any other gives 0, which checks both length
            // and orthogonality.
            EXPECT_NEAR(s, k == k2 ? 1.0 : 0.0, 1e-12);
        }
    }
}

TEST(NumberTests, FiniteAndNaN) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(ksm_isinf(inf), 0);
    EXPECT_NE(ksm_isinf(-inf), 0);
    // The test is really for values that are not finite: NaN counts as well as both infinities.
    // Where the two must be told apart, ksm_disnan is needed.
    EXPECT_NE(ksm_isinf(nan), 0);
    // A very large value that a double can still hold is finite.
    EXPECT_EQ(ksm_isinf(1e308), 0);
    EXPECT_NE(ksm_disnan(nan), 0);
    EXPECT_EQ(ksm_disnan(inf), 0);
    // Both kinds of float NaN must be recognised, while an infinity must not.
    EXPECT_TRUE(ksm_fisnan(std::numeric_limits<float>::signaling_NaN()));
    EXPECT_TRUE(ksm_fisnan(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(ksm_fisnan(std::numeric_limits<float>::infinity()));
}

TEST(Printm, GroupsOfEightColumns) {
    std::vector<double> a(2 * 10);
    // Each element holds its own index, so a wrong stride or column shows up directly in the
    // printed numbers.
    for (int i = 0; i < 20; ++i)
        a[static_cast<size_t>(i)] = i;
    const std::string out =
        kestrum_test::capture_library_output([&] { printm(a.data(), 10, 0, 10, 2); });
    // Only the first heading has an empty line before it. The second follows the last row
    // directly.
    std::string want = "\n printing matrix columns 0 to 7\n";
    char line[256];
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 8; ++c) {
            // The row stride stays 10 in both groups, so the first group prints 0 to 7 and then 10
            // to 17.
            snprintf(line, sizeof line, " %e", a[static_cast<size_t>(r * 10 + c)]);
            want += line;
        }
        want += "\n";
    }
    want += " printing matrix columns 8 to 9\n";
    for (int r = 0; r < 2; ++r) {
        // The last group holds the two columns left over and is not padded to eight.
        for (int c = 8; c < 10; ++c) {
            snprintf(line, sizeof line, " %e", a[static_cast<size_t>(r * 10 + c)]);
            want += line;
        }
        want += "\n";
    }
    EXPECT_EQ(out, want);
}

TEST(NormalEquations, EveryEntryIsItsSumInPointOrder) {
    // Fifty points with values whose sums round: every entry of the three systems is, bit for
    // bit, the sum over the points in order of T_i T_j (or u T_i, v T_i), and zero outside the
    // two blocks.
    constexpr int n = 50;
    double cells[2 * n], fits[2 * n];
    for (int p = 0; p < n; ++p) {
        // The remainders scatter the points without a random generator, and the added fractions
        // make the sums round. A change in the order of addition could therefore alter the last
        // bits.
        cells[2 * p] = std::fmod(p * 37.913, 401.0) + 0.1;
        cells[2 * p + 1] = std::fmod(p * 71.337, 299.0) + 0.3;
        fits[2 * p] = 0.37 + std::fmod(p * 0.6180339887, 1.0);
        fits[2 * p + 1] = -0.91 + std::fmod(p * 0.7548776662, 1.0);
    }
    double *M[3], *R[3];
    ASSERT_EQ(ld_reg_mat(n, cells, fits, &M[0], &R[0], &M[1], &R[1], &M[2], &R[2]), 0);
    // The number of polynomial terms for orders 1, 2 and 3. Each system has twice that size, one
    // half for u and one for v, so its rows are 6, 12 and 20 long.
    const int terms[3] = {3, 6, 10};
    for (int o = 0; o < 3; ++o) {
        const int m = terms[o], size = 2 * m;
        for (int i = 0; i < size; ++i) {
            for (int j = 0; j < size; ++j) {
                double want = 0.0;
                // True when row and column belong to the same half. The mixed blocks stay 0
                // because u and v are fitted independently.
                if ((i < m) == (j < m))
                    for (int p = 0; p < n; ++p) {
                        const double x = fits[2 * p], y = fits[2 * p + 1];
                        const double xx = x * x, yy = y * y;
                        const double t[10] = {1,  x,      y,      x * y,  xx,
                                              yy, xx * y, x * yy, xx * x, yy * y};
                        // The remainder maps the second half back onto the same terms: for order
                        // 1, row 4 uses term 1. The two terms are multiplied before adding, and
                        // this grouping matters because the comparison is exact.
                        want += t[i % m] * t[j % m];
                    }
                ASSERT_EQ(M[o][i * size + j], want) << o << ": " << i << "," << j;
            }
            double side = 0.0;
            for (int p = 0; p < n; ++p) {
                const double x = fits[2 * p], y = fits[2 * p + 1];
                const double xx = x * x, yy = y * y;
                const double t[10] = {1, x, y, x * y, xx, yy, xx * y, x * yy, xx * x, yy * y};
                // The upper half takes u from the even places of cells and the lower half takes v
                // from the odd ones.
                side += cells[2 * p + (i < m ? 0 : 1)] * t[i % m];
            }
            ASSERT_EQ(R[o][i], side) << o << ": " << i;
        }
    }
    // Only M[0] is released for all six arrays of a call, so the other pointers must not be used
    // after this.
    safe_free(M[0]);
}

TEST(NormalEquations, BlocksSumsAndResults) {
    // Points (u, v) at fitting positions (X, Y).
    const double cells[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const double fits[] = {0, 0, 1, 0, 0, 1, 2, 3};
    double *M[3], *R[3];
    // Four points are enough for the 3 terms of order 1 but not for the 10 of order 3. The call
    // returns 3 and still fills the systems, so 3 does not mean that nothing was produced.
    ASSERT_EQ(ld_reg_mat(4, cells, fits, &M[0], &R[0], &M[1], &R[1], &M[2], &R[2]), 3);
    // Order 1: N = sums of T_i T_j over 1, X, Y; both diagonal blocks equal, the rest zero.
    const double N1[3][3] = {{4, 3, 4}, {3, 5, 6}, {4, 6, 10}};
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            double want = 0;
            if (i < 3 && j < 3)
                want = N1[i][j];
            else if (i >= 3 && j >= 3)
                want = N1[i - 3][j - 3];
            EXPECT_EQ(M[0][i * 6 + j], want) << i << "," << j;
        }
    // Sum u*T and sum v*T.
    EXPECT_EQ(R[0][0], 1 + 3 + 5 + 7);
    // Only the points with X other than 0 contribute: 3 * 1 and 7 * 2.
    EXPECT_EQ(R[0][1], 3 + 14);
    EXPECT_EQ(R[0][2], 5 + 21);
    EXPECT_EQ(R[0][3], 2 + 4 + 6 + 8);
    // This is v times Y, 6 * 1 + 8 * 3. Index 5 is the third term of the second half.
    EXPECT_EQ(R[0][5], 6 + 24);
    // Cubic: the X^3 diagonal entry is sum X^6 = 1 + 64.
    EXPECT_EQ(M[2][8 * 20 + 8], 65);
    EXPECT_EQ(M[2][(10 + 8) * 20 + 10 + 8], 65);
    // Each call has storage of its own.
    double *M2[3], *R2[3];
    ASSERT_EQ(ld_reg_mat(4, cells, fits, &M2[0], &R2[0], &M2[1], &R2[1], &M2[2], &R2[2]), 3);
    EXPECT_NE(M2[0], M[0]);
    safe_free(M[0]);
    safe_free(M2[0]);

    // All ten points coincide, yet the call returns 0. The result reflects the number of points
    // and does not show that the system can be solved.
    std::vector<double> ten(20, 1.0);
    ASSERT_EQ(ld_reg_mat(10, ten.data(), ten.data(), &M[0], &R[0], &M[1], &R[1], &M[2], &R[2]), 0);
    safe_free(M[0]);
}

TEST(NormalEquations, RefusalsAndDebugOutput) {
    const double p[] = {0, 0, 1, 1, 2, 2};
    // Starting from null lets the check below see that a refused call stored no pointer.
    double *M[3] = {}, *R[3] = {};
    kestrum_test::EnvGuard debug("KSM_GCP_DEBUG", "1");
    std::string out = kestrum_test::capture_library_errors([&] {
        EXPECT_EQ(ld_reg_mat(2, p, p, &M[0], &R[0], &M[1], &R[1], &M[2], &R[2]), 1);
        // A missing array is refused with the same code as too few points, even though the count
        // of 3 would do.
        EXPECT_EQ(ld_reg_mat(3, nullptr, p, &M[0], &R[0], &M[1], &R[1], &M[2], &R[2]), 1);
    });
    // Refusals come before any debug output, so nothing is printed although the variable is set.
    EXPECT_EQ(out, "");
    EXPECT_EQ(M[0], nullptr);
    out = kestrum_test::capture_library_errors(
        [&] { EXPECT_EQ(ld_reg_mat(3, p, p, &M[0], &R[0], &M[1], &R[1], &M[2], &R[2]), 3); });
    safe_free(M[0]);
    // The points 0, 1 and 2 on the diagonal give a count of 3 and sums of 3 for X and Y. The three
    // zeros belong to the other half of the row.
    EXPECT_EQ(out.rfind("LD_REG_MAT: Matrix 1:\n3.000000 3.000000 3.000000 0.000000 0.000000 "
                        "0.000000 \n",
                        0),
              0u)
        << out;
    // The first right-hand entry is the sum of u, 0 + 1 + 2 = 3.
    EXPECT_NE(out.find("LD_REG_MAT: RHS Vector 1:\n 3.000000\n"), std::string::npos);
    EXPECT_NE(out.find("LD_REG_MAT: Matrix 3:\n"), std::string::npos);
    EXPECT_NE(out.find("LD_REG_MAT: RHS Vector 3:\n"), std::string::npos);
}

} // namespace
