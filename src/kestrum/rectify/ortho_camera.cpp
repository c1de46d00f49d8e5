// The camera frame: affine maps between photo coordinates (millimetres, as the fiducial marks'
// calibrated offsets define them) and scanned image cells, fitted to the fiducial marks.

#include "kestrum/platform/error_codes.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "ortho_internal.h"

#include <cmath>

namespace {

// Fits two affine maps to the fiducial marks, photo to cell and cell to photo, and applies them.
// KSMortho_cvt_calc_image_cell_transformation solves both with fit_affine and stores them in the
// FiducialInfo with transforms_current set. The two conversion functions go through ready, which
// runs that fit when the flag is not 1, and then evaluate the stored coefficients. The distance
// and delta functions convert two cells through photo_pair and turn the photo millimetres into
// metres.
bool set(double v) {
    return v != KSS_UNSET_DOUBLE;
}

double det3(const double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// Least squares of two values on (1, s, t) over the marks, by the 3 x 3 normal equations and
// Cramer's rule: out = {a0, a1, a2, b0, b1, b2}. False when the system is singular.
bool fit_affine(int n, const double *s, const double *t, const double *u, const double *v,
                double *out) {
    double N[3][3] = {}, ru[3] = {}, rv[3] = {};
    for (int i = 0; i < n; ++i) {
        const double row[3] = {1.0, s[i], t[i]};
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b)
                N[a][b] += row[a] * row[b];
            ru[a] += u[i] * row[a];
            rv[a] += v[i] * row[a];
        }
    }
    // Marks at (0, 0), (1, 0) and (0, 1) give the rows 3 1 1, 1 1 0 and 1 0 1, so d = 3 - 1 - 1 =
    // 1, far above the limit of 1e-12 times the diagonal's product 3.
    const double d = det3(N);
    // Exactly collinear marks give 0; rounding can leave a trace of it, which would be taken
    // for a solution with enormous coefficients.
    if (d == 0.0 || !std::isfinite(d) ||
        std::fabs(d) <= 1e-12 * std::fabs(N[0][0] * N[1][1] * N[2][2]))
        return false;
    // Coefficient k is the determinant with column k replaced by the right-hand side, over d. One
    // N serves both values because they share the positions s and t.
    for (int k = 0; k < 3; ++k) {
        double Mu[3][3], Mv[3][3];
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                Mu[a][b] = b == k ? ru[a] : N[a][b];
                Mv[a][b] = b == k ? rv[a] : N[a][b];
            }
        out[k] = det3(Mu) / d;
        out[3 + k] = det3(Mv) / d;
    }
    return true;
}

int ready(FiducialInfo *f) {
    if (f == nullptr)
        return kss_error::fiducial_information_required();
    // Code that changes the marks must clear the flag or call the fit itself, else the old
    // coefficients stay in use.
    if (f->transforms_current == 1)
        return 0;
    return KSMortho_cvt_calc_image_cell_transformation(f);
}

// Photo coordinates of two cells of the header's camera.
int photo_pair(DatasetHeader *header, double x1, double y1, double x2, double y2, double *p) {
    if (header == nullptr)
        return kss_error::null_dataset_header();
    SensorInfo *sensor = header->rasterinfo.sensor_info;
    if (sensor == nullptr)
        return kss_error::sensor_information_required();
    // A null fiducial_info needs no test here, since ready turns it into an error.
    FiducialInfo *f = sensor->fiducial_info;
    if (int rc = KSMortho_cvt_cell_to_image_coord(f, x1, y1, &p[0], &p[1]))
        return rc;
    return KSMortho_cvt_cell_to_image_coord(f, x2, y2, &p[2], &p[3]);
}

} // namespace

extern "C" {

int KSMortho_cvt_calc_image_cell_transformation(FiducialInfo *f) {
    if (f == nullptr)
        return kss_error::fiducial_information_required();
    double cx[KSS_FIDUCIAL_SLOTS], cy[KSS_FIDUCIAL_SLOTS], px[KSS_FIDUCIAL_SLOTS],
        py[KSS_FIDUCIAL_SLOTS];
    int n = 0;
    for (const FiducialPoint *p : f->points) {
        // A mark counts only when it is on and all four of its values are set; the others are
        // skipped without an error.
        if (p == nullptr || !p->IsOn || !set(p->CellX) || !set(p->CellY) || !set(p->OffsetX) ||
            !set(p->OffsetY))
            continue;
        cx[n] = p->CellX;
        cy[n] = p->CellY;
        px[n] = p->OffsetX;
        py[n] = p->OffsetY;
        ++n;
    }
    // An affine map has three unknowns per output value, so fewer than three marks cannot fix it.
    if (n < 3)
        return kss_error::fiducial_points_required();
    // Both directions are solved before f is written, so a failure leaves the earlier coefficients
    // and flag as they were. With more than three marks the two fits need not be exact inverses of
    // each other.
    double to_cell[6], to_photo[6];
    if (!fit_affine(n, px, py, cx, cy, to_cell) || !fit_affine(n, cx, cy, px, py, to_photo))
        return kss_error::cannot_solve_equation();
    for (int k = 0; k < 6; ++k) {
        f->image_to_cell[k] = to_cell[k];
        f->cell_to_image[k] = to_photo[k];
    }
    f->transforms_current = 1;
    return 0;
}

int KSMortho_cvt_cell_to_image_coord(FiducialInfo *f, double cell_x, double cell_y, double *photo_x,
                                     double *photo_y) {
    if (int rc = ready(f))
        return rc;
    const double *c = f->cell_to_image;
    *photo_x = c[0] + c[1] * cell_x + c[2] * cell_y;
    *photo_y = c[3] + c[4] * cell_x + c[5] * cell_y;
    return 0;
}

int KSMortho_cvt_image_coord_to_cell(FiducialInfo *f, double photo_x, double photo_y,
                                     double *cell_x, double *cell_y) {
    if (int rc = ready(f))
        return rc;
    const double *a = f->image_to_cell;
    *cell_x = a[0] + a[1] * photo_x + a[2] * photo_y;
    *cell_y = a[3] + a[4] * photo_x + a[5] * photo_y;
    return 0;
}

int KSMortho_distance_image_coords_meters(DatasetHeader *header, double x1, double y1, double x2,
                                          double y2, double *distance) {
    // Photo points 30 mm apart in x and 40 mm in y are 50 mm apart, returned as 0.05.
    double p[4];
    if (int rc = photo_pair(header, x1, y1, x2, y2, p))
        return rc;
    *distance = std::hypot(p[2] - p[0], p[3] - p[1]) / 1000.0;
    return 0;
}

int KSMortho_delta_image_coords_meters(DatasetHeader *header, double x1, double y1, double x2,
                                       double y2, double *dx, double *dy) {
    double p[4];
    if (int rc = photo_pair(header, x1, y1, x2, y2, p))
        return rc;
    *dx = std::fabs(p[2] - p[0]) / 1000.0;
    *dy = std::fabs(p[3] - p[1]) / 1000.0;
    return 0;
}

} // extern "C"
