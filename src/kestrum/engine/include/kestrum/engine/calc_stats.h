#pragma once
// Statistics of a raster dataset per region of its header: null and non-null counts, minimum,
// maximum, mean and median of every band and the band covariance matrix, computed in two passes
// over the cells of polygon regions (scan-converted) and of class regions (the class numbers of a
// label dataset), optionally on every r-th row and column. The statistics are attached to the
// header's regions in memory; writing them out is the caller's business.

#include <cstdint>

struct DatasetHeader;

extern "C" {

// Called with whole percentages, 0 to 100 over the whole call, whenever the value changes.
typedef void (*CalcStatsProgressFn)(int32_t percent);

// calc_stats_subsamp with rate 1 and no progress function.
int calc_stats(DatasetHeader *header, int32_t force);

// Computes the statistics of every region of the header that has none yet (of every region with
// `force`), reading every `rate`-th row and column (counts are scaled back by rate x rate).
// Regions are computed against the dataset they name: a region's own SourceDataset when it has
// one (and is not "All"), else the header's SourceDataset, else the header's own data; the header
// is then the label dataset of its class regions. 0 or a library error code (recorded), with no
// statistics attached by a failing pass.
int calc_stats_subsamp(DatasetHeader *header, int32_t force, int32_t rate,
                       CalcStatsProgressFn progress);

} // extern "C"
