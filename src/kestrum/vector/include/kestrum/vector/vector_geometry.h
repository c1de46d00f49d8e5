#pragma once
// Geometry on vector objects and on the plane: the smooth curves drawn for lines and polygons
// marked curved, areas and lengths, scaling in map space or in the cell space of a rotated
// dataset, extents of objects and lists, and 2-D affine matrices.
//
// Extents results are always maximum x, maximum y, minimum x, minimum y, in this order. An affine
// matrix is six doubles a, b, c, d, e, f: x' = a x + c y + e, y' = b x + d y + f.

#include "kestrum/vector/vector_object.h"

#include <cstdint>

struct CoordSpace;
struct DatasetHeader;
struct Dscoord;
struct PageSize;

extern "C" {

// Curves. v_set_spline makes (on != 0) or removes the curve of a poly line or polygon; a line of
// more than 250 points gets none. It does not set `curved` (v_set_curved does).
int v_set_spline(VectorObject *object, int coordtype, int on);
// A closed smoothed outline of n device points (the array has room for n + 1) relative to the
// origin, in a buffer that belongs to the calling thread and is reused by its next call.
int16_t *v_add_polygon(int *count, int origin_x, int origin_y, int n, int16_t *points);

// Measures.
double v_calc_area(const VectorObject *object);
double calc_poly_area(const KSVDPoint *points, int n);
double v_calc_length(const VectorObject *object);

// Scaling: each corner and point p becomes position + (p - position) * (sx, sy) + (dx, dy).
int v_scale_object(VectorObject *object, double sx, double sy, double dx, double dy);
int v_scale_object_tree(VectorObject *first, double sx, double sy, double dx, double dy);
int v_scale_rotated_object(const DatasetHeader *header, VectorObject *object, double sx, double sy,
                           double dx, double dy);
int v_scale_rotated_object_tree(VectorObject *first, double sx, double sy, double dx, double dy);

// Extents. The page arguments (page record, coordinate space, map top-left, map bottom-right)
// convert objects in page coordinates to map coordinates when all four are given.
int find_extents_of_object_pi(const VectorObject *object, const PageSize *page,
                              const CoordSpace *space, const Dscoord *top_left,
                              const Dscoord *bottom_right, double *max_x, double *max_y,
                              double *min_x, double *min_y);
int find_extents_of_object(const VectorObject *object, double *max_x, double *max_y, double *min_x,
                           double *min_y);
int find_extents_of_dataset_pi(const VectorObject *first, const PageSize *page,
                               const CoordSpace *space, const Dscoord *top_left,
                               const Dscoord *bottom_right, double *max_x, double *max_y,
                               double *min_x, double *min_y);
int find_extents_of_dataset(const VectorObject *first, double *max_x, double *max_y, double *min_x,
                            double *min_y);

// Matrices.
const double *KSM_matrix_ident(void);
void KSM_matrix_translate(const double *source, double tx, double ty, double *result);
void KSM_matrix_scale(const double *source, double sx, double sy, double *result);
void KSM_matrix_rotate(const double *source, double degrees, double *result);
void KSM_matrix_concat(const double *first, const double *second, double *result);
void KSM_matrix_transform(const double *matrix, double x, double y, double *x_out, double *y_out);
int KSM_matrix_invert(const double *source, double *result);
void KSM_matrix_print(const double *matrix);

} // extern "C"
