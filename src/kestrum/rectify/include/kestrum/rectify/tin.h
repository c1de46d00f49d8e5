#pragma once
// Triangulated irregular networks for gridding: the Delaunay triangulation of a layer's points,
// found by a sweep line that builds the Voronoi diagram from the lowest y upwards (every Voronoi
// vertex gives one triangle).

#include <cstdint>

struct KSMProjectinfo;
struct KSMProjectgridinfo;
struct KSMProjectgridlayerinfo;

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

// Reads the layer's points (KSMgrid_get_layer_xyz), merges points at equal positions into one
// with their mean height and triangulates them. On success *triangles is a C-heap array of
// *count triangles that the caller frees (null when there are none); the layer records its
// input point count and the points merged, and its point array is released. Errors: those of
// the reading, or 12 when memory runs out.
int KSMgrid_build_tin(KSMProjectinfo *project, KSMProjectgridinfo *grid,
                      KSMProjectgridlayerinfo *layer, TinTriangle **triangles, int32_t *count);

// The same triangulation of count points of three doubles (x, y, z): points whose position is
// not finite are left out, points at equal positions merged (*merged receives how many). 0 with
// a C-heap array of *triangle_count triangles (null when there are none) that the caller frees,
// or 12 (recorded) when memory runs out.
int KSM_triangulate_points(const double *xyz, int32_t count, TinTriangle **triangles,
                           int32_t *triangle_count, int32_t *merged);

} // extern "C"
