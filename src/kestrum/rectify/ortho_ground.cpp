// Photo cells back to the ground: the collinearity ray meets the DEM, found by iterating the
// ground position until it projects onto the photo cell.

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "ortho_internal.h"

#include <cfloat>
#include <cmath>

using namespace kestrum::rectify;

namespace {

// How close, in cells, the ground position is brought to project onto the photo cell. Where the
// DEM's nearest heights step across the ray no position may come that close: then the closest
// within half a cell is taken.
constexpr double kCellTolerance = 0.01;
constexpr double kCellAccept = 0.5;

// Photo coordinates of a cell turned by kappa.
int turned_photo(FiducialInfo *f, double cx, double cy, double kappa, double *x, double *y) {
    double px, py;
    if (int rc = KSMortho_cvt_cell_to_image_coord(f, cx, cy, &px, &py))
        return rc;
    *x = std::cos(kappa) * px - std::sin(kappa) * py;
    *y = std::sin(kappa) * px + std::cos(kappa) * py;
    return 0;
}

} // namespace

extern "C" {

// Starts from the ground point at an assumed height, then repeats: take the DEM height there,
// project the point into the photo, and shift it by the remaining photo error divided by the
// scale. The DEM set must already be open unless an average height is used, which lets a caller
// convert many cells with one set-up. *x and *y are written only on success.
int KSMortho_cvt_cell_to_coord_approx_fast(SensorInfo *sensor, WarpControl *w, double cell_x,
                                           double cell_y, double height, uint8_t height_given,
                                           DatasetHeader *dem, RasterHandle *handle, void **buffers,
                                           double *x, double *y) {
    if (sensor == nullptr)
        return kss_error::sensor_information_required();
    if (w == nullptr)
        return kss_error::warp_control_required();
    if (x == nullptr || y == nullptr)
        return kss_error::coordinate_required();
    const GivenOrthoInfo *o = orientation_in_use(w);
    // Without a given height the start is the ground level that the scale implies. A focal length
    // of 152 mm and a SCALE of 0.0001 put it 0.152 / 0.0001 = 1520 below the exposure centre.
    const double start =
        height_given ? height : o->ExposureCenterZ - sensor->FocalLength / 1000.0 / o->SCALE;
    Dscoord p{};
    if (int rc = KSMortho_cvt_cell_to_coord(sensor, o, cell_x, cell_y, start, &p))
        return rc;
    double target_x, target_y;
    // Turning by kappa lines the photo axes up with the ground axes, so an error in photo x can be
    // corrected in ground x alone, and likewise in y.
    if (int rc = turned_photo(sensor->fiducial_info, cell_x, cell_y, o->AttitudeKappa, &target_x,
                              &target_y))
        return rc;
    double kx = 1, ky = 1, previous_dx = DBL_MAX, previous_dy = DBL_MAX;
    double best = DBL_MAX, best_x = 0, best_y = 0;
    for (int iteration = 0; iteration < 100; ++iteration) {
        // Nearest sampling at the current ground position. A position off the DEM or on a cell
        // without data ends the search with that error.
        if (int rc = KSMortho_get_height_from_dem(w, dem, handle, buffers, 1, nullptr, &p, 0, 0, 0,
                                                  &p.z))
            return rc;
        double cx, cy;
        if (int rc = KSMortho_cvt_any_coord_to_cell(&o->CoordinateSpace, sensor, o, &p, &cx, &cy))
            return rc;
        const double off = std::fmax(std::fabs(cell_x - cx), std::fabs(cell_y - cy));
        // Later passes can move away again, so the closest position so far is kept apart from p.
        if (off < best) {
            best = off;
            best_x = p.x;
            best_y = p.y;
        }
        if (off <= kCellTolerance)
            break;
        double now_x, now_y;
        if (int rc = turned_photo(sensor->fiducial_info, cx, cy, o->AttitudeKappa, &now_x, &now_y))
            return rc;
        // Photo millimetres become metres here; an error of 0.5 mm at a SCALE of 0.0001 then moves
        // the point by 0.0005 / 0.0001 = 5.
        const double dx = (now_x - target_x) / 1000.0, dy = (now_y - target_y) / 1000.0;
        double step_x, step_y;
        // When the error has grown since the last pass, the step is taken from the previous error
        // instead and damped, by 0.75, then 0.5625 and so on while it keeps growing. The first
        // pass compares with DBL_MAX and so takes the full step.
        if (std::fabs(dx) > std::fabs(previous_dx)) {
            kx *= 0.75;
            step_x = previous_dx / o->SCALE * kx;
        } else {
            kx = 1;
            step_x = dx / o->SCALE;
        }
        // The y axis has its own damping, so trouble along one axis does not slow the other.
        if (std::fabs(dy) > std::fabs(previous_dy)) {
            ky *= 0.75;
            step_y = previous_dy / o->SCALE * ky;
        } else {
            ky = 1;
            step_y = dy / o->SCALE;
        }
        p.x -= step_x;
        p.y -= step_y;
        previous_dx = dx;
        previous_dy = dy;
    }
    // Reached on convergence and after 100 passes alike; the best position decides, not the last
    // one.
    if (best <= kCellAccept) {
        *x = best_x;
        *y = best_y;
        return 0;
    }
    return KSS_ERR_CANNOT_APPROXIMATE_LOCATION; // quiet: a per-cell caller skips the cell
}

// Converts a single cell and opens and closes the DEM around it. For many cells, one set-up
// followed by calls of the fast variant saves the repeated opening.
int KSMortho_cvt_cell_to_coord_approx(SensorInfo *sensor, WarpControl *w, double cell_x,
                                      double cell_y, double height, uint8_t height_given, double *x,
                                      double *y) {
    if (w == nullptr)
        return kss_error::warp_control_required();
    DatasetHeader *dem = nullptr;
    RasterHandle *handle = nullptr;
    void **buffers = nullptr;
    int rc = KSMortho_setup_dem_file_to_get_height(w, &dem, &handle, &buffers);
    if (rc == 0)
        rc = KSMortho_cvt_cell_to_coord_approx_fast(sensor, w, cell_x, cell_y, height, height_given,
                                                    dem, handle, buffers, x, y);
    // Runs after a failure as well, so whatever the set-up opened is released on each path past
    // it.
    release_dem(w, dem, handle, buffers);
    return rc;
}

// Projects both cells to the ground and reports the second position minus the first. An error for
// either cell ends the call before the outputs are written.
int KSMortho_cvt_cell_to_delta_and_distance_coords(DatasetHeader *h, double x1, double y1,
                                                   double x2, double y2, uint8_t metres,
                                                   uint8_t absolute, double *dx, double *dy,
                                                   double *distance) {
    if (h == nullptr)
        return kss_error::null_dataset_header();
    SensorInfo *sensor = h->rasterinfo.sensor_info;
    if (sensor == nullptr)
        return kss_error::sensor_information_required();
    if (sensor->fiducial_info == nullptr)
        return kss_error::fiducial_information_required();
    WarpControl *w = h->rasterinfo.warp_control;
    if (w == nullptr)
        return kss_error::warp_control_required();
    // The computed orientation is refreshed before orientation_in_use picks it for the conversions
    // below; OrthoAdvanced uses the given one and needs no fit.
    if (w->WarpType != Warp_OrthoAdvanced) {
        double residual;
        if (int rc = KSMortho_calc_exterior_orientation(h, &residual))
            return rc;
    }
    Dscoord a{}, b{};
    // The zeros say that no height is given, so the search starts from the level implied by the
    // scale.
    if (int rc = KSMortho_cvt_cell_to_coord_approx(sensor, w, x1, y1, 0, 0, &a.x, &a.y))
        return rc;
    if (int rc = KSMortho_cvt_cell_to_coord_approx(sensor, w, x2, y2, 0, 0, &b.x, &b.y))
        return rc;
    const double px = b.x - a.x, py = b.y - a.y;
    if (metres)
        delta_coords_meters_non_abs(&orientation_in_use(w)->CoordinateSpace, &b, &a, dx, dy);
    else {
        *dx = px;
        *dy = py;
    }
    *distance = std::sqrt(px * px + py * py);
    // Done last, so that it covers both ways of computing dx and dy; the distance has no sign to
    // drop.
    if (absolute) {
        *dx = std::fabs(*dx);
        *dy = std::fabs(*dy);
    }
    return 0;
}

} // extern "C"
