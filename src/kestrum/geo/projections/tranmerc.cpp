// Transverse Mercator ("tranmerc"), its west/south-oriented grid ("stm") and UTM ("utm"):
// one forward and one backward operation, three ways of filling the record. Formulae after
// Snyder, Map Projections: A Working Manual, chapter 8, with the latitude series of chapter 3.

#include "projections/tranmerc.h"
#include "angles.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"
#include "kestrum/geo/struct_desc.h"

#include <cmath>

namespace {

using kestrum::geo::degrees;

constexpr double pole_tolerance = 1e-10;
constexpr double sphere_limit = 1e-7;
// UTM zone n is centred on n * 6 degrees - 183 degrees.
constexpr double utm_zone_width = degrees(6);
constexpr double utm_zone_0_meridian = degrees(-183);

TranmercBlock templ;

// Two points at a time: the estimates run the series of both in one pass.
typedef double Pair __attribute__((vector_size(16)));

// The largest latitude and the largest distance from the central meridian the estimates take.
constexpr double estimate_latitude = 1.5;
constexpr double estimate_longitude = 1.0;

// The sine and cosine of x from those of a latitude within 0.1 radians of it, by those of the
// difference: their Taylor series, whose first terms left out are below 3e-17, within a few units
// in the last place.
inline void estimate_sincos(Pair x, const double near[3], Pair *s, Pair *c) {
    const Pair d = x - near[0];
    const Pair d2 = d * d;
    const Pair sd =
        d + d * d2 * (-1.0 / 6 + d2 * (1.0 / 120 + d2 * (-1.0 / 5040 + d2 * (1.0 / 362880))));
    const Pair cd = 1.0 + d2 * (-0.5 + d2 * (1.0 / 24 + d2 * (-1.0 / 720 + d2 * (1.0 / 40320))));
    *s = near[1] * cd + near[2] * sd;
    *c = near[2] * cd - near[1] * sd;
}

// The hyperbolic sine of v from expm1 of |v|, which keeps its digits near 0 as sinh's own does,
// at half its cost. Beyond 20, where exp(-|v|) is below the last place, the library's own gives
// it, infinite without a NaN when it overflows.
inline double sinh_of(double v) {
    const double h = std::fabs(v);
    if (!(h <= 20))
        return std::sinh(v);
    const double t = std::expm1(h);
    return std::copysign(0.5 * (t + t / (1 + t)), v);
}

// The registered parameters of the three projections differ only in which carry the "."
// prefix: "utm" takes its zone and hemisphere from the table and fixes everything else.
int install(const char *name, bool utm, gdt_init_func init) {
    gdt_proj_create(name, &templ, sizeof(TranmercBlock));
    gdt_proj_ins_par(utm ? "zone" : ".zone", &templ.zone, "l");
    gdt_proj_ins_par(utm ? "hemisphere" : ".hemisphere", &templ.hemisphere, "c");
    gdt_proj_ins_par(".grid_ws", &templ.grid_ws, "l");
    gdt_proj_ins_par(utm ? ".false_east" : "false_east", &templ.false_east, "d");
    gdt_proj_ins_par(utm ? ".false_north" : "false_north", &templ.false_north, "d");
    gdt_proj_ins_par(utm ? ".scale_factor" : "scale_factor", &templ.scale_factor, "d");
    gdt_proj_ins_par(utm ? ".centre_merid" : "centre_merid", &templ.centre_merid, "d");
    gdt_proj_ins_par(utm ? ".centre_lat" : "centre_lat", &templ.centre_lat, "d");
    return kestrum::geo::finish_projection(templ, init, gdt_tranmerc_forward, gdt_tranmerc_backward,
                                           GDT_PROJ_MODE_FLAG_2);
}

} // namespace

