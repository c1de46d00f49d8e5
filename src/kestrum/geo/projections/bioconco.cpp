// Bipolar oblique conic conformal projection of the Americas ("bioconco", sphere): two oblique
// conic conformal projections about fixed poles joined along the great circle between them,
// after Snyder, Map Projections: A Working Manual, chapter 17.

#include "projections/bioconco.h"
#include "angles.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"

#include <cmath>

namespace {

using kestrum::geo::degrees;

// The fixed geometry: pole B, the latitude of pole A and the distance between the poles.
constexpr double kLatB = degrees(-20);
constexpr double kLonB = degrees(-110);
constexpr double kLatA = degrees(45);
constexpr double kZab = degrees(104);
constexpr double kPoleTolerance = 1e-7;
constexpr double kEdge = 1e-10;
constexpr double kRadiusTolerance = 0.0001;
constexpr int kMaxPasses = 100;

BipolarBlock templ;

bool near_right_angle(double v) {
    return std::fabs(M_PI_2 - std::fabs(v)) <= kEdge;
}

// A point's latitude with its sine and cosine, worked out once for both poles.
struct Latitude {
    double lat, sin, cos;
};

// Distance and azimuth of a point from a pole at latitude (sin, cos) whose longitude difference
// to the point is dlon (as the caller orients it).
void from_pole(double sin_pole, double cos_pole, double dlon, const Latitude &p, double *z,
               double *az) {
    const double cos_dlon = std::cos(dlon);
    *z = gdt_acos(sin_pole * p.sin + cos_pole * p.cos * cos_dlon);
    if (std::fabs(M_PI_2 - p.lat) < kPoleTolerance)
        *az = 0;
    else if (std::fabs(p.lat + M_PI_2) < kPoleTolerance)
        *az = M_PI;
    else
        *az = std::atan2(std::sin(dlon), cos_pole * (p.sin / p.cos) - sin_pole * cos_dlon);
}

// The radius about a pole at distance z and the adjustment angle towards the other pole.
void radius_and_adjustment(const BipolarBlock &b, double z, double *rho, double *alpha) {
    const double half = std::tan(z / 2);
    const double half_n = half < 0 ? 0 : std::pow(half, b.n);
    if (std::fabs(z) < kPoleTolerance || near_right_angle(z / 2) || half < 0)
        *rho = 0;
    else
        *rho = b.f * half_n;
    // The adjustment ends where the half distance to the other pole leaves the tangent's
    // range, as in the backward operation; testing the whole distance instead would drop it for
    // points more than 90 degrees from the other pole and tear the map along the axis.
    const double rest = std::tan((kZab - z) / 2);
    if (near_right_angle(kZab - z) || near_right_angle(z / 2) || half < 0 || rest < 0)
        *alpha = 0;
    else
        *alpha = gdt_acos((half_n + std::pow(rest, b.n)) / b.t);
}

} // namespace

extern "C" {

int gdt_bioconco_init(void *block, const char *) {
    auto *b = static_cast<BipolarBlock *>(block);
    const double r = b->radius;
    b->long_cut = b->centre_merid + M_PI;
    b->sin_lat_a = std::sin(kLatA);
    b->cos_lat_a = std::cos(kLatA);
    b->sin_lat_b = std::sin(kLatB);
    b->cos_lat_b = std::cos(kLatB);
    b->lon_a = kLonB + gdt_acos((std::cos(kZab) - b->sin_lat_b * b->sin_lat_a) /
                                (b->cos_lat_a * b->cos_lat_b));
    b->n = (std::log(std::sin(degrees(31))) - std::log(std::sin(degrees(73)))) /
           (std::log(std::tan(degrees(15.5))) - std::log(std::tan(degrees(36.5))));
    b->f0 = r * std::sin(degrees(31)) / (b->n * std::pow(std::tan(degrees(15.5)), b->n));
    b->k0 = 2 / (1 + b->n * b->f0 * std::pow(std::tan(degrees(26)), b->n) /
                         (r * std::sin(degrees(52))));
    b->f = b->k0 * b->f0;
    const double dlon = b->lon_a - kLonB;
    b->az_ba =
        gdt_acos((b->cos_lat_b * b->sin_lat_a - b->sin_lat_b * b->cos_lat_a * std::cos(dlon)) /
                 std::sin(kZab));
    b->az_ab =
        gdt_acos((b->sin_lat_b * b->cos_lat_a - std::cos(dlon) * b->cos_lat_b * b->sin_lat_a) /
                 std::sin(kZab));
    b->t = std::pow(std::tan(degrees(15.5)), b->n) + std::pow(std::tan(degrees(36.5)), b->n);
    b->rho_c = b->f * b->t / 2;
    b->z_c = 2 * std::atan(std::pow(b->t / 2, 1 / b->n));
    b->lat0 = gdt_asin(b->sin_lat_b * std::cos(b->z_c) +
                       b->cos_lat_b * std::sin(b->z_c) * std::cos(b->az_ba));
    b->lon0c = kLonB + gdt_asin(std::sin(b->z_c) * std::sin(b->az_ba) / std::cos(b->lat0));
    b->az_c = gdt_asin(b->cos_lat_b * std::sin(b->az_ba) / std::cos(b->lat0));
    b->sin_az_c = std::sin(b->az_c);
    b->cos_az_c = std::cos(b->az_c);
    return GDT_PROJ_OK;
}

int gdt_bioconco_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const BipolarBlock *>(block);
    double z, az, rho, alpha, xp, yp;
    const Latitude p{lat, std::sin(lat), std::cos(lat)};
    from_pole(b->sin_lat_a, b->cos_lat_a, b->lon_a - lon, p, &z, &az);
    if (az > b->az_ab) {
        from_pole(b->sin_lat_b, b->cos_lat_b, lon - kLonB, p, &z, &az);
        radius_and_adjustment(*b, z, &rho, &alpha);
        const double beta = b->n * (b->az_ba - az);
        const double rhop = std::fabs(beta) < alpha ? rho / std::cos(beta + alpha) : rho;
        xp = rhop * std::sin(beta);
        yp = b->rho_c - rhop * std::cos(beta);
    } else {
        radius_and_adjustment(*b, z, &rho, &alpha);
        const double beta = b->n * (b->az_ab - az);
        const double rhop = std::fabs(beta) < alpha ? rho / std::cos(alpha - beta) : rho;
        xp = rhop * std::sin(beta);
        yp = rhop * std::cos(beta) - b->rho_c;
    }
    return kestrum::geo::deliver(b->false_east - xp * b->cos_az_c - yp * b->sin_az_c,
                                 b->false_north + xp * b->sin_az_c - yp * b->cos_az_c, x, y);
}

