#pragma once
// Multi-band statistics of a region (block Stats).

#include <cstdint>

struct KssMember;

extern "C" {

struct Stats {
    int32_t SubsampleRate;
    double PriorProbability;
    int32_t NumberOfBands; // n; every array below holds n values (the matrix n rows of n)
    int32_t *NumberOfNonNullCells;
    int32_t *NumberOfNullCells;
    double *MinimumValue;
    double *MaximumValue;
    double *MeanValue;
    double *MedianValue;
    double **CovarianceMatrix;
};

int ea_msstats(Stats **stats);
int ea_msstats_spec(Stats **stats, int32_t bands);
int ee_msstats(KssMember **table);
int ef_msstats(Stats *stats);
int eg_msstats(Stats **stats, const char *path);
int ep_msstats(Stats *stats, const char *path);
int cp_msstats(Stats **out, const Stats *source);

} // extern "C"
