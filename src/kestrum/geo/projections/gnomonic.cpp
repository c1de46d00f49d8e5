// Gnomonic projection of the sphere ("gnomonic"): polar, equatorial and oblique aspects, after
// Snyder, Map Projections: A Working Manual, chapter 22.

#include "projections/gnomonic.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"

#include <cmath>

namespace {

// Used both as an angle in radians, for choosing the aspect and finding the horizon, and as the
// smallest accepted cosine of the distance from the origin.
constexpr double kEdge = 1e-10;
// A distance in projection units, not an angle.
constexpr double kCentre = 1e-7;

GnomonicBlock templ;

} // namespace

extern "C" {

int gdt_gnomonic_init(void *block, const char *) {
    auto *b = static_cast<GnomonicBlock *>(block);
    const double lat1 = b->origin_lat;
    // The meridian opposite the origin.
    b->long_cut = b->origin_long - M_PI;
    b->sin_lat1 = std::sin(lat1);
    b->cos_lat1 = std::cos(lat1);
    // The aspect is settled once here, and both operations branch on it. An origin within 1e-10
    // radians of a pole or the equator takes the simpler formulas, which drop the terms that
    // vanish there.
    if (std::fabs(M_PI_2 - std::fabs(lat1)) <= kEdge)
        b->aspect = lat1 > 0 ? GDT_GNOMONIC_NORTH_POLAR : GDT_GNOMONIC_SOUTH_POLAR;
    else if (std::fabs(lat1) <= kEdge)
        b->aspect = GDT_GNOMONIC_EQUATORIAL;
    else
        b->aspect = GDT_GNOMONIC_OBLIQUE;
    return GDT_PROJ_OK;
}

int gdt_gnomonic_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const GnomonicBlock *>(block);
    const double r = b->radius, dlam = lon - b->origin_long;
    const bool polar =
        b->aspect == GDT_GNOMONIC_NORTH_POLAR || b->aspect == GDT_GNOMONIC_SOUTH_POLAR;
    const double sl = std::sin(lat), cl = std::cos(lat), sd = std::sin(dlam), cd = std::cos(dlam);
    // Cosine of the angular distance from the origin. From an origin on the equator, a point on
    // the equator 120 degrees away gives -0.5 and is refused below. The negated comparison there
    // also refuses a NaN, and it keeps the divisors of the switch away from zero.
    const double cos_c = b->sin_lat1 * sl + b->cos_lat1 * cl * cd;
    // On or behind the horizon, 90 degrees from the origin, the point has no image.
    if ((polar && std::fabs(lat) < kEdge) ||
        (b->aspect == GDT_GNOMONIC_EQUATORIAL && std::fabs(M_PI_2 - std::fabs(dlam)) <= kEdge) ||
        !(cos_c > kEdge))
        return GDT_PROJ_OUTSIDE;
    double xp, yp;
    switch (b->aspect) {
    case GDT_GNOMONIC_EQUATORIAL: // R tan(dlam), R tan(lat) / cos(dlam)
        xp = r * sd / cd;
        yp = r * (sl / cl) / cd;
        break;
    // At latitude 45 and 90 degrees east of the origin meridian this gives (R, 0). The origin
    // meridian itself runs downwards from the pole.
    case GDT_GNOMONIC_NORTH_POLAR: // R cot(lat) (sin(dlam), -cos(dlam))
        xp = r * (cl / sl) * sd;
        yp = -r * (cl / sl) * cd;
        break;
    // The sine of a southern latitude is negative, so the minus signs make east positive in x and
    // run the origin meridian upwards from the pole.
    case GDT_GNOMONIC_SOUTH_POLAR:
        xp = -r * (cl / sl) * sd;
        yp = -r * (cl / sl) * cd;
        break;
    default:
        xp = r * cl * sd / cos_c;
        yp = r * (b->cos_lat1 * sl - b->sin_lat1 * cl * cd) / cos_c;
        break;
    }
    return kestrum::geo::deliver(b->false_east + xp, b->false_north + yp, x, y);
}

int gdt_gnomonic_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const GnomonicBlock *>(block);
    const double xx = x - b->false_east, yy = y - b->false_north;
    const double rho = std::hypot(xx, yy);
    // At the centre the direction from the origin is undefined, so the stored origin is returned.
    // For a polar aspect this also settles the longitude, which could otherwise be anything.
    if (rho < kCentre)
        return kestrum::geo::deliver(b->origin_long, b->origin_lat, lon, lat);
    double lam, phi;
    switch (b->aspect) {
    case GDT_GNOMONIC_NORTH_POLAR: // rho = R cot(lat)
        // The tangent of the latitude is R / rho, so rho equal to R gives 45 degrees. The signs
        // given to atan2 mirror those of the forward formulas.
        phi = std::atan2(b->radius, rho);
        lam = b->origin_long + std::atan2(xx, -yy);
        break;
    case GDT_GNOMONIC_SOUTH_POLAR:
        // The southern aspect negates the latitude and takes yy unnegated, because its origin
        // meridian points upwards.
        phi = -std::atan2(b->radius, rho);
        lam = b->origin_long + std::atan2(xx, yy);
        break;
    // The equatorial aspect shares this branch with the oblique one, since the stored sine and
    // cosine of the origin latitude cover both.
    default: {
        // The direction (x, y, R) normalised: cos(c) and the east and north components times
        // sin(c).
        const double norm = std::hypot(rho, b->radius);
        double dlam;
        kestrum::geo::point_from_origin(b->radius / norm, xx / norm, yy / norm, b->sin_lat1,
                                        b->cos_lat1, &dlam, &phi);
        lam = b->origin_long + dlam;
        break;
    }
    }
    return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
}

int gdt_gnomonic_install(void) {
    GnomonicBlock &t = templ;
    // The template's size and field addresses are what registration receives, so each parameter
    // name must stay paired with its own field.
    gdt_proj_create("gnomonic", &t, sizeof(GnomonicBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("origin_lat", &t.origin_lat, "d");
    gdt_proj_ins_par("origin_long", &t.origin_long, "d");
    return kestrum::geo::finish_projection(t, gdt_gnomonic_init, gdt_gnomonic_forward,
                                           gdt_gnomonic_backward, GDT_PROJ_MODE_NONE);
}

} // extern "C"
