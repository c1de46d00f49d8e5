// The collinearity equations: a ground point through the exposure centre onto the photo, and a
// photo cell back to the ground at a given height.

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "ortho_internal.h"

#include <cmath>

namespace kestrum::rectify {

// Projects ground points to photo cells and photo cells back to the ground, both with the same
// ground-to-photo rotation matrix. The general forward conversion brings a point into the
// orientation's coordinate space, builds the matrix and hands over to the fast one, which takes a
// ready matrix so that a caller with many points can build it once. The way back uses the
// transposed matrix and needs a height, because a photo cell fixes only a ray. The warp type
// decides which stored orientation and which coordinate space apply.
const GivenOrthoInfo *orientation_in_use(const WarpControl *w) {
    return w->WarpType == Warp_OrthoAdvanced ? &w->given_orientation : &w->calculated_orientation;
}

// The result is null only when there is no warp control, so callers test it before reading the
// type. The pointer refers into the header and lives no longer than it.
const CoordSpace *reference_space(const DatasetHeader *h) {
    const WarpControl *w = h->rasterinfo.warp_control;
    if (w == nullptr)
        return nullptr;
    switch (w->WarpType) {
    case Warp_Rotation:
        return &h->coordspace;
    case Warp_Map:
        return w->map_to_map_info ? &w->map_to_map_info->CoordinateSpace : &h->coordspace;
    case Warp_OrthoAdvanced:
        return &w->given_orientation.CoordinateSpace;
    default:
        return &w->CoordinateSpace;
    }
}

// The matrix is row-major and turns ground offsets into photo axes; zero angles give the identity.
// It is orthonormal, so its transpose is its inverse, which the conversion back to the ground
// relies on. rotation_derivatives differentiates these same expressions and must change with them.
void rotation_matrix(double omega, double phi, double kappa, double *m) {
    const double so = std::sin(omega), co = std::cos(omega), sp = std::sin(phi), cp = std::cos(phi),
                 sk = std::sin(kappa), ck = std::cos(kappa);
    m[0] = cp * ck;
    m[1] = co * sk + so * sp * ck;
    m[2] = so * sk - co * sp * ck;
    m[3] = -cp * sk;
    m[4] = co * ck - so * sp * sk;
    m[5] = so * ck + co * sp * sk;
    m[6] = sp;
    m[7] = -so * cp;
    m[8] = co * cp;
}

} // namespace kestrum::rectify

using namespace kestrum::rectify;

namespace {

// The refusals of a projection onto the photo: 179, 188, 189, 100.
int check_arguments(const SensorInfo *sensor, const GivenOrthoInfo *o, const Dscoord *point,
                    const double *cell_x, const double *cell_y) {
    // The order of the tests decides which error is reported when several arguments are missing.
    if (sensor == nullptr)
        return kss_error::sensor_information_required();
    if (o == nullptr)
        return kss_error::ortho_information_required();
    if (point == nullptr)
        return kss_error::coordinate_required();
    if (cell_x == nullptr || cell_y == nullptr)
        return kss_error::null_destination();
    return 0;
}

} // namespace

extern "C" {

// The point must already be in the orientation's space and m must belong to its attitude; neither
// is checked. With zero angles, the centre at (0, 0, 1500) and f = 150, the point (100, 0, 0)
// gives u = 100 and w = -1500, hence photo x = 10.
int KSMortho_cvt_coord_to_cell_fast(SensorInfo *sensor, const GivenOrthoInfo *o, const double *m,
                                    const Dscoord *point, double *cell_x, double *cell_y) {
    if (int rc = check_arguments(sensor, o, point, cell_x, cell_y))
        return rc;
    if (m == nullptr)
        return kss_error::null_destination();
    const double dx = point->x - o->ExposureCenterX, dy = point->y - o->ExposureCenterY,
                 dz = point->z - o->ExposureCenterZ;
    const double u = m[0] * dx + m[1] * dy + m[2] * dz;
    const double v = m[3] * dx + m[4] * dy + m[5] * dz;
    const double w = m[6] * dx + m[7] * dy + m[8] * dz;
    // A point level with the exposure centre along the optical axis has no image.
    if (w == 0.0)
        return kss_error::cannot_solve_equation();
    const double f = sensor->FocalLength;
    return KSMortho_cvt_image_coord_to_cell(sensor->fiducial_info, -f * u / w, -f * v / w, cell_x,
                                            cell_y);
}

int KSMortho_cvt_any_coord_to_cell(const CoordSpace *space, SensorInfo *sensor,
                                   const GivenOrthoInfo *o, const Dscoord *point, double *cell_x,
                                   double *cell_y) {
    if (int rc = check_arguments(sensor, o, point, cell_x, cell_y))
        return rc;
    if (space == nullptr)
        return kss_error::coordinate_space_required();
    double m[9];
    rotation_matrix(o->AttitudeOmega, o->AttitudePhi, o->AttitudeKappa, m);
    Dscoord ground{};
    if (int rc = cvt_any_coord_to_coord(space, point, &o->CoordinateSpace, &ground))
        return rc;
    // The height is taken over as given; only the horizontal position comes from the conversion.
    ground.z = point->z;
    return KSMortho_cvt_coord_to_cell_fast(sensor, o, m, &ground, cell_x, cell_y);
}

// The photo position becomes a ray direction, which is stretched until it reaches the given
// height. With zero angles, the centre at (0, 0, 1500), f = 150 and photo x = 10, height 0 gives
// 10 / -150 * -1500 = 100, the reverse of the forward projection.
int KSMortho_cvt_cell_to_coord(SensorInfo *sensor, const GivenOrthoInfo *o, double cell_x,
                               double cell_y, double height, Dscoord *out) {
    if (sensor == nullptr)
        return kss_error::sensor_information_required();
    if (o == nullptr)
        return kss_error::ortho_information_required();
    if (out == nullptr)
        return kss_error::coordinate_required();
    double px, py;
    if (int rc = KSMortho_cvt_cell_to_image_coord(sensor->fiducial_info, cell_x, cell_y, &px, &py))
        return rc;
    double m[9];
    rotation_matrix(o->AttitudeOmega, o->AttitudePhi, o->AttitudeKappa, m);
    const double f = sensor->FocalLength;
    const double vx = m[0] * px + m[3] * py - m[6] * f;
    const double vy = m[1] * px + m[4] * py - m[7] * f;
    const double vz = m[2] * px + m[5] * py - m[8] * f;
    // The ray runs parallel to the height plane and never meets it.
    if (vz == 0.0)
        return KSS_ERR_CANNOT_SOLVE_EQUATION; // quiet: a per-cell caller skips the cell
    out->x = o->ExposureCenterX + vx / vz * (height - o->ExposureCenterZ);
    out->y = o->ExposureCenterY + vy / vz * (height - o->ExposureCenterZ);
    out->z = height;
    return 0;
}

} // extern "C"
