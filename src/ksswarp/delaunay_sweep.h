#pragma once
// The triangles of the triangulation warp: the Delaunay triangulation of the positions in the
// input dataset (cell x and cell y) of the control points that are switched on, by the sweep
// line of the core library, each triangle with the indices of its three points.

#include <cstdint>
#include <vector>

struct ControlPoint;

namespace ksswarp {

struct TriangleRecord {
    double source[3][2]; // input cell position of each corner
    double target[3][2]; // map coordinate of each corner
    double output[3][2]; // output cell position (column, line) of each corner
    int32_t point[3];    // indices of the corners in the point array
    int32_t number;      // position in the array, from 1
    double a0, b0, a1, b1, a2, b2;
    double line_max, line_min, column_max, column_min;
};

// Triangulates the points; points at the same cell position enter once (the first of them),
// points whose position is not finite not at all. The triangles' point indices are set in the
// order the sweep finds each triangle's corners. 0, or -1 when memory ran out (recorded).
int delaunay_triangulate(int32_t n, const ControlPoint *points,
                         std::vector<TriangleRecord> &triangles);

} // namespace ksswarp
