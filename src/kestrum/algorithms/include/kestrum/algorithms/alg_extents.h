#pragma once
// An algorithm's world extents over its layers, and its output size and resolution after a
// change of window or page.

#include "kestrum/records/algorithm.h"

#include <cstdint>

extern "C" {

// The corners of the area the counted layers cover, in the algorithm's space: 0, or 103 with
// both corners at cell (0, 0) when no layer counted. The flags say which layers count.
int KSM_calc_alg_abs_extents(Algorithm *algorithm, Dscoord *top_left, Dscoord *bottom_right,
                             uint8_t other_layers, uint8_t height_layers, uint8_t link_layers,
                             uint8_t look_into_algorithms, uint8_t off_surfaces, uint8_t off_layers,
                             uint8_t invalid_layers);
// 1 when the output size or the page extents changed (always for 3-D views), else 0.
int ksm_rethink_alg(Algorithm *algorithm, int32_t width, int32_t height, double dpi_across,
                    double dpi_down);

} // extern "C"
