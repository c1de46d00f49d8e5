#pragma once
// Angle constants of the geodetic code, in radians.

namespace kestrum::geo {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = kPi / 2;
constexpr double kQuarterPi = kPi / 4;
constexpr double kTwoPi = 2 * kPi;
constexpr double kDegree = kPi / 180;

// An angle given in degrees, in radians.
constexpr double degrees(double d) {
    return d * kPi / 180;
}

static_assert(kDegree == 0.017453292519943295);

} // namespace kestrum::geo
