// Eigenvalues and eigenvectors of a band subset of a covariance matrix, for principal-component
// constants of formulae.

#include "kestrum/engine/samples_and_bands.h"

#include "kestrum/platform/memory.h"
#include "kestrum/rectify/matrix.h"

#include <vector>

extern "C" double *calc_evec(double **values, double ***vectors, int32_t count,
                             const int32_t *bands, double *const *covariance) {
    if (values)
        *values = nullptr;
    if (vectors)
        *vectors = nullptr;
    if (count <= 0 || bands == nullptr || covariance == nullptr)
        return nullptr;
    const auto n = static_cast<size_t>(count);
    std::vector<double> cells(n * n), work(n);
    std::vector<double *> rows(n);
    for (size_t i = 0; i < n; ++i) {
        rows[i] = &cells[i * n];
        for (size_t j = 0; j < n; ++j)
            rows[i][j] = covariance[bands[i]][bands[j]];
    }
    auto *eigen = static_cast<double *>(malloc_or_die(static_cast<uint32_t>(n * sizeof(double))));
    auto **out = static_cast<double **>(malloc_or_die(static_cast<uint32_t>(n * sizeof(double *))));
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<double *>(malloc_or_die(static_cast<uint32_t>(n * sizeof(double))));
    if (eigenrs(count, rows.data(), eigen, out, work.data()) != 0) {
        for (size_t i = 0; i < n; ++i)
            safe_free(out[i]);
        safe_free(out);
        safe_free(eigen);
        return nullptr;
    }
    if (values)
        *values = eigen;
    if (vectors) {
        *vectors = out;
    } else {
        for (size_t i = 0; i < n; ++i)
            safe_free(out[i]);
        safe_free(out);
    }
    return eigen;
}
