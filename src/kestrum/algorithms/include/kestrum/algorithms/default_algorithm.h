#pragma once
// The default algorithm of a dataset: one greyscale layer, a red, green and blue layer for three
// bands or more, or a vector link layer for a vector file; optionally rendered once, small, to
// set each layer's output transform from its histogram.

#include "kestrum/records/algorithm.h"

extern "C" {

// KSM_create_algorithm with limits at the percentage (100 below 0.1) and no clipping.
int KSM_create_default_alg_from_dataset_fspec(Algorithm **algorithm, const char *path,
                                              float percent);
// Limits and clipping chosen from the dataset's header.
int KSM_create_default_algorithm(Algorithm **algorithm, const char *path);
// On failure *algorithm is null and nothing stays allocated.
int KSM_create_algorithm(Algorithm **algorithm, const char *path, double limits_percent,
                         double clip_percent);

} // extern "C"
