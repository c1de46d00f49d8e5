// Class statistics of a region's chosen bands.
#include "kestrum/engine/class_stats.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/msstats.h"
#include "kestrum/rectify/matrix.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

double **new_matrix(int32_t n) {
    auto **rows = static_cast<double **>(malloc_array_or_die(n, sizeof(double *)));
    auto *block =
        static_cast<double *>(malloc_array_or_die(static_cast<size_t>(n) * n, sizeof(double)));
    std::memset(block, 0, static_cast<size_t>(n) * n * sizeof(double));
    for (int32_t i = 0; i < n; ++i)
        rows[i] = block + static_cast<size_t>(i) * n;
    return rows;
}

double **transpose(double **m, int32_t n) {
    double **t = new_matrix(n);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
            t[j][i] = m[i][j];
    return t;
}

template <typename T> T *pick(const T *source, const int32_t *bands, int32_t n) {
    if (source == nullptr)
        return nullptr;
    T *out = static_cast<T *>(malloc_array_or_die(n, sizeof(T)));
    for (int32_t i = 0; i < n; ++i)
        out[i] = source[bands[i]];
    return out;
}

double *new_vector(int32_t n) {
    auto *v = static_cast<double *>(malloc_array_or_die(n, sizeof(double)));
    std::memset(v, 0, static_cast<size_t>(n) * sizeof(double));
    return v;
}

// Eigenvalues, eigenvectors and the eigenvectors' transposes of a symmetric matrix.
void eigen(double **m, int32_t n, double **values, double ***vectors, double ***inverse) {
    *values = new_vector(n);
    *vectors = new_matrix(n);
    double *work = new_vector(n);
    eigenrs(n, m, *values, *vectors, work);
    safe_free(work);
    *inverse = transpose(*vectors, n);
}

} // namespace

extern "C" {

void ef_stats_matrix(double **matrix) {
    if (matrix) {
        safe_free(matrix[0]);
        safe_free(matrix);
    }
}

int setup_correlation_matrix(double ***out, double **cov, int32_t n) {
    double **r = new_matrix(n);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
            r[i][j] = cov[i][j] / std::sqrt(cov[i][i] * cov[j][j]);
    *out = r;
    return 0;
}

ClassStats *setup_kssstats(const DatasetHeader *header, const char *region_name, const Stats *stats,
                           const int32_t *bands, int32_t n, char **message) {
    if (message)
        *message = nullptr;
    auto *cs = static_cast<ClassStats *>(malloc_or_die(sizeof(ClassStats)));
    std::memset(cs, 0, sizeof *cs);
    cs->dataset_name = header && header->Name ? strsave(header->Name) : nullptr;
    cs->region_name = region_name ? strsave(region_name) : nullptr;
    cs->nbands = n;
    if (n <= 0 || stats == nullptr || bands == nullptr)
        return cs;
    cs->bands = static_cast<int32_t *>(malloc_array_or_die(n, sizeof(int32_t)));
    for (int32_t i = 0; i < n; ++i)
        cs->bands[i] = bands[i] + 1;
    cs->non_null_cells = pick(stats->NumberOfNonNullCells, bands, n);
    cs->null_cells = pick(stats->NumberOfNullCells, bands, n);
    cs->minimum = pick(stats->MinimumValue, bands, n);
    cs->maximum = pick(stats->MaximumValue, bands, n);
    cs->mean = pick(stats->MeanValue, bands, n);
    cs->median = pick(stats->MedianValue, bands, n);

    if (cs->non_null_cells && header) {
        double cell_area =
            header->rasterinfo.cellinfo.Xdimension * header->rasterinfo.cellinfo.Ydimension;
        const char *projection = header->coordspace.projection;
        if (projection && KSS_strcasecmp(projection, "GEODETIC") == 0)
            cell_area *= 1e10;
        cs->hectares = new_vector(n);
        cs->acres = new_vector(n);
        for (int32_t i = 0; i < n; ++i) {
            cs->hectares[i] = cs->non_null_cells[i] * cell_area / 10000.0;
            cs->acres[i] = cs->hectares[i] * 2.471054;
        }
    }

    if (stats->CovarianceMatrix == nullptr)
        return cs;
    cs->covariance = new_matrix(n);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
            cs->covariance[i][j] = stats->CovarianceMatrix[bands[i]][bands[j]];
    cs->cov_determinant = KSM_matrix_determinant(n, cs->covariance);
    cs->std_dev = new_vector(n);
    cs->std_dev_1 = new_vector(n);
    for (int32_t i = 0; i < n; ++i) {
        const double variance = cs->covariance[i][i];
        const double cells = cs->non_null_cells ? cs->non_null_cells[i] : 0;
        cs->std_dev[i] = cells > 0 ? std::sqrt((cells - 1) * variance / cells) : 0.0;
        cs->std_dev_1[i] = std::sqrt(variance);
    }
    setup_correlation_matrix(&cs->correlation, cs->covariance, n);
    cs->corr_determinant = KSM_matrix_determinant(n, cs->correlation);
    eigen(cs->covariance, n, &cs->cov_eigenvalues, &cs->cov_eigenvectors,
          &cs->inv_cov_eigenvectors);
    eigen(cs->correlation, n, &cs->corr_eigenvalues, &cs->corr_eigenvectors,
          &cs->inv_corr_eigenvectors);
    cs->inverse_covariance = new_matrix(n);
    if (KSM_get_matrix_inverse(n, cs->covariance, cs->inverse_covariance) != 0) {
        ef_stats_matrix(cs->inverse_covariance);
        cs->inverse_covariance = nullptr;
        if (message)
            *message = strsave("ERROR calculating inverse of covariance matrix");
    }
    return cs;
}

void ef_kssstats(ClassStats *cs) {
    if (cs == nullptr)
        return;
    for (void *p : {static_cast<void *>(cs->dataset_name), static_cast<void *>(cs->region_name),
                    static_cast<void *>(cs->bands), static_cast<void *>(cs->non_null_cells),
                    static_cast<void *>(cs->null_cells), static_cast<void *>(cs->minimum),
                    static_cast<void *>(cs->maximum), static_cast<void *>(cs->mean),
                    static_cast<void *>(cs->median), static_cast<void *>(cs->hectares),
                    static_cast<void *>(cs->acres), static_cast<void *>(cs->cov_eigenvalues),
                    static_cast<void *>(cs->corr_eigenvalues), static_cast<void *>(cs->std_dev),
                    static_cast<void *>(cs->std_dev_1)})
        safe_free(p);
    for (double **m : {cs->covariance, cs->correlation, cs->cov_eigenvectors, cs->corr_eigenvectors,
                       cs->inv_cov_eigenvectors, cs->inv_corr_eigenvectors, cs->inverse_covariance})
        ef_stats_matrix(m);
    safe_free(cs);
}

} // extern "C"
