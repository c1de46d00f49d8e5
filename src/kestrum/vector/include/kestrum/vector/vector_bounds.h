#pragma once
// Bounding boxes of vector objects: recomputed from their geometry in map space or in the cell
// space of a rotated dataset, multi-line text measured with per-character widths, and the extents
// of whole vector datasets written into their headers.
//
// Corner order ("y order"): map objects in a RAW space have y1 <= y2 (y grows downward, as in
// cells); every other object has y1 >= y2 (the first corner is the top); x1 <= x2 where the order
// is enforced.

#include "kestrum/vector/vector_object.h"

struct CoordSpace;
struct DatasetHeader;
struct Dscoord;
struct PageSize;

extern "C" {

int v_set_bounds(VectorObject *object, int coordtype);
int v_set_rotated_bounds(VectorObject *object, const DatasetHeader *header);
int v_set_bounds_combined(VectorObject *object, int coordtype, const DatasetHeader *header,
                          int keep_order);
int v_calc_vtext_bounds(VectorObject *object, int coordtype);
int v_calc_vtext_bounds_combined(VectorObject *object, int coordtype, const DatasetHeader *header);
int v_check_bounds(VectorObject *object, const CoordSpace *space);
int v_calc_vtext_rotated(const VectorObject *object, double degrees, double *min_x, double *max_y,
                         double *max_x, double *min_y);
int v_calc_extents_of_dataset(const DatasetHeader *header, VectorObject *first, double *max_x,
                              double *max_y, double *min_x, double *min_y);
int v_calc_extents_of_dataset_pi(const DatasetHeader *header, const PageSize *page,
                                 const CoordSpace *space, const Dscoord *top_left,
                                 const Dscoord *bottom_right, VectorObject *first, double *max_x,
                                 double *max_y, double *min_x, double *min_y);
int v_set_dshdr_extents_from_objects(DatasetHeader *header, VectorObject *first);
void v_vtext_height_rotated_cspace(const DatasetHeader *header, const Dscoord *point,
                                   Dscoord *point_out, double height, double *cell_height);

} // extern "C"
