#pragma once
// The sweep-line triangulation itself, on an array of points.

#include "kestrum/rectify/tin.h"

#include <cstdint>

namespace kestrum::rectify {

// Triangulates count points of three doubles (x, y, z). Points at equal positions are merged
// into one with their mean height; *in_runs receives the number of points that were merged.
// On success *triangles is a C-heap array of *triangle_count triangles (null when there are
// none) that the caller frees. On failure the recorded error 12 is returned, all working
// storage is released and *triangles holds what was found so far (null when it could not be
// allocated).
int triangulate_points(const double *xyz, int32_t count, TinTriangle **triangles,
                       int32_t *triangle_count, int32_t *in_runs);

} // namespace kestrum::rectify
