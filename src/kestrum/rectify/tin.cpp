// The triangulated network of a grid layer: the layer's points gathered from its data sources
// and triangulated by the sweep line.

#include "kestrum/rectify/tin.h"

#include "kestrum/rectify/gridding.h"
#include "kestrum/rectify/gridproject.h"
#include "tin_sweep.h"

#include <cstdlib>

extern "C" {

int KSMgrid_build_tin(KSMProjectinfo *project, KSMProjectgridinfo *grid,
                      KSMProjectgridlayerinfo *layer, TinTriangle **triangles, int32_t *count) {
    *triangles = nullptr;
    *count = 0;
    if (int rc = KSMgrid_get_layer_xyz(project, grid, layer))
        return rc;
    layer->input_point_count = layer->point_count;
    double *points = layer->points;
    const int32_t n = layer->point_count;
    layer->points = nullptr;
    layer->point_count = 0;
    int32_t runs = 0;
    const int rc = kestrum::rectify::triangulate_points(points, n, triangles, count, &runs);
    std::free(points);
    layer->points_in_runs = runs;
    return rc;
}

int KSM_triangulate_points(const double *xyz, int32_t count, TinTriangle **triangles,
                           int32_t *triangle_count, int32_t *merged) {
    return kestrum::rectify::triangulate_points(xyz, count, triangles, triangle_count, merged);
}

} // extern "C"
