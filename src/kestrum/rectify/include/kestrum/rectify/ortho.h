#pragma once
// The frame-camera model of orthorectification: scanned image cells and photo coordinates
// through the camera's fiducial marks, the collinearity equations between ground points and
// photo cells, the exterior orientation (attitude omega, phi, kappa in radians and the exposure
// centre) solved from ground control points, heights from a DEM or an average height, and photo
// cells back to the ground by iterating with the DEM.
//
// Photo coordinates are in millimetres; the focal length of the camera is in millimetres. The
// orientation in use is the warp control's GivenOrthoInfo for WarpType OrthoAdvanced, otherwise
// the computed one. The rotation matrix of an orientation, row by row:
//   m11 = cos(phi) cos(kappa)   m12 = cos(omega) sin(kappa) + sin(omega) sin(phi) cos(kappa)
//   m13 = sin(omega) sin(kappa) - cos(omega) sin(phi) cos(kappa)
//   m21 = -cos(phi) sin(kappa)  m22 = cos(omega) cos(kappa) - sin(omega) sin(phi) sin(kappa)
//   m23 = sin(omega) cos(kappa) + cos(omega) sin(phi) sin(kappa)
//   m31 = sin(phi)              m32 = -sin(omega) cos(phi)      m33 = cos(omega) cos(phi)
//
// Every routine returns 0 or an error code, recorded unless said otherwise: 117 null header,
// 177 no fiducial information, 178 fewer than 3 usable fiducial marks, 179 no sensor
// information, 180 an equation without solution, 186 no DEM and no average height, 187 no
// coordinate space, 188 no orientation, 189 no coordinate, 191 no warp control, 100 a null
// output. Quiet results, not recorded, so that per-cell callers can skip the cell: 180 from
// KSMortho_cvt_cell_to_coord, 184 from the image-to-ground iteration, 190 for a null DEM value
// and 1 from KSMortho_approx_scale.

#include <cstdint>

struct DatasetHeader;
struct Dscoord;
struct CoordSpace;
struct FiducialInfo;
struct GivenOrthoInfo;
struct SensorInfo;
struct WarpControl;
struct RasterHandle;

