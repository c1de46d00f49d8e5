// Normal-aspect cylindrical projections: ellipsoidal Mercator with a scale factor ("mercator"),
// Miller cylindrical ("millercy") and plate carree ("placaree"). Formulae after Snyder, Map
// Projections: A Working Manual, chapters 7, 11 and 12, with the conformal-latitude series of
// chapter 3.

#include "projections/mercator.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"
#include "kestrum/geo/struct_desc.h"

#include <cmath>

namespace {

// One static record per projection. Each install function passes the addresses of fields in its
// own record for registration, while the init, forward and backward operations reach their record
// only through the block pointer they are given, so none of them touches these objects by name.
MercatorBlock mercator_templ;
MillerBlock miller_templ;
PlateCarreeBlock placaree_templ;

} // namespace

extern "C" {

// Prepares what the backward operation needs: the series coefficients depend on the eccentricity
// alone, so radius and eccentricity must be in the record before this runs. The forward operation
// uses no derived field.
int gdt_mercator_init(void *block, const char *) {
    auto *b = static_cast<MercatorBlock *>(block);
    b->long_cut = b->centre_merid - M_PI;
    gdt_snyder_init_3_5(b->eccentricity, b->conformal);
    return GDT_PROJ_OK;
}

int gdt_mercator_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const MercatorBlock *>(block);
    // The northing grows without limit towards either pole, so latitudes within 1e-10 radian of
    // one are refused. Just outside that band the tangent is about 2e10 and its logarithm about
    // 23.7, which bounds the northing to roughly 24 scaled radii.
    if (std::fabs(M_PI_2 - std::fabs(lat)) <= 1e-10)
        return GDT_PROJ_INFINITE;
    const double a = b->radius;
    const double e = b->eccentricity;
    const double es = e * std::sin(lat);
    // ln((1 + sin)/(1 - sin))/2 taken as ln tan(pi/4 + lat/2): within 1.5e-8 of a pole the sine
    // rounds to 1, while the tangent stays finite up to the pole tolerance.
    return kestrum::geo::deliver(b->false_east + (lon - b->centre_merid) * a * b->scale_factor,
                                 b->false_north +
                                     b->scale_factor * a *
                                         (std::log(std::tan(M_PI_4 + lat / 2.0)) +
                                          (e / 2.0) * std::log((1.0 - es) / (1.0 + es))),
                                 x, y);
}

int gdt_mercator_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const MercatorBlock *>(block);
    const double a = b->radius;
    // Undoes the forward logarithm: t is tan(pi/4 - chi/2), with chi the conformal latitude. At
    // the false northing t is 1 and chi is 0, the equator; far north t tends to 0 and chi to pi/2.
    // The series then turns chi into geodetic latitude without iteration.
    const double t = std::exp(-((y - b->false_north) / a) / b->scale_factor);
    const double chi = M_PI_2 - 2.0 * std::atan(t);
    return kestrum::geo::deliver_geographic((x - b->false_east) / a / b->scale_factor +
                                                b->centre_merid,
                                            chi + gdt_snyder_eqn_3_35(chi, b->conformal), lon, lat);
}

int gdt_millercy_init(void *block, const char *) {
    auto *b = static_cast<MillerBlock *>(block);
    b->long_cut = b->centre_merid - M_PI;
    return GDT_PROJ_OK;
}

int gdt_millercy_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const MillerBlock *>(block);
    double dlam = lon - b->centre_merid;
    // Takes the short way round the globe: with the centre at 170 degrees, longitude -170 gives
    // -340, which becomes 20. Only one turn is added or removed, so the difference must lie within
    // three half-turns of zero to end up in range.
    if (dlam > M_PI)
        dlam -= 2.0 * M_PI;
    else if (dlam < -M_PI)
        dlam += 2.0 * M_PI;
    // No pole check is needed: at 90 degrees the tangent's argument is 36 + 45 = 81 degrees, so
    // the northing stops at about 2.303 radii.
    return kestrum::geo::deliver(b->radius * dlam,
                                 b->radius * std::log(std::tan(0.4 * lat + M_PI_4)) / 0.8, x, y);
}

int gdt_millercy_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const MillerBlock *>(block);
    // atan(sinh(u)) is the closed inverse of ln tan(pi/4 + u/2), here with u as 0.8 times the
    // latitude, hence the final division by 0.8.
    return kestrum::geo::deliver_geographic(
        x / b->radius + b->centre_merid, std::atan(std::sinh(0.8 * y / b->radius)) / 0.8, lon, lat);
}

int gdt_placaree_init(void *block, const char *) {
    auto *b = static_cast<PlateCarreeBlock *>(block);
    b->long_cut = b->centre_merid - M_PI;
    // Length of one radian of longitude along the standard parallel; at 60 degrees it is half the
    // radius. The cosine of a rounded right angle is tiny but not zero, so the test below is
    // relative to the radius; its negated form also refuses a zero radius and values that are not
    // numbers.
    b->a_cos_lat1 = b->radius * std::cos(b->centre_lat);
    // A standard parallel at a pole leaves no east-west scale to invert.
    if (!(std::fabs(b->a_cos_lat1) > 1e-10 * std::fabs(b->radius)))
        return GDT_PROJ_NO_CONVERGENCE;
    return GDT_PROJ_OK;
}

int gdt_placaree_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const PlateCarreeBlock *>(block);
    return kestrum::geo::deliver(b->false_east + (lon - b->centre_merid) * b->a_cos_lat1,
                                 b->false_north + b->radius * lat, x, y);
}

// Divides by a_cos_lat1, so it relies on init having succeeded.
int gdt_placaree_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const PlateCarreeBlock *>(block);
    return kestrum::geo::deliver_geographic((x - b->false_east) / b->a_cos_lat1 + b->centre_merid,
                                            (y - b->false_north) / b->radius, lon, lat);
}

int gdt_mercator_install(void) {
    MercatorBlock &t = mercator_templ;
    gdt_proj_create("mercator", &t, sizeof(MercatorBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("scale_factor", &t.scale_factor, "d");
    gdt_proj_ins_par("centre_merid", &t.centre_merid, "d");
    // The forward operation is linear in longitude and does not wrap it, so a point a full turn
    // away gets its own easting, in keeping with this mode; Miller wraps and registers without it.
    return kestrum::geo::finish_projection(t, gdt_mercator_init, gdt_mercator_forward,
                                           gdt_mercator_backward, GDT_PROJ_MODE_ANY_LONGITUDE);
}

int gdt_millercy_install(void) {
    MillerBlock &t = miller_templ;
    gdt_proj_create("millercy", &t, sizeof(MillerBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("centre_merid", &t.centre_merid, "d");
    return kestrum::geo::finish_projection(t, gdt_millercy_init, gdt_millercy_forward,
                                           gdt_millercy_backward, GDT_PROJ_MODE_NONE);
}

int gdt_placaree_install(void) {
    PlateCarreeBlock &t = placaree_templ;
    gdt_proj_create("placaree", &t, sizeof(PlateCarreeBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("centre_merid", &t.centre_merid, "d");
    gdt_proj_ins_par("centre_lat", &t.centre_lat, "d");
    return kestrum::geo::finish_projection(t, gdt_placaree_init, gdt_placaree_forward,
                                           gdt_placaree_backward,
                                           GDT_PROJ_MODE_ANY_LONGITUDE | GDT_PROJ_MODE_FLAG_2);
}

} // extern "C"
