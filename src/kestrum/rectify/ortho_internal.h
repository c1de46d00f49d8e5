#pragma once
// Pieces of the camera model shared by its routines and by the warp extents.

#include "kestrum/rectify/ortho.h"

namespace kestrum::rectify {

// The orientation in use: the given one for WarpType OrthoAdvanced, else the computed one.
const GivenOrthoInfo *orientation_in_use(const WarpControl *warp);
// The reference coordinate space of a header: its own for a rotation warp, the map-to-map
// space for a map warp (its own when there is none), the given orientation's for OrthoAdvanced,
// else the warp control's. Null without warp control.
const CoordSpace *reference_space(const DatasetHeader *header);
// The nine elements of the orientation's rotation matrix, row by row.
void rotation_matrix(double omega, double phi, double kappa, double *m);
// The reader of DEM cells in use.
const KSMPointReader &point_reader();
// Releases whatever a DEM set-up opened, also after it failed half-way.
void release_dem(const WarpControl *warp, DatasetHeader *dem, RasterHandle *handle, void **buffers);

} // namespace kestrum::rectify