extern "C" {

int gdt_tranmerc_install(void) {
    return install("tranmerc", false, gdt_tranmerc_init);
}
int gdt_stm_install(void) {
    return install("stm", false, gdt_stm_init);
}
int gdt_utm_install(void) {
    return install("utm", true, gdt_utm_init);
}

int gdt_tranmerc_init_common(TranmercBlock *b) {
    b->long_cut = b->centre_merid - M_PI;
    b->e2 = b->eccentricity * b->eccentricity;
    b->ep2 = b->e2 / (1.0 - b->e2);
    gdt_snyder_init_3_21(b->eccentricity, b->radius, b->meridian);
    b->m0 = gdt_snyder_eqn_3_21(b->centre_lat, b->meridian);
    gdt_snyder_init_3_26(b->eccentricity, b->footpoint);
    b->method = std::fabs(b->eccentricity) >= sphere_limit ? GDT_TM_ELLIPSOID : GDT_TM_SPHERE;
    return GDT_PROJ_OK;
}

int gdt_tranmerc_init(void *block, const char *) {
    auto *b = static_cast<TranmercBlock *>(block);
    b->zone = -999;
    b->hemisphere = ' ';
    b->grid_ws = 0;
    return gdt_tranmerc_init_common(b);
}

int gdt_stm_init(void *block, const char *) {
    auto *b = static_cast<TranmercBlock *>(block);
    b->zone = -999;
    b->hemisphere = ' ';
    b->grid_ws = 1;
    return gdt_tranmerc_init_common(b);
}

int gdt_utm_init(void *block, const char *) {
    auto *b = static_cast<TranmercBlock *>(block);
    b->false_east = 500000.0;
    // Only an upper-case "S" selects the southern false northing.
    b->false_north = b->hemisphere == 'S' ? 10000000.0 : 0.0;
    b->grid_ws = 0;
    b->scale_factor = 0.9996;
    b->centre_lat = 0.0;
    b->centre_merid = b->zone * utm_zone_width + utm_zone_0_meridian;
    return gdt_tranmerc_init_common(b);
}

int gdt_tranmerc_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const TranmercBlock *>(block);
    const double a = b->radius;
    const double dlam = lon - b->centre_merid;
    const bool at_pole = std::fabs(M_PI_2 - std::fabs(lat)) <= pole_tolerance;
    double xp, yp;
    if (b->method == GDT_TM_SPHERE) {
        if (at_pole) {
            xp = 0.0;
            yp = a * (lat - b->centre_lat);
        } else {
            const double bb = std::cos(lat) * std::sin(dlam);
            if (std::fabs(std::fabs(bb) - 1.0) < sphere_limit)
                return GDT_PROJ_INFINITE;
            xp = a * gdt_atanh(bb);
            yp = a * (std::atan(std::tan(lat) / std::cos(dlam)) - b->centre_lat);
        }
    } else {
        const double m = gdt_snyder_eqn_3_21(lat, b->meridian);
        if (at_pole) {
            xp = 0.0;
            yp = m - b->m0;
        } else {
            const double s = std::sin(lat);
            const double c = std::cos(lat);
            const double t = s * s / (c * c);
            const double cc = b->ep2 * c * c;
            const double aa = dlam * c;
            const double n = a / std::sqrt(1.0 - b->e2 * s * s);
            const double a2 = aa * aa;
            const double a3 = a2 * aa;
            const double a4 = a2 * a2;
            xp = n * (aa + (1.0 - t + cc) * a3 / 6.0 +
                      (5.0 - 18.0 * t + t * t + 72.0 * cc - 58.0 * b->ep2) * a4 * aa / 120.0);
            yp = m - b->m0 +
                 n * (s / c) *
                     (a2 / 2.0 + (5.0 - t + 9.0 * cc + 4.0 * cc * cc) * a4 / 24.0 +
                      (61.0 - 58.0 * t + t * t + 600.0 * cc - 330.0 * b->ep2) * a4 * a2 / 720.0);
        }
    }
    double xo = b->scale_factor * xp + b->false_east;
    double yo = b->scale_factor * yp + b->false_north;
    if (b->grid_ws) {
        xo = -xo;
        yo = -yo;
    }
    return kestrum::geo::deliver(xo, yo, x, y);
}

void gdt_tranmerc_backward_row(const void *block, double y, TranmercRow *row) {
    const auto *b = static_cast<const TranmercBlock *>(block);
    const double a = b->radius;
    if (b->grid_ws)
        y = -y;
    const double yp = (y - b->false_north) / b->scale_factor;
    row->yp = yp;
    row->pole = 0;
    if (b->method == GDT_TM_SPHERE) {
        const double d = b->centre_lat + yp / a;
        row->phi1 = d;
        row->s = std::sin(d);
        row->c = std::cos(d);
        return;
    }
    const double mu = (b->m0 + yp) / b->meridian[4];
    const double phi1 = mu + gdt_snyder_eqn_3_35(mu, b->footpoint);
    row->phi1 = phi1;
    if (std::fabs(M_PI_2 - std::fabs(phi1)) <= pole_tolerance) {
        row->pole = 1;
        return;
    }
    const double s = std::sin(phi1);
    const double c = std::cos(phi1);
    const double e2 = b->e2;
    const double ep2 = b->ep2;
    const double w = 1.0 - e2 * s * s;
    const double n1 = a / std::sqrt(w);
    const double r1 = a * (1.0 - e2) / (w * std::sqrt(w));
    row->s = s;
    row->c = c;
    row->c1 = ep2 * c * c;
    row->t1 = s * s / (c * c);
    row->n1 = n1;
    row->lat_factor = n1 * (s / c) / r1;
}

