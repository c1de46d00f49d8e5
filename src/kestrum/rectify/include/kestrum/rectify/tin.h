#pragma once
// Triangulated irregular networks for gridding: the Delaunay triangulation of a layer's points,
// found by a sweep line that builds the Voronoi diagram from the lowest y upwards (every Voronoi
// vertex gives one triangle).

#include <cstdint>

extern "C" {

// One triangle of a network. The triangulation fills the vertices and the number; the gridding
// program fills the plane and orientation fields.
struct TinTriangle {
    double x1, y1, z1;
    double x2, y2, z2;
    double x3, y3, z3;
    double plane[3];            // plane coefficients
    double inverse_determinant; // reciprocal of the triangle's determinant
    int32_t orientation;
    int32_t number; // 0-based order in which the triangle was found
};

} // extern "C"
