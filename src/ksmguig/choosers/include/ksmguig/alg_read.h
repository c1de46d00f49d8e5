#pragma once
// Reading an algorithm for display.
#include "kestrum/records/algorithm.h"

// Reads the algorithm and prepares it for display: the first surface's colour mode is one of RGB,
// HSI, PSEUDO and RTSHADE (PSEUDO otherwise) with a look-up table, a lone empty surface gets a
// Pseudo layer, every layer of the first surface that is on gets its dataset loaded (a layer whose
// dataset does not load is turned off), and the first layer becomes current. 0, or the error of
// the algorithm's reading.
int g_eg_alg_plus(Algorithm **algorithm, const char *path);