extern "C" {

// ---- Camera frame ----
// Both affine maps between photo coordinates and cells, by least squares over the usable marks
// (on, with cell and offset set); the fiducial record keeps them until it is computed again.
int KSMortho_cvt_calc_image_cell_transformation(FiducialInfo *fiducial);
// Compute the maps first when they are not ready.
int KSMortho_cvt_cell_to_image_coord(FiducialInfo *fiducial, double cell_x, double cell_y,
                                     double *photo_x, double *photo_y);
int KSMortho_cvt_image_coord_to_cell(FiducialInfo *fiducial, double photo_x, double photo_y,
                                     double *cell_x, double *cell_y);
// Distance, and absolute x and y differences, between the photo positions of two cells, in
// photo metres.
int KSMortho_distance_image_coords_meters(DatasetHeader *header, double cell_x1, double cell_y1,
                                          double cell_x2, double cell_y2, double *distance);
int KSMortho_delta_image_coords_meters(DatasetHeader *header, double cell_x1, double cell_y1,
                                       double cell_x2, double cell_y2, double *dx, double *dy);

// ---- Orientation ----
// Starting values: photo metres per ground metre over all pairs of enabled control points; the
// attitude from the control points of smallest and largest cells; the mean position of the
// control points raised by the flying height.
int KSMortho_approx_scale(DatasetHeader *header, double *scale);
int KSMortho_approx_attitude(DatasetHeader *header, double *omega, double *phi, double *kappa);
int KSMortho_approx_exposure_centre(DatasetHeader *header, double *x, double *y, double *z);
// Solves the exterior orientation by least squares over the enabled control points and stores
// it as the computed orientation of the header's warp control (also when the solution stops on
// an error); *residual receives the sum of the squared photo residuals (mm^2).
int KSMortho_calc_exterior_orientation(DatasetHeader *header, double *residual);

// ---- Ground to photo ----
// The ground point, in the orientation's space, to a photo cell; m holds the nine elements of
// the orientation's rotation matrix. Allocates nothing.
int KSMortho_cvt_coord_to_cell_fast(SensorInfo *sensor, const GivenOrthoInfo *orientation,
                                    const double *m, const Dscoord *point, double *cell_x,
                                    double *cell_y);
// The same for a point in any coordinate space.
int KSMortho_cvt_any_coord_to_cell(const CoordSpace *space, SensorInfo *sensor,
                                   const GivenOrthoInfo *orientation, const Dscoord *point,
                                   double *cell_x, double *cell_y);
// The ground point of a photo cell at a height (its z).
int KSMortho_cvt_cell_to_coord(SensorInfo *sensor, const GivenOrthoInfo *orientation, double cell_x,
                               double cell_y, double height, Dscoord *out);

// ---- Heights ----
// Opens the warp control's DEM: its header, a point-read handle and one value buffer per band
// (a null-terminated array). With UseAverageHeight nothing is opened and all three are null.
// What was opened before a failure is left to the cleanup.
int KSMortho_setup_dem_file_to_get_height(WarpControl *warp, DatasetHeader **dem,
                                          RasterHandle **handle, void ***buffers);
int KSMortho_cleanup_dem_file(WarpControl *warp, DatasetHeader *dem, RasterHandle *handle,
                              void **buffers);
// Height of a ground point in the orientation's space, or of the DEM cell given when
// cells_given is set; sampling 2 is bilinear, any other nearest. The space argument is not
// read. Heights are scaled by DemMeterFactor over the metres per unit of the orientation's space.
int KSMortho_get_height_from_dem(WarpControl *warp, DatasetHeader *dem, RasterHandle *handle,
                                 void **buffers, int sampling, const CoordSpace *space,
                                 const Dscoord *point, uint8_t cells_given, double dem_cell_x,
                                 double dem_cell_y, double *height);

// ---- Photo to ground ----
// The ground position of a photo cell, iterated with the DEM's nearest heights (or the average
// height) until it projects within 0.01 cell of the cell; where a step between DEM heights
// leaves no such position, the closest within half a cell, else 184 after 100 steps.
// height_given starts the iteration at the given height. The first form opens and closes the
// DEM itself.
int KSMortho_cvt_cell_to_coord_approx(SensorInfo *sensor, WarpControl *warp, double cell_x,
                                      double cell_y, double height, uint8_t height_given, double *x,
                                      double *y);
int KSMortho_cvt_cell_to_coord_approx_fast(SensorInfo *sensor, WarpControl *warp, double cell_x,
                                           double cell_y, double height, uint8_t height_given,
                                           DatasetHeader *dem, RasterHandle *handle, void **buffers,
                                           double *x, double *y);
// Ground differences and distance between two photo cells: in metres with metres set, else in
// the orientation's units; made non-negative with absolute set.
int KSMortho_cvt_cell_to_delta_and_distance_coords(DatasetHeader *header, double cell_x1,
                                                   double cell_y1, double cell_x2, double cell_y2,
                                                   uint8_t metres, uint8_t absolute, double *dx,
                                                   double *dy, double *distance);

// ---- Checks ----
// Everything the orthorectification of the header needs is present and solvable.
int KSMortho_check_requirments(DatasetHeader *header);

// ---- DEM point reads ----
// Single-cell reads of a DEM through the raster layer: open a point-read handle on a header
// (band count and the bytes of one cell value out), read the cell at a line and cell of every
// band into the buffers (a line or cell outside the raster gives the null value), close. The
// library reads its own raw datasets until the raster layer registers its point reader.
struct KSMPointReader {
    int (*open)(RasterHandle **handle, const DatasetHeader *dem, int32_t *bands,
                int32_t *value_size);
    int (*read)(RasterHandle *handle, void **buffers, uint8_t *no_data, int32_t line, int32_t cell);
    int (*close)(RasterHandle *handle);
};
// Null restores the library's own reader.
void KSMortho_register_point_reader(const KSMPointReader *reader);

} // extern "C"
