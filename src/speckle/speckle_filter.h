#pragma once
// The speckle filters of a single-band radar image: each output cell from the input cells of the
// size x size window around it that exist and are not null. A null cell stays null.
#include <cstdint>

enum SpeckleFilter : int {
    Speckle_Frost = 1,
    Speckle_Lee = 2,
    Speckle_KNearestLee = 3,
    Speckle_SymmetricNearestLee = 4,
    Speckle_Weighting = 5,
    Speckle_KNearestWeighting = 6,
    Speckle_SymmetricNearestWeighting = 7,
    Speckle_Sigma = 8,
};

// Whether the program computes the filter (the weighting filters it refuses).
bool speckle_filter_built(int filter);

// values: cells * lines, line by line; is_null marks the null cells (1) among them. out gets the
// filtered values (null cells untouched). progress (may be null) gets each finished line.
void speckle_filter(int filter, int size, double parameter, const double *values,
                    const unsigned char *is_null, int64_t cells, int64_t lines, double *out,
                    void (*progress)(int64_t line, int64_t lines));

// The number of cells the K-nearest-neighbour selection keeps of n valid window cells.
int64_t speckle_knn_count(int64_t n);
// The sigma filter's K: a cell with no more window cells than this in its range (itself among
// them) is replaced by the mean of its four immediate neighbours.
int64_t speckle_sigma_threshold(int size);