int gdt_tranmerc_backward_in_row(const void *block, const TranmercRow *row, double x, double *lon,
                                 double *lat) {
    const auto *b = static_cast<const TranmercBlock *>(block);
    const double a = b->radius;
    if (b->grid_ws)
        x = -x;
    const double xp = (x - b->false_east) / b->scale_factor;
    if (b->method == GDT_TM_SPHERE) {
        // The point's latitude has the sine s / cosh and the cosine sqrt(sinh^2 + c^2) / cosh
        // (s^2 + c^2 = cosh^2 - sinh^2 = 1): an arctangent of their ratio, which keeps its digits
        // at the poles too, where that cosine is 0. The longitude is the arctangent of sinh / c,
        // half a turn over when c is negative (beyond a pole), towards the side of sinh.
        const double sh = sinh_of(xp / a);
        const double c = row->c;
        const double dlam = std::atan(sh / c) + (c < 0 ? std::copysign(M_PI, sh) : 0.0);
        return kestrum::geo::deliver_geographic(
            b->centre_merid + dlam, std::atan(row->s / std::sqrt(sh * sh + c * c)), lon, lat);
    }
    if (row->pole)
        return kestrum::geo::deliver(b->centre_merid, row->yp >= 0 ? M_PI_2 : -M_PI_2, lon, lat);
    const double ep2 = b->ep2;
    const double c = row->c;
    const double c1 = row->c1;
    const double t1 = row->t1;
    const double d = xp / row->n1;
    const double d2 = d * d;
    const double d4 = d2 * d2;
    const double out_lat =
        row->phi1 -
        row->lat_factor *
            (d2 / 2.0 - (5.0 + 3.0 * t1 + 10.0 * c1 - 4.0 * c1 * c1 - 9.0 * ep2) * d4 / 24.0 +
             (61.0 + 90.0 * t1 + 298.0 * c1 + 45.0 * t1 * t1 - 252.0 * ep2 - 3.0 * c1 * c1) * d4 *
                 d2 / 720.0);
    const double out_lon =
        b->centre_merid +
        (d - (1.0 + 2.0 * t1 + c1) * d2 * d / 6.0 +
         (5.0 - 2.0 * c1 + 28.0 * t1 - 3.0 * c1 * c1 + 8.0 * ep2 + 24.0 * t1 * t1) * d4 * d /
             120.0) /
            c;
    return kestrum::geo::deliver_geographic(out_lon, out_lat, lon, lat);
}

int gdt_tranmerc_backward_estimate(const void *block, const TranmercRow *row, const double x[2],
                                   double lon[2], double lat[2]) {
    const auto *b = static_cast<const TranmercBlock *>(block);
    if (b->method != GDT_TM_ELLIPSOID || row->pole || !(std::fabs(row->phi1) <= estimate_latitude))
        return GDT_PROJ_OUTSIDE;
    // The exact operation's series, its divisions by constants and by the row's terms turned
    // into products: some units in the last place of each step.
    const double ep2 = b->ep2, c1 = row->c1, t1 = row->t1;
    const double lat_2 = 0.5;
    const double lat_4 = (5.0 + 3.0 * t1 + 10.0 * c1 - 4.0 * c1 * c1 - 9.0 * ep2) * (1.0 / 24);
    const double lat_6 =
        (61.0 + 90.0 * t1 + 298.0 * c1 + 45.0 * t1 * t1 - 252.0 * ep2 - 3.0 * c1 * c1) *
        (1.0 / 720);
    const double lon_3 = (1.0 + 2.0 * t1 + c1) * (1.0 / 6);
    const double lon_5 =
        (5.0 - 2.0 * c1 + 28.0 * t1 - 3.0 * c1 * c1 + 8.0 * ep2 + 24.0 * t1 * t1) * (1.0 / 120);
    const Pair in{x[0], x[1]};
    const Pair xp = ((b->grid_ws ? -in : in) - b->false_east) * (1.0 / b->scale_factor);
    const Pair d = xp * (1.0 / row->n1);
    const Pair d2 = d * d;
    const Pair out_lat = row->phi1 - row->lat_factor * (d2 * (lat_2 - d2 * (lat_4 - d2 * lat_6)));
    const Pair out_lon = b->centre_merid + d * (1.0 - d2 * (lon_3 - d2 * lon_5)) * (1.0 / row->c);
    for (int k = 0; k < 2; ++k) {
        if (!(std::fabs(out_lat[k]) <= estimate_latitude) ||
            !(std::fabs(out_lon[k] - b->centre_merid) <= estimate_longitude))
            return GDT_PROJ_OUTSIDE;
        lon[k] = out_lon[k];
        lat[k] = out_lat[k];
    }
    return GDT_PROJ_OK;
}

