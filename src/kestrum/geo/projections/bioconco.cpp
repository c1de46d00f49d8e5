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

// A point on the sphere seen from one of the poles: with the pole at latitude (sin_p, cos_p) and
// the longitude difference dlon from the pole to the point, `east` and `north` are sin(z) times
// the sine and the cosine of the point's azimuth, `along` is cos(z), z the distance.
struct FromPole {
    double east, north, along;
};

FromPole from_pole(double sin_p, double cos_p, double sin_dlon, double cos_dlon, double sin_lat,
                   double cos_lat) {
    return {cos_lat * sin_dlon, cos_p * sin_lat - sin_p * cos_lat * cos_dlon,
            sin_p * sin_lat + cos_p * cos_lat * cos_dlon};
}

// The radius about a pole for a point seen from it, and the cosine of the adjustment angle
// towards the other pole (1 where there is no adjustment). The half-angle tangents come from
// sin(z) and cos(z) directly, in the form that keeps its digits on either side of a right angle.
void radius_and_adjustment(const BipolarBlock &b, const FromPole &p, double *rho,
                           double *cos_alpha) {
    const double sin_z = std::sqrt(p.east * p.east + p.north * p.north), cos_z = p.along;
    const double half = cos_z >= 0 ? sin_z / (1 + cos_z) : (1 - cos_z) / sin_z; // tan(z / 2)
    const double half_n = std::pow(half, b.n);
    // Within kPoleTolerance of the pole, or on its antipode, the radius is 0.
    const bool at_pole = cos_z > 0 && sin_z < kPoleTolerance;
    const bool antipode = cos_z < 0 && sin_z <= 2 * kEdge; // z / 2 a right angle
    *rho = at_pole || antipode ? 0 : b.f * half_n;
    // The distance left to the other pole, zab - z, by its sine and cosine. The adjustment
    // ends where the half distance to the other pole leaves the tangent's range, as in the
    // backward operation; testing the whole distance instead would drop it for points more than
    // 90 degrees from the other pole and tear the map along the axis.
    const double sin_rest = b.sin_zab * cos_z - b.cos_zab * sin_z;
    const double cos_rest = b.cos_zab * cos_z + b.sin_zab * sin_z;
    *cos_alpha = 1;
    if (std::fabs(cos_rest) <= kEdge || antipode || sin_rest < 0)
        return;
    const double c = (half_n + std::pow(sin_rest / (1 + cos_rest), b.n)) / b.t;
    // An arccosine within 1e-10 of 0 is 0, as gdt_acos has it.
    if (c < 1 - 1e-10)
        *cos_alpha = c;
}

// The radius towards the pole for a point at cone angle beta from the axis: the radius divided
// by cos(alpha +- beta) where |beta| is below the adjustment angle alpha (`toward` is +1 about
// pole B, -1 about pole A).
double adjusted_radius(double rho, double cos_alpha, double sin_beta, double cos_beta, double beta,
                       double toward) {
    // |beta| < alpha, alpha in [0, pi], is cos(beta) > cos(alpha) while |beta| < pi.
    if (!(std::fabs(beta) < M_PI && cos_beta > cos_alpha))
        return rho;
    const double sin_alpha = std::sqrt((1 - cos_alpha) * (1 + cos_alpha));
    return rho / (cos_alpha * cos_beta - toward * sin_alpha * sin_beta);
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
    b->cos_az_ab = std::cos(b->az_ab);
    b->sin_lon_a = std::sin(b->lon_a);
    b->cos_lon_a = std::cos(b->lon_a);
    b->sin_lon_b = std::sin(kLonB);
    b->cos_lon_b = std::cos(kLonB);
    b->sin_zab = std::sin(kZab);
    b->cos_zab = std::cos(kZab);
    b->tan_half_zab = std::tan(kZab / 2);
    b->cos_az_c = std::cos(b->az_c);
    return GDT_PROJ_OK;
}

