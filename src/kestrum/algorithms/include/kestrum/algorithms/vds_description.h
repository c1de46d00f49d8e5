#pragma once
// Dataset headers that describe what an algorithm puts out: the raster description of a virtual
// dataset, the header of an algorithm's output, its nominal cell size and image size, its bands,
// and whether one layer alone would show anything in the algorithm's area.

#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"

#include <cstdint>

extern "C" {

// The raster description of a header that carries an algorithm (KSS_setup_dsh_from_alg, which
// checks for null arguments first).
int KSS_describe_virtual_dataset(DatasetHeader *header);

// A new header of the algorithm's output (a copy of the algorithm attached with keep_copy);
// option 1 takes the smallest cell size of the layers' datasets, 0 the largest.
int KSM_get_algorithm_dsh(DatasetHeader **header, Algorithm *algorithm, int recompute,
                          int keep_copy);
int KSM_get_algorithm_dshEx(DatasetHeader **header, Algorithm *algorithm, int recompute,
                            int keep_copy, int option);
int KSM_get_algorithm_nominal_cell_size(Algorithm *algorithm, double *x, double *y);
int KSM_get_algorithm_nominal_cell_sizeEx(Algorithm *algorithm, double *x, double *y, int option);
int KSM_get_algorithm_default_image_and_cell_dimensions(Algorithm *algorithm, int32_t *lines,
                                                        int32_t *cells, double *x, double *y,
                                                        int recompute);
int KSM_get_algorithm_default_image_and_cell_dimensionsEx(Algorithm *algorithm, int32_t *lines,
                                                          int32_t *cells, double *x, double *y,
                                                          int recompute, int option);
// The number of output bands and, when names is given, a new array of copies of their names.
int KSM_get_algorithm_band_info(const Algorithm *algorithm, int32_t *count, char ***names);
// Nonzero when the layer alone would produce output in the algorithm's area.
int KSM_check_algorithm_dataset_visibility(const Algorithm *algorithm, const Stream *layer);

} // extern "C"