int gdt_tranmerc_forward_estimate(const void *block, const double lon[2], const double lat[2],
                                  const double near[3], double x[2], double y[2], double *bound) {
    const auto *b = static_cast<const TranmercBlock *>(block);
    if (b->method != GDT_TM_ELLIPSOID)
        return GDT_PROJ_OUTSIDE;
    for (int k = 0; k < 2; ++k)
        if (!(std::fabs(lat[k]) <= estimate_latitude) ||
            !(std::fabs(lon[k] - b->centre_merid) <= estimate_longitude) ||
            !(std::fabs(lat[k] - near[0]) <= 0.1))
            return GDT_PROJ_OUTSIDE;
    const double a = b->radius, e2 = b->e2, ep2 = b->ep2;
    const Pair phi{lat[0], lat[1]};
    const Pair dlam = Pair{lon[0], lon[1]} - b->centre_merid;
    Pair s, c, s2, c2;
    estimate_sincos(phi, near, &s, &c);
    s2 = 2.0 * s * c;
    c2 = (c - s) * (c + s);
    const double *mc = b->meridian;
    const Pair m = s2 * (mc[0] + c2 * (mc[1] + c2 * (mc[2] + c2 * mc[3]))) + phi * mc[4];
    const Pair cs = c * c;
    const Pair over_c = 1.0 / c;
    const Pair tan = s * over_c;
    const Pair t = tan * tan;
    const Pair cc = ep2 * cs;
    const Pair aa = dlam * c;
    const Pair w = 1.0 - e2 * s * s;
    const Pair n = a / Pair{std::sqrt(w[0]), std::sqrt(w[1])};
    const Pair a2 = aa * aa;
    const Pair a4 = a2 * a2;
    const Pair xp = n * aa *
                    (1.0 + (1.0 - t + cc) * a2 * (1.0 / 6) +
                     (5.0 - 18.0 * t + t * t + 72.0 * cc - 58.0 * ep2) * a4 * (1.0 / 120));
    const Pair yp =
        m - b->m0 +
        n * tan *
            (a2 * 0.5 + (5.0 - t + 9.0 * cc + 4.0 * cc * cc) * a4 * (1.0 / 24) +
             (61.0 - 58.0 * t + t * t + 600.0 * cc - 330.0 * ep2) * a4 * a2 * (1.0 / 720));
    Pair xo = b->scale_factor * xp + b->false_east;
    Pair yo = b->scale_factor * yp + b->false_north;
    if (b->grid_ws) {
        xo = -xo;
        yo = -yo;
    }
    for (int k = 0; k < 2; ++k) {
        x[k] = xo[k];
        y[k] = yo[k];
    }
    // With the latitude and the longitude inside the limits every term of the series is at most
    // some radii, its factors at most a few: each unit in the last place of a step, and each
    // 1e-14 radians of the point, moves the result by some 1e-14 radii at most, the false origin
    // by its own last place. The bound is 1e5 times that.
    *bound = 1e-9 * std::fabs(a * b->scale_factor) +
             1e-11 * (std::fabs(b->false_east) + std::fabs(b->false_north));
    return GDT_PROJ_OK;
}

int gdt_tranmerc_backward(void *block, double x, double y, double *lon, double *lat) {
    TranmercRow row;
    gdt_tranmerc_backward_row(block, y, &row);
    return gdt_tranmerc_backward_in_row(block, &row, x, lon, lat);
}

} // extern "C"
