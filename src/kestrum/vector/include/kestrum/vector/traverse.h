#pragma once
// Traverses: a profile of one band of a raw raster dataset along a line drawn on it. The line (a
// poly line, polygon or map polygon in map coordinates) is sampled at equal distances measured
// in the dataset's cell grid scaled by the cell sizes; each sample's value is interpolated
// bilinearly between the four nearest cell centres, or is that of its own cell where one of them
// is null.

#include "kestrum/vector/vector_object.h"

struct DatasetHeader;

extern "C" {

// band counts from 1; x, y, distance and value hold n samples each. 1 on success; 0 with a new
// message in *message (which is null on success). At least two samples and a line of some
// length are needed; any other kind of object gives no samples and succeeds.
int extract_traverse(const DatasetHeader *header, int band, const VectorObject *object, int n,
                     double *x, double *y, double *distance, double *value, char **message);
// A point of an object as fractional cells of the dataset; 0 or the conversion's error.
int KSVDPoint_to_cell(const DatasetHeader *header, const KSVDPoint *point, double *cell_x,
                      double *cell_y);

} // extern "C"
