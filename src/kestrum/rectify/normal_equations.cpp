// Normal equations of the polynomial least-squares fit, for the orders 1, 2 and 3 at once.

#include "normal_equations.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestrum::rectify {

namespace {

// Builds the least-squares systems of the polynomial fits of orders 1 to 3 in one pass over the
// points. build_normal_equations adds each point into one NormalSums, and normal_equations_of
// spreads those sums over the three matrices and right-hand sides. ld_reg_mat is the C entry,
// which allocates the storage and hands out pointers into it.
void print_system(FILE *out, int k, const double *m, const double *r, int size) {
    fprintf(out, "LD_REG_MAT: Matrix %d:\n", k);
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < size; ++j)
            fprintf(out, "%lf ", m[i * size + j]);
        fprintf(out, "\n");
    }
    fprintf(out, "LD_REG_MAT: RHS Vector %d:\n", k);
    for (int i = 0; i < size; ++i)
        fprintf(out, " %lf\n", r[i]);
}

} // namespace

void normal_equations_of(const NormalSums &sums, KSMNormalEquations &eq) {
    // Clearing first matters: the loops write just the two diagonal blocks, so the off-diagonal
    // blocks between u and v keep these zeros.
    std::memset(&eq, 0, sizeof eq);
    double *matrices[3] = {eq.M1, eq.M2, eq.M3};
    double *sides[3] = {eq.R1, eq.R2, eq.R3};
    // Each distinct sum is copied to every place that holds it.
    for (int order = 1; order <= 3; ++order) {
        const int m = kTermCount[order], size = 2 * m;
        double *M = matrices[order - 1], *R = sides[order - 1];
        for (int i = 0; i < m; ++i) {
            for (int j = 0; j < m; ++j) {
                // NormalSums fills the upper triangle alone, so an entry below the diagonal such
                // as (2, 1) is read from pair[1][2].
                const double sum = i <= j ? sums.pair[i][j] : sums.pair[j][i];
                M[i * size + j] = sum;
                M[(m + i) * size + m + j] = sum;
            }
            R[i] = sums.side_u[i];
            R[m + i] = sums.side_v[i];
        }
    }
    if (std::getenv("KSM_GCP_DEBUG") != nullptr) {
        FILE *out = ksm_ReturnStdErr();
        for (int order = 1; order <= 3; ++order)
            print_system(out, order, matrices[order - 1], sides[order - 1], 2 * kTermCount[order]);
        fflush(out);
    }
}

void build_normal_equations(int count, const double *cells, const double *fits,
                            KSMNormalEquations &eq) {
    NormalSums sums;
    for (int p = 0; p < count; ++p)
        sums.add(cells[2 * p], cells[2 * p + 1], fits[2 * p], fits[2 * p + 1]);
    normal_equations_of(sums, eq);
}

} // namespace kestrum::rectify

extern "C" {

int ld_reg_mat(int count, const double *cells, const double *fits, double **M1, double **R1,
               double **M2, double **R2, double **M3, double **R3) {
    if (cells == nullptr || fits == nullptr || count < 3)
        return 1;
    // The six pointers handed out lead into this one block, so they cannot be freed one by one.
    auto *eq = static_cast<KSMNormalEquations *>(malloc_or_die(sizeof(KSMNormalEquations)));
    kestrum::rectify::build_normal_equations(count, cells, fits, *eq);
    *M1 = eq->M1;
    *R1 = eq->R1;
    *M2 = eq->M2;
    *R2 = eq->R2;
    *M3 = eq->M3;
    *R3 = eq->R3;
    // With 3 to 9 points the three systems are still handed out; 3 tells the caller that the ten
    // terms of order 3 are not determined.
    return count >= 10 ? 0 : 3;
}

} // extern "C"
