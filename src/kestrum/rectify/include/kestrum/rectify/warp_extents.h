#pragma once
// Default output area, cell size and dataset size of a rectification, for every warp type, from
// the input header and its warp control. The area is always in a space that is not
// latitude/longitude: a warp in an LL space answers in the EN form of that space.
//
// Extents are the top-left and bottom-right corners. In a RAW reference space y grows down the
// image (top-left y below bottom-right y); in any other, y grows up. The reference space is the
// header's own for a rotation warp, the map-to-map space for a map warp, the given
// orientation's for OrthoAdvanced, else the warp control's.
//
// Every routine records its error and returns it: 117 null header, 191 no warp control, 192 a
// warp type that has no such value.

struct DatasetHeader;
struct CoordSpace;
struct Dscoord;

extern "C" {

// The default output area of a warp: the top-left and bottom-right corners.
using NonLLExtents = int(DatasetHeader *header, int whole_image, double *top_left_x,
                         double *top_left_y, double *bottom_right_x, double *bottom_right_y);

// Dispatches on WarpType; only the orthorectification form reads whole_image (without it the
// area inside the fiducial marks is taken).
NonLLExtents KSMrect_get_default_nonLL_extents;
NonLLExtents KSMpoly_get_default_nonLL_extents;
// The same for a warp control whose coefficient sets KSMpoly_calc_coeffs has fitted to its
// control points as they stand: the result of KSMpoly_get_default_nonLL_extents without
// fitting them again.
NonLLExtents KSMpoly_get_fitted_nonLL_extents;
// With fewer than 2 control points the extents of those there are are written, and 176 is
// returned.
NonLLExtents KSMtri_get_default_nonLL_extents;
NonLLExtents KSMrot_get_default_nonLL_extents;
NonLLExtents KSMmap_get_default_nonLL_extents;
NonLLExtents KSMortho_get_default_nonLL_extents;

// Output cell size in the reference space's units (square for polynomial, triangulated and
// orthorectification warps).
int KSMrect_get_to_cell_size(DatasetHeader *header, double *cell_size_x, double *cell_size_y);
int KSMpoly_get_to_cell_size(DatasetHeader *header, double *cell_size_x, double *cell_size_y);
int KSMortho_get_to_cell_size(DatasetHeader *header, double *cell_size_x, double *cell_size_y);
int KSMmap_convert_to_cell_size(DatasetHeader *header, const CoordSpace *target,
                                double *cell_size_x, double *cell_size_y);

// Cells per line and lines of the output over the extents (rounded half away from zero),
// bands and byte size. Error 182 for a cell size that is not positive.
int KSMrect_get_to_dataset_size(DatasetHeader *header, double top_left_x, double top_left_y,
                                double bottom_right_x, double bottom_right_y, double cell_size_x,
                                double cell_size_y, int *cells_per_line, int *lines, int *bands,
                                double *bytes);

// The approximate output coordinate of one input cell (cell x and y in the record), for
// previews.
int KSMrect_cvt_cell_to_nonLL_coord_approx(DatasetHeader *header, const Dscoord *cell,
                                           Dscoord *out);

} // extern "C"