int gdt_bioconco_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const BipolarBlock *>(block);
    const double sin_lat = std::sin(lat), cos_lat = std::cos(lat);
    const double sin_lon = std::sin(lon), cos_lon = std::cos(lon);
    // Pole A sees the point at longitude difference lon_a - lon.
    const FromPole a =
        from_pole(b->sin_lat_a, b->cos_lat_a, b->sin_lon_a * cos_lon - b->cos_lon_a * sin_lon,
                  b->cos_lon_a * cos_lon + b->sin_lon_a * sin_lon, sin_lat, cos_lat);
    // The azimuth from pole A chooses the pole: beyond az_ab the point belongs to pole B. Within
    // kPoleTolerance of a geographic pole the azimuth is 0 (north) or pi (south).
    bool pole_b;
    if (std::fabs(M_PI_2 - lat) < kPoleTolerance)
        pole_b = false;
    else if (std::fabs(lat + M_PI_2) < kPoleTolerance)
        pole_b = M_PI > b->az_ab;
    else // atan2(east, north) > az_ab, az_ab in [0, pi]
        pole_b = !std::signbit(a.east) &&
                 a.north < b->cos_az_ab * std::sqrt(a.east * a.east + a.north * a.north);
    double rho, cos_alpha, xp, yp;
    if (pole_b) {
        const FromPole p =
            from_pole(b->sin_lat_b, b->cos_lat_b, sin_lon * b->cos_lon_b - cos_lon * b->sin_lon_b,
                      cos_lon * b->cos_lon_b + sin_lon * b->sin_lon_b, sin_lat, cos_lat);
        const double az = std::fabs(M_PI_2 - lat) < kPoleTolerance   ? 0
                          : std::fabs(lat + M_PI_2) < kPoleTolerance ? M_PI
                                                                     : std::atan2(p.east, p.north);
        radius_and_adjustment(*b, p, &rho, &cos_alpha);
        const double beta = b->n * (b->az_ba - az);
        const double sb = std::sin(beta), cb = std::cos(beta);
        const double rhop = adjusted_radius(rho, cos_alpha, sb, cb, beta, 1);
        xp = rhop * sb;
        yp = b->rho_c - rhop * cb;
    } else {
        const double az =
            std::fabs(M_PI_2 - lat) < kPoleTolerance ? 0 : std::atan2(a.east, a.north);
        radius_and_adjustment(*b, a, &rho, &cos_alpha);
        const double beta = b->n * (b->az_ab - az);
        const double sb = std::sin(beta), cb = std::cos(beta);
        const double rhop = adjusted_radius(rho, cos_alpha, sb, cb, beta, -1);
        xp = rhop * sb;
        yp = rhop * cb - b->rho_c;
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
    const double cos_azp = std::cos(azp), sin_azp = std::sin(azp);
    // The iteration works on u = tan(z / 2), which the radius gives as (rho / f)^(1 / n), and
    // on the cosine of the adjustment angle alpha.
    double rho = rhop, u = 0;
    for (int pass = 1;; ++pass) {
        const double t = rho / b->f; // u^n
        if (!(t >= 0))
            return GDT_PROJ_NO_CONVERGENCE;
        u = std::pow(t, 1 / b->n);
        // z / 2 within kEdge of a right angle; tan((zab - z) / 2) below 0.
        const double rest = (b->tan_half_zab - u) / (1 + b->tan_half_zab * u);
        if (!(u < 1 / kEdge) || rest < 0)
            return GDT_PROJ_NO_CONVERGENCE;
        double cos_alpha = (t + std::pow(rest, b->n)) / b->t;
        if (cos_alpha > 1 + 1e-10) // no adjustment angle
            return GDT_PROJ_NO_CONVERGENCE;
        if (cos_alpha >= 1 - 1e-10) // an arccosine within 1e-10 of 0 is 0, as gdt_acos has it
            cos_alpha = 1;
        const double sin_alpha = std::sqrt((1 - cos_alpha) * (1 + cos_alpha));
        // rhop cos(azp + alpha) about pole B, rhop cos(alpha - azp) about pole A.
        const double next = pole_b ? rhop * (cos_azp * cos_alpha - sin_azp * sin_alpha)
                                   : rhop * (cos_azp * cos_alpha + sin_azp * sin_alpha);
        if (pass >= kMaxPasses)
            return GDT_PROJ_NO_CONVERGENCE;
        // alpha <= |azp|, both in [0, pi] unless |azp| is beyond.
        if (std::fabs(azp) >= M_PI || cos_alpha >= cos_azp ||
            std::fabs(next - rho) <= kRadiusTolerance)
            break;
        rho = next;
    }
    // cos(z), sin(z) and tan(z) from u = tan(z / 2).
    const double cos_z = (1 - u) * (1 + u) / (1 + u * u), sin_z = 2 * u / (1 + u * u);
    if (std::fabs(2 * u / ((1 - u) * (1 + u))) < kPoleTolerance)
        return GDT_PROJ_NO_CONVERGENCE;
    // The point at distance z and azimuth d from the pole; the longitude's arctangent is taken
    // with both its arguments times sin(z), which is positive.
    double lam, phi;
    if (pole_b) {
        const double d = b->az_ba - azp / b->n, sin_d = std::sin(d), cos_d = std::cos(d);
        phi = gdt_asin(cos_z * b->sin_lat_b + sin_z * cos_d * b->cos_lat_b);
        lam =
            kLonB + std::atan2(sin_d * sin_z, b->cos_lat_b * cos_z - b->sin_lat_b * sin_z * cos_d);
    } else {
        const double d = b->az_ab - azp / b->n, sin_d = std::sin(d), cos_d = std::cos(d);
        phi = gdt_asin(cos_z * b->sin_lat_a + sin_z * cos_d * b->cos_lat_a);
        lam = b->lon_a -
              std::atan2(sin_d * sin_z, b->cos_lat_a * cos_z - b->sin_lat_a * sin_z * cos_d);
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
