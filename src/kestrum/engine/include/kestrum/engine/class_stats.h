#pragma once
// Class statistics: the figures of chosen bands of a region's statistics with their covariance
// and correlation matrices, determinants, eigenvalues and eigenvectors, the inverse covariance
// matrix, standard deviations and areas; and the region statistics report that prints them.

#include <cstdint>

struct DatasetHeader;
struct Stats;

extern "C" {

struct ClassStats {
    char *dataset_name;
    char *region_name;
    int32_t nbands;
    int32_t *bands; // band numbers from 1
    int32_t *non_null_cells;
    int32_t *null_cells;
    double *minimum, *maximum, *mean, *median;
    double **covariance; // row pointers, n x n
    double **correlation;
    double *hectares, *acres;
    double *cov_eigenvalues, *corr_eigenvalues;             // descending
    double **cov_eigenvectors, **corr_eigenvectors;         // column k belongs to eigenvalue k
    double **inv_cov_eigenvectors, **inv_corr_eigenvectors; // their transposes
    double cov_determinant, corr_determinant;
    double *std_dev;   // population
    double *std_dev_1; // n - 1
    double **inverse_covariance;
};

// The class statistics of the chosen bands (0-based indexes into the statistics); missing figures
// leave their arrays null. *message (may be null) gets a new string when the covariance matrix
// cannot be inverted, else null.
ClassStats *setup_kssstats(const DatasetHeader *header, const char *region_name, const Stats *stats,
                           const int32_t *bands, int32_t count, char **message);
void ef_kssstats(ClassStats *stats);
// A new n x n correlation matrix (row pointers, freed with ef_stats_matrix) from a covariance
// matrix.
int setup_correlation_matrix(double ***out, double **covariance, int32_t n);
void ef_stats_matrix(double **matrix);

typedef void (*KssReportOutput)(const char *text);

// Prints the statistics of one region (or of every region for an empty or null name) of the
// dataset as text tables through output, each piece at most 2048 bytes. Column width and
// decimals are read from their texts (12 and 3 unless above 0). false with *message a new
// string when the report cannot be made.
bool region_statistics_report(const DatasetHeader *header, const char *region_name,
                              const char *band_list, const char *column_width, const char *decimals,
                              KssReportOutput output, char **message);

} // extern "C"
