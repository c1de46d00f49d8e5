#pragma once
// The bounding rectangle of a dataset in its own space, and the corners of a dataset's extents
// rectangle once its coordinate space is turned to a new rotation.

#include "kestrum/records/dshdr.h"

extern "C" {

// 0, 8 for a header that is neither raster nor vector, or a conversion's error.
int KSMutil_get_max_min_extents(const DatasetHeader *header, double *max_x, double *max_y,
                                double *min_x, double *min_y);
// For a vector header, or one made from an algorithm (the corner pair of its extents).
int calc_extents_for_new_rotation(const DatasetHeader *header, double rotation, Dscoord *top_left,
                                  Dscoord *bottom_right);

} // extern "C"
