// Direction helpers for light sources: conventions, unit vectors and interpolation.

#include "kestrum/geo/directions.h"
#include "angles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using kestrum::geo::kTwoPi;
constexpr double kDegrees = 180.0 / std::numbers::pi;

// Into [0, 2 pi], both ends kept as they fall. Whole turns of an angle of many go at once (an
// algorithm may give any number of degrees): adding 2 pi at a time would never move an angle
// whose last digit is worth more; an infinite angle gives no number.
double wrap(double c) {
    if (!(std::fabs(c) <= 8 * kTwoPi))
        c = std::fmod(c, kTwoPi);
    while (c < 0)
        c += kTwoPi;
    while (c > kTwoPi)
        c -= kTwoPi;
    return c;
}

} // namespace

extern "C" {

void geom_az_el_to_geog(double azimuth, double elevation, double *geog_azimuth,
                        double *geog_elevation) {
    *geog_azimuth = wrap(kTwoPi - (azimuth - std::numbers::pi / 2)) * kDegrees;
    *geog_elevation = elevation * kDegrees;
}

void geog_az_el_to_geom(double geog_azimuth, double geog_elevation, double *azimuth,
                        double *elevation) {
    *azimuth = wrap(kTwoPi - geog_azimuth / kDegrees + std::numbers::pi / 2);
    *elevation = geog_elevation / kDegrees;
}

Vector3d polar3d_to_vector3d(Polar3d d) {
    return {std::cos(d.azimuth) * std::cos(d.elevation),
            std::sin(d.azimuth) * std::cos(d.elevation), std::sin(d.elevation)};
}

Polar3d vector3d_to_polar3d(Vector3d v) {
    double azimuth = std::atan2(v.y, v.x);
    if (azimuth < 0)
        azimuth += kTwoPi;
    // A vector normalised in floating point may reach a z a rounding step beyond 1.
    return {azimuth, std::asin(std::clamp(v.z, -1.0, 1.0))};
}

Vector3d interpolate_vector3d(Vector3d a, Vector3d b, double wx, double wy, double wz) {
    Vector3d r{a.x + (b.x - a.x) * wx, a.y + (b.y - a.y) * wy, a.z + (b.z - a.z) * wz};
    double length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    // A zero-length chord point has no direction; a stays the answer rather than NaNs that
    // would spread through every shaded cell.
    if (!(length > 0))
        return a;
    return {r.x / length, r.y / length, r.z / length};
}

Polar3d interpolate_polar3d(Polar3d p0, Polar3d p1, double t) {
    return vector3d_to_polar3d(
        interpolate_vector3d(polar3d_to_vector3d(p0), polar3d_to_vector3d(p1), t, t, t));
}

double cot(double angle) {
    double t = std::tan(angle);
    if (t == 0 || std::isnan(t))
        return 9999999.0;
    return 1.0 / t;
}

} // extern "C"
