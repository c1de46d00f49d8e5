// Geodetic <-> geocentric conversion, the Bursa-Wolf similarity and the grid datum change.

#include "kestrum/geo/datum.h"

#include <cmath>

extern "C" {

// Moves points between geodetic coordinates (longitude, latitude, height; angles in radians) and
// geocentric x, y, z, and from one datum to another. A datum change goes either through geocentric
// space, where the similarity parameters apply, or straight from angles to angles with shifts or
// polynomials read from a grid. Longitudes at the interface count from the ellipsoid's own prime
// meridian, so prime_merid is added on the way in and subtracted on the way out. The functions
// that return a status give 0 for success and -1 for failure.
int gdt_gd_to_xyz(const GdtEllipsoid *ell, double lon, double lat, double h, double *x, double *y,
                  double *z) {
    const double e2 = ell->e * ell->e;
    const double lam = lon + ell->prime_merid;
    const double sphi = std::sin(lat);
    const double cphi = std::cos(lat);
    // Radius of curvature in the prime vertical: a at the equator, growing to a / sqrt(1 - e2) at
    // the poles. At longitude, latitude and height 0 with no meridian offset, the point comes out
    // as (a, 0, 0).
    const double n = ell->a / std::sqrt(1.0 - e2 * sphi * sphi);
    *x = (n + h) * cphi * std::cos(lam);
    *y = (n + h) * cphi * std::sin(lam);
    *z = (n * (1.0 - e2) + h) * sphi;
    return 0;
}

// Finds the latitude in closed form with Bowring's formula, without iterating: an auxiliary angle
// theta gives the sines and cosines that correct z and p. The longitude is not wrapped after the
// prime meridian is taken off, so it may fall outside -pi to pi.
int gdt_xyz_to_gd(const GdtEllipsoid *ell, double x, double y, double z, double *lon, double *lat,
                  double *h) {
    const double a = ell->a;
    const double e2 = ell->e * ell->e;
    const double beta = std::sqrt(1.0 - e2);
    const double p = std::sqrt(x * x + y * y);
    *lon = std::atan2(y, x) - ell->prime_merid;
    const double theta = std::atan2(z, beta * p);
    const double st = std::sin(theta);
    const double ct = std::cos(theta);
    const double phi =
        std::atan2(z + a * beta * st * st * st * e2 / (1.0 - e2), p - a * e2 * ct * ct * ct);
    const double sphi = std::sin(phi);
    const double n = a / std::sqrt(1.0 - e2 * sphi * sphi);
    *lat = phi;
    // Divide by the larger of cos and sin so that neither pole nor equator loses the height.
    if (std::fabs(z) < p)
        *h = p / std::cos(phi) - n;
    else
        *h = z / sphi - n * (1.0 - e2);
    return 0;
}

// Same job as gdt_xyz_to_gd by another route: a first latitude that is exact for points on the
// ellipsoid, then one correction for the height.
int gdt_xyz_to_gd_2(const GdtEllipsoid *ell, double x, double y, double z, double *lon, double *lat,
                    double *h) {
    const double a = ell->a;
    const double e2 = ell->e * ell->e;
    const double p = std::sqrt(x * x + y * y);
    *lon = std::atan2(y, x) - ell->prime_merid;
    const double phi0 = std::atan2(z, p * (1.0 - e2));
    const double s = std::sin(phi0);
    const double c = std::cos(phi0);
    const double w2 = 1.0 - e2 * s * s;
    const double w = std::sqrt(w2);
    const double n = a / w;
    // Offset, in the meridian plane, of the point from the surface point at latitude phi0. Its
    // part along the normal is the height; its part along the tangent, divided by the meridian
    // radius plus that height, is the latitude correction.
    const double dp = p - n * c;
    const double dz = z - n * s * (1.0 - e2);
    const double height = c * dp + s * dz;
    *h = height;
    *lat = phi0 - (s * dp - c * dz) / (height + a * (1.0 - e2) / (w2 * w));
    return 0;
}

// The coordinates arrive by value, so the outputs may be the very variables passed in, as
// gdt_bw_gd_to_gd does. An unknown kind returns -1 and leaves the outputs unwritten.
int gdt_xyz_to_xyz(const GdtBursaWolf *bw, double x, double y, double z, double *x_out,
                   double *y_out, double *z_out) {
    switch (bw->kind) {
    case GDT_BW_IDENTITY:
        *x_out = x;
        *y_out = y;
        *z_out = z;
        return 0;
    case GDT_BW_TRANSLATION:
        *x_out = x + bw->tx;
        *y_out = y + bw->ty;
        *z_out = z + bw->tz;
        return 0;
    case GDT_BW_ROTZ_SCALE: {
        const double xo = (x - bw->rz * y) * bw->k + bw->tx;
        const double yo = (bw->rz * x + y) * bw->k + bw->ty;
        const double zo = z * bw->k + bw->tz;
        *x_out = xo;
        *y_out = yo;
        *z_out = zo;
        return 0;
    }
    // Small-angle rotation: the angles stand in for their sines and the cosines are taken as 1, so
    // rx, ry and rz must be small and in radians. Rotation and scale come first, the translation
    // last. With rz = 1e-6, k = 1 and no other terms, the point (6000000, 0, 0) gets y = 6.
    case GDT_BW_FULL: {
        const double xo = (x - bw->rz * y + bw->ry * z) * bw->k + bw->tx;
        const double yo = (bw->rz * x + y - bw->rx * z) * bw->k + bw->ty;
        const double zo = (-bw->ry * x + bw->rx * y + z) * bw->k + bw->tz;
        *x_out = xo;
        *y_out = yo;
        *z_out = zo;
        return 0;
    }
    default:
        return -1;
    }
}

// First-order inverse: signs are flipped and the scale inverted, while products of small terms are
// dropped. With tx = 100, k = 1.00001 and no rotation, going there and back changes x by about
// -0.001. The copy of the input lets out be the same object as in.
void gdt_bw_invert(const GdtBursaWolf *in, GdtBursaWolf *out) {
    const GdtBursaWolf src = *in;
    out->kind = src.kind;
    out->tx = -src.tx;
    out->ty = -src.ty;
    out->tz = -src.tz;
    out->rx = -src.rx;
    out->ry = -src.ry;
    out->rz = -src.rz;
    out->k = 1.0 / src.k;
}

void gdt_bw_combine(const GdtBursaWolf *first, const GdtBursaWolf *second, GdtBursaWolf *out) {
    const GdtBursaWolf f = *first;
    const GdtBursaWolf s = *second;
    // Taking the larger kind keeps the terms of both inputs only while the enumerators rise from
    // identity to full, so their order matters. The sums and the scale product are again first
    // order.
    out->kind = f.kind > s.kind ? f.kind : s.kind;
    out->tx = f.tx + s.tx;
    out->ty = f.ty + s.ty;
    out->tz = f.tz + s.tz;
    out->rx = f.rx + s.rx;
    out->ry = f.ry + s.ry;
    out->rz = f.rz + s.rz;
    out->k = f.k * s.k;
}

// Shares its signature with gdt_grid_gd_to_gd, so both fit one function pointer type; change must
// point to a GdtBursaWolf here.
int gdt_bw_gd_to_gd(const void *change, const GdtEllipsoid *source, const GdtEllipsoid *target,
                    double lon, double lat, double h, double *lon_out, double *lat_out,
                    double *h_out) {
    const auto *bw = static_cast<const GdtBursaWolf *>(change);
    double x, y, z;
    gdt_gd_to_xyz(source, lon, lat, h, &x, &y, &z);
    gdt_xyz_to_xyz(bw, x, y, z, &x, &y, &z);
    gdt_xyz_to_gd(target, x, y, z, lon_out, lat_out, h_out);
    return 0;
}

// Here ell describes the datum the point comes from; in gdt_bw_xyz_to_gd it describes the one the
// point arrives in.
int gdt_bw_gd_to_xyz(const GdtBursaWolf *bw, const GdtEllipsoid *ell, double lon, double lat,
                     double h, double *x, double *y, double *z) {
    double gx, gy, gz;
    gdt_gd_to_xyz(ell, lon, lat, h, &gx, &gy, &gz);
    gdt_xyz_to_xyz(bw, gx, gy, gz, x, y, z);
    return 0;
}

int gdt_bw_xyz_to_gd(const GdtBursaWolf *bw, const GdtEllipsoid *ell, double x, double y, double z,
                     double *lon, double *lat, double *h) {
    double gx, gy, gz;
    gdt_xyz_to_xyz(bw, x, y, z, &gx, &gy, &gz);
    gdt_xyz_to_gd(ell, gx, gy, gz, lon, lat, h);
    return 0;
}

namespace {

// Largest change of either angle in the last step, in radians; on a radius of 6378 km it amounts
// to about 1.1 cm.
constexpr double inverse_tolerance = 1.7444444444444445e-9;
constexpr int inverse_max_steps = 100;

void forward_8(const double *k, double lam, double phi, double *lam_out, double *phi_out) {
    *lam_out = k[0] + k[1] * lam + k[2] * phi + k[3] * lam * phi;
    *phi_out = k[4] + k[5] * lam + k[6] * phi + k[7] * lam * phi;
}

void forward_18(const double *k, double lam, double phi, double *lam_out, double *phi_out,
                double *h_out) {
    const double lp = lam * phi;
    const double l2 = lam * lam;
    const double p2 = phi * phi;
    *lam_out = k[0] + k[1] * lam + k[2] * phi + k[3] * lp + k[4] * l2 + k[5] * p2;
    *phi_out = k[6] + k[7] * lam + k[8] * phi + k[9] * lp + k[10] * l2 + k[11] * p2;
    *h_out = k[12] + k[13] * lam + k[14] * phi + k[15] * lp + k[16] * l2 + k[17] * p2;
}

// Solves the forward polynomial for its argument by fixed-point iteration. The cell's
// coefficients are those of the cell holding the given point.
int inverse_poly(int ncoef, const double *k, double lam, double phi, double *lam_out,
                 double *phi_out) {
    const int lam_lin = 1;
    const int phi_lin = ncoef == GDT_GRID_COEFFS_8 ? 6 : 8;
    const int phi_base = ncoef == GDT_GRID_COEFFS_8 ? 4 : 6;
    // Each equation is solved for its own linear term, so a zero coefficient there would mean
    // dividing by zero.
    if (k[lam_lin] == 0.0 || k[phi_lin] == 0.0)
        return -1;
    double l = (lam - k[0]) / k[lam_lin];
    double p = (phi - k[phi_base]) / k[phi_lin];
    for (int step = 0; step < inverse_max_steps; ++step) {
        double rest_l, rest_p;
        if (ncoef == GDT_GRID_COEFFS_8) {
            rest_l = k[0] + k[2] * p + k[3] * l * p;
            rest_p = k[4] + k[5] * l + k[7] * l * p;
        } else {
            const double lp = l * p;
            rest_l = k[0] + k[2] * p + k[3] * lp + k[4] * l * l + k[5] * p * p;
            rest_p = k[6] + k[7] * l + k[9] * lp + k[10] * l * l + k[11] * p * p;
        }
        // Everything but the own linear term was evaluated at the previous pair and moves to the
        // other side. For l + 0.01 * l * l = 1 the steps run 1, 0.99, 0.990199 and settle near
        // 0.990195.
        const double nl = (lam - rest_l) / k[lam_lin];
        const double np = (phi - rest_p) / k[phi_lin];
        const bool done =
            std::fabs(nl - l) <= inverse_tolerance && std::fabs(np - p) <= inverse_tolerance;
        l = nl;
        p = np;
        if (done) {
            *lam_out = l;
            *phi_out = p;
            return 0;
        }
        // A diverging iteration ends here rather than using up its remaining steps; on failure the
        // outputs stay untouched.
        if (!std::isfinite(l) || !std::isfinite(p))
            return -1;
    }
    return -1;
}

} // namespace

int gdt_grid_gd_to_gd(const void *change, const GdtEllipsoid *source, const GdtEllipsoid *target,
                      double lon, double lat, double h, double *lon_out, double *lat_out,
                      double *h_out) {
    const auto *grid = static_cast<const GdtGridChange *>(change);
    // The lookups below take no grid argument, so the grid must be made current before either is
    // called.
    grid_access_set_current_id(grid->grids);
    const double lam = lon + source->prime_merid;
    const double phi = lat;
    double lam2 = lam, phi2 = phi, h2 = h;
    bool ok = true;
    if (grid->num_coeffs == GDT_GRID_SHIFTS_NTV2) {
        double dphi, dlam;
        if (gdt_ntv2_shift(lam, phi, &dphi, &dlam) != 0) {
            ok = false;
        } else if (grid->direction == GDT_GRID_FORWARD) {
            // Latitude and longitude take opposite signs because NTv2 counts longitude shifts
            // positive to the west.
            lam2 = lam - dlam;
            phi2 = phi + dphi;
        } else {
            // The reverse direction uses the shift found at the given point, with no search for
            // the point that would map onto it.
            lam2 = lam + dlam;
            phi2 = phi - dphi;
        }
    } else {
        double k[18];
        if (grid_access_get_block(lam, phi, k) != 0) {
            ok = false;
        } else if (grid->num_coeffs == GDT_GRID_COEFFS_8) {
            // The 8-coefficient grids carry no height terms: the height passes through.
            if (grid->direction == GDT_GRID_FORWARD)
                forward_8(k, lam, phi, &lam2, &phi2);
            else
                ok = inverse_poly(GDT_GRID_COEFFS_8, k, lam, phi, &lam2, &phi2) == 0;
        } else {
            if (grid->direction == GDT_GRID_FORWARD) {
                forward_18(k, lam, phi, &lam2, &phi2, &h2);
            } else if (inverse_poly(GDT_GRID_COEFFS_18, k, lam, phi, &lam2, &phi2) == 0) {
                // inverse_poly yields no height, so the forward polynomial runs once more at the
                // solved point. Its two angles only reproduce the input and are dropped.
                double dummy_l, dummy_p;
                forward_18(k, lam2, phi2, &dummy_l, &dummy_p, &h2);
            } else {
                ok = false;
            }
        }
    }
    // A failed change hands back the input as it came, with the longitude still counted from the
    // source meridian, so the caller must check the status.
    if (!ok) {
        *lon_out = lon;
        *lat_out = lat;
        *h_out = h;
        return -1;
    }
    *lon_out = lam2 - target->prime_merid;
    *lat_out = phi2;
    *h_out = h2;
    return 0;
}

} // extern "C"