int gdt_bioconco_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const BipolarBlock *>(block);
    const double xx = x - b->false_east, yy = y - b->false_north;
    const double xp = -xx * b->cos_az_c + yy * b->sin_az_c;
    const double yp = -xx * b->sin_az_c - yy * b->cos_az_c;
    const bool pole_b = xp < 0;
    const double rhop = pole_b ? std::hypot(xp, b->rho_c - yp) : std::hypot(xp, b->rho_c + yp);
    const double azp = pole_b ? std::atan2(xp, b->rho_c - yp) : std::atan2(xp, b->rho_c + yp);
    double rho = rhop, z = 0;
    for (int pass = 1;; ++pass) {
        const double t = rho / b->f;
        if (!(t >= 0))
            return GDT_PROJ_NO_CONVERGENCE;
        z = 2 * std::atan(std::pow(t, 1 / b->n));
        const double half = std::tan(z / 2), rest = std::tan((kZab - z) / 2);
        if (near_right_angle(z / 2) || near_right_angle((kZab - z) / 2) || half < 0 || rest < 0)
            return GDT_PROJ_NO_CONVERGENCE;
        const double alpha = gdt_acos((std::pow(half, b->n) + std::pow(rest, b->n)) / b->t);
        const double next = pole_b ? rhop * std::cos(azp + alpha) : rhop * std::cos(alpha - azp);
        if (pass >= kMaxPasses)
            return GDT_PROJ_NO_CONVERGENCE;
        if (alpha <= std::fabs(azp) || std::fabs(next - rho) <= kRadiusTolerance)
            break;
        rho = next;
    }
    if (std::fabs(std::tan(z)) < kPoleTolerance)
        return GDT_PROJ_NO_CONVERGENCE;
    double lam, phi;
    if (pole_b) {
        const double d = b->az_ba - azp / b->n;
        phi = gdt_asin(std::cos(z) * b->sin_lat_b + std::sin(z) * std::cos(d) * b->cos_lat_b);
        lam = kLonB +
              std::atan2(std::sin(d), b->cos_lat_b / std::tan(z) - b->sin_lat_b * std::cos(d));
    } else {
        const double d = b->az_ab - azp / b->n;
        phi = gdt_asin(std::cos(z) * b->sin_lat_a + std::sin(z) * std::cos(d) * b->cos_lat_a);
        lam = b->lon_a -
              std::atan2(std::sin(d), b->cos_lat_a / std::tan(z) - b->sin_lat_a * std::cos(d));
    }
    return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
}

int gdt_bioconco_install(void) {
    BipolarBlock &t = templ;
    gdt_proj_create("bioconco", &t, sizeof(BipolarBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("centre_merid", &t.centre_merid, "d");
    return kestrum::geo::finish_projection(t, gdt_bioconco_init, gdt_bioconco_forward,
                                           gdt_bioconco_backward, GDT_PROJ_MODE_NONE);
}

} // extern "C"
