// Eccentricity series, latitude iterations, guarded inverse functions and overflow-checked
// complex arithmetic for the base projections.

#include "kestrum/geo/projection_math.h"
#include "angles.h"
#include "series_terms.h"

#include <cfloat>
#include <cmath>

namespace {

using kestrum::geo::kHalfPi;
using kestrum::geo::kTwoPi;

// Angles up to this magnitude (pi and a little slack for rounding) are kept as they are.
constexpr double kNormalPiLimit = kestrum::geo::kPi + 1e-14;

// The overflow bound of the checks is the largest finite double: with an infinite HUGE_VAL no
// check could ever fire.
constexpr double kHuge = DBL_MAX;

// The difference of a series at x from the terms it had at an earlier point.
template <int Count>
double diff_terms(void (*terms_at)(double, const double *, double *), double x, const double *c,
                  const double *then) {
    // Count must equal the number of terms that terms_at writes, and then must hold as many: the
    // buffer has no spare room.
    double now[Count];
    terms_at(x, c, now);
    return kestrum::geo::term_differences(now, then, Count);
}

// Terms lead * ratio^i * c[i] of a series in powers of one function of the angle; each power is
// built up by repeated products from the lead.
void power_terms(double lead, double ratio, const double *c, double *terms, int count) {
    double power = lead;
    for (int i = 0; i < count; ++i) {
        terms[i] = power * c[i];
        power *= ratio;
    }
}

} // namespace

extern "C" {

// x is the sine of a latitude, not the angle. The result falls to 0 at x = 1 and grows to infinity
// at x = -1.
double gdt_snyder_eqn_9_13(double x, double e) {
    double ex = e * x;
    return std::sqrt(((1 - x) / (1 + x)) * std::pow((1 + ex) / (1 - ex), e));
}

// Conformal latitude from the sine of the geodetic one. Negating x inverts the ratio: with e = 0
// and x = 0.5 it is sqrt(3), whose arctangent is 60 degrees, so the result is 120 - 90 = 30
// degrees.
double gdt_snyder_eqn_3_1(double x, double e) {
    return 2 * std::atan(gdt_snyder_eqn_9_13(-x, e)) - kHalfPi;
}

double gdt_snyder_eqn_3_12(double sinphi, double sin2phi, double e, double e2) {
    // The logarithm term below is divided by 2e and would be 0/0 on a sphere. As e goes to 0 the
    // formula tends to sinphi + sinphi, the value returned here.
    if (std::fabs(e) <= 1e-8)
        return 2 * sinphi;
    double es = e * sinphi;
    return (1 - e2) * (sinphi / (1 - e2 * sin2phi) - (1 / (2 * e)) * std::log((1 - es) / (1 + es)));
}

// Inverts gdt_snyder_eqn_3_12 by iteration. On entry *latitude must hold a starting guess; it is
// overwritten only on success. Both e and cos(phi) are divisors, so a caller has to deal with
// spheres and poles first, as gdt_albersea_backward does.
int gdt_snyder_eqn_3_16(double *latitude, double q, double e, double e2) {
    double phi = *latitude;
    for (int step = 1; step < 100; ++step) {
        double s = std::sin(phi);
        double c = std::cos(phi);
        double w = 1 - e2 * s * s;
        double es = e * s;
        double next = phi + (w * w / (2 * c)) * (q / (1 - e2) - s / w +
                                                 (1 / (2 * e)) * std::log((1 - es) / (1 + es)));
        if (std::fabs(next - phi) <= 1e-12) {
            *latitude = next;
            return 0;
        }
        phi = next;
    }
    // No step came down to 1e-12 radians within 99 rounds; *latitude still holds the caller's
    // guess.
    return -2;
}

double gdt_snyder_eqn_3_24(double e) {
    double r = std::sqrt(1 - e * e);
    return (1 - r) / (1 + r);
}

// Rewrites a sin(2x) + b sin(4x) + c sin(6x) + d sin(8x) as sin(2x) times a cubic in k = cos(2x),
// so that one sine and one cosine suffice. For example sin(6x) = sin(2x)(4k^2 - 1) puts -c in
// coeffs[0] and 4c in coeffs[2].
void gdt_proj_factors_35(double a, double b, double c, double d, double *coeffs) {
    coeffs[0] = a - c;
    coeffs[1] = 2 * b - 4 * d;
    coeffs[2] = 4 * c;
    coeffs[3] = 8 * d;
}

double gdt_snyder_eqn_3_35(double x, const double *c) {
    double s = std::sin(2 * x);
    double k = std::cos(2 * x);
    return s * (c[0] + k * (c[1] + k * (c[2] + k * c[3])));
}

void gdt_snyder_eqn_3_35_terms(double x, const double *c, double *terms) {
    power_terms(std::sin(2 * x), std::cos(2 * x), c, terms, 4);
}

double gdt_snyder_eqn_3_35_diff(double x, const double *c, const double *then) {
    return diff_terms<4>(gdt_snyder_eqn_3_35_terms, x, c, then);
}

// Correction from conformal to geodetic latitude, cut off after e^8. The angle itself is not among
// the coefficients and has to be added to the series.
void gdt_snyder_init_3_5(double e, double *coeffs) {
    double e2 = e * e, e4 = e2 * e2, e6 = e4 * e2, e8 = e4 * e4;
    gdt_proj_factors_35(e2 / 2 + 5 * e4 / 24 + e6 / 12 + 13 * e8 / 360,
                        7 * e4 / 48 + 29 * e6 / 240 + 811 * e8 / 11520,
                        7 * e6 / 120 + 81 * e8 / 1120, 4279 * e8 / 161280, coeffs);
}

// Correction from authalic to geodetic latitude, cut off after e^6, where no sin(8x) term has
// appeared yet; hence the zero d.
void gdt_snyder_init_3_18(double e, double *coeffs) {
    double e2 = e * e, e4 = e2 * e2, e6 = e4 * e2;
    gdt_proj_factors_35(e2 / 3 + 31 * e4 / 180 + 517 * e6 / 5040, 23 * e4 / 360 + 251 * e6 / 3780,
                        761 * e6 / 45360, 0, coeffs);
}

double gdt_snyder_eqn_3_18(double x, const double *c) {
    return x + gdt_snyder_eqn_3_35(x, c);
}

void gdt_snyder_eqn_3_18_terms(double x, const double *c, double *terms) {
    gdt_snyder_eqn_3_35_terms(x, c, terms);
    // The angle itself is the fifth term, so terms needs room for five values although c supplies
    // four.
    terms[4] = x;
}

double gdt_snyder_eqn_3_18_diff(double x, const double *c, const double *then) {
    return diff_terms<5>(gdt_snyder_eqn_3_18_terms, x, c, then);
}

// Meridian distance in the unit of a. Here coeffs needs five entries, the last being the factor of
// the angle itself. With e = 0 it is the only one that is not zero, and the distance is a * phi.
void gdt_snyder_init_3_21(double e, double a, double *coeffs) {
    double e2 = e * e, e4 = e2 * e2, e6 = e4 * e2;
    gdt_proj_factors_35(-a * (3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024),
                        a * (15 * e4 / 256 + 45 * e6 / 1024), -a * 35 * e6 / 3072, 0, coeffs);
    coeffs[4] = a * (1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256);
}

double gdt_snyder_eqn_3_21(double phi, const double *c) {
    return gdt_snyder_eqn_3_35(phi, c) + phi * c[4];
}

void gdt_snyder_eqn_3_21_terms(double phi, const double *c, double *terms) {
    gdt_snyder_eqn_3_35_terms(phi, c, terms);
    terms[4] = phi * c[4];
}

double gdt_snyder_eqn_3_21_diff(double phi, const double *c, const double *then) {
    return diff_terms<5>(gdt_snyder_eqn_3_21_terms, phi, c, then);
}

// Correction from rectifying to geodetic latitude. Its argument is a meridian distance divided by
// coeffs[4] of gdt_snyder_init_3_21, as in gdt_azimuted_backward, which also adds the angle
// itself.
void gdt_snyder_init_3_26(double e, double *coeffs) {
    double e1 = gdt_snyder_eqn_3_24(e);
    double e1_2 = e1 * e1, e1_3 = e1_2 * e1, e1_4 = e1_2 * e1_2;
    gdt_proj_factors_35(3 * e1 / 2 - 27 * e1_3 / 32, 21 * e1_2 / 16 - 55 * e1_4 / 32,
                        151 * e1_3 / 96, 1097 * e1_4 / 512, coeffs);
}

// The same for odd multiples, sin(x) to sin(7x), with powers of sin^2(x): sin(3x) = 3s - 4s^3 puts
// 3b in coeffs[0] and -4b in coeffs[1].
void gdt_proj_factors_37(double a, double b, double c, double d, double *coeffs) {
    coeffs[0] = a + 3 * b + 5 * c + 7 * d;
    coeffs[1] = -4 * b - 20 * c - 56 * d;
    coeffs[2] = 16 * c + 112 * d;
    coeffs[3] = -64 * d;
}

double gdt_snyder_eqn_3_37(double x, const double *c) {
    double s = std::sin(x);
    double s2 = s * s;
    return s * (c[0] + s2 * (c[1] + s2 * (c[2] + s2 * c[3])));
}

void gdt_snyder_eqn_3_37_terms(double x, const double *c, double *terms) {
    double s = std::sin(x);
    power_terms(s, s * s, c, terms, 4);
}

double gdt_snyder_eqn_3_37_diff(double x, const double *c, const double *then) {
    return diff_terms<4>(gdt_snyder_eqn_3_37_terms, x, c, then);
}

// The same for a constant a and the cosines of 2x to 8x, as a polynomial in k = cos(2x): cos(4x) =
// 2k^2 - 1 puts -c in coeffs[0] and 2c in coeffs[2].
void gdt_proj_factors_39(double a, double b, double c, double d, double e, double *coeffs) {
    coeffs[0] = a - c + e;
    coeffs[1] = b - 3 * d;
    coeffs[2] = 2 * c - 8 * e;
    coeffs[3] = 4 * d;
    coeffs[4] = 8 * e;
}

double gdt_snyder_eqn_3_39(double x, const double *c) {
    double k = std::cos(2 * x);
    return c[0] + k * (c[1] + k * (c[2] + k * (c[3] + k * c[4])));
}

void gdt_snyder_eqn_3_39_terms(double x, const double *c, double *terms) {
    power_terms(1, std::cos(2 * x), c, terms, 5);
}

double gdt_snyder_eqn_3_39_diff(double x, const double *c, const double *then) {
    return diff_terms<5>(gdt_snyder_eqn_3_39_terms, x, c, then);
}

double gdt_normal_pi(double angle) {
    if (std::fabs(angle) <= kNormalPiLimit)
        return angle;
    // fmod keeps the sign of the angle, so a turn may have to be taken off or added: 270 degrees
    // becomes -90, and -270 becomes 90.
    double r = std::fmod(angle, kTwoPi);
    if (r > kestrum::geo::kPi)
        r -= kTwoPi;
    if (r < -kestrum::geo::kPi)
        r += kTwoPi;
    return r;
}

double gdt_asin(double x) {
    // Rounding can push a sine slightly past 1, where std::asin gives NaN; within 1e-10 of either
    // end the exact limit is returned instead.
    if (std::fabs(std::fabs(x) - 1) < 1e-10)
        return x >= 0 ? kHalfPi : -kHalfPi;
    return std::asin(x);
}

double gdt_acos(double x) {
    if (std::fabs(std::fabs(x) - 1) < 1e-10)
        return x >= 0 ? 0 : kestrum::geo::kPi;
    return std::acos(x);
}

double gdt_acosh(double x) {
    double ax = std::fabs(x);
    if (ax <= 1)
        return 0;
    double r = std::log(ax + std::sqrt(x * x - 1));
    return x < 0 ? -r : r;
}

double gdt_atanh(double x) {
    if (x * x >= 1)
        return x;
    return 0.5 * std::log((1 + x) / (1 - x));
}

int gdt_check_add(double a, double b) {
    // Only operands of the same sign can overflow. The bound is compared with a difference because
    // a + b itself might overflow.
    bool same_sign = (a > 0 && b > 0) || (a < 0 && b < 0);
    return same_sign && kHuge - std::fabs(a) < std::fabs(b) ? 1 : 0;
}

int gdt_check_subtract(double a, double b) {
    if (a > 0 && b < 0 && kHuge - a < std::fabs(b))
        return 1;
    if (a < 0 && b > 0 && kHuge - b < std::fabs(a))
        return 1;
    return 0;
}

int gdt_check_multiply(double a, double b) {
    // A factor of magnitude 1 or less cannot cause overflow, and testing that first keeps a zero b
    // out of the division. For 1e200 times 1e200, kHuge / 1e200 is about 1.8e108, below 1e200, so
    // the result is 1.
    return std::fabs(b) > 1 && kHuge / std::fabs(b) < std::fabs(a) ? 1 : 0;
}

int gdt_check_divide(double a, double b) {
    return std::fabs(a) / kHuge < std::fabs(b) && std::fabs(b) > 1e-7 ? 0 : 1;
}

gdt_complex gdt_complex_add(gdt_complex a, gdt_complex b) {
    // r starts out as the overflow result, so an early return needs no further work. If only the
    // imaginary part overflows, re already holds its sum: go by the overflow flag, not by the
    // values.
    gdt_complex r{kHuge, kHuge, 1};
    if (gdt_check_add(a.re, b.re))
        return r;
    r.re = a.re + b.re;
    if (gdt_check_add(a.im, b.im))
        return r;
    r.im = a.im + b.im;
    r.overflow = 0;
    return r;
}

gdt_complex gdt_complex_subtract(gdt_complex a, gdt_complex b) {
    gdt_complex r{kHuge, kHuge, 1};
    if (gdt_check_subtract(a.re, b.re))
        return r;
    r.re = a.re - b.re;
    if (gdt_check_subtract(a.im, b.im))
        return r;
    r.im = a.im - b.im;
    r.overflow = 0;
    return r;
}

gdt_complex gdt_complex_multiply(gdt_complex x, gdt_complex y) {
    gdt_complex r{kHuge, kHuge, 1};
    double a = x.re, b = x.im, c = y.re, d = y.im;
    if (gdt_check_multiply(a, c) || gdt_check_multiply(b, d) || gdt_check_multiply(a, d) ||
        gdt_check_multiply(b, c))
        return r;
    double ac = a * c, bd = b * d, ad = a * d, bc = b * c;
    if (gdt_check_subtract(ac, bd))
        return r;
    r.re = ac - bd;
    if (gdt_check_add(bc, ad))
        return r;
    r.im = bc + ad;
    r.overflow = 0;
    return r;
}

gdt_complex gdt_complex_divide(gdt_complex x, gdt_complex y) {
    gdt_complex r{kHuge, kHuge, 1};
    double a = x.re, b = x.im, c = y.re, d = y.im;
    if (gdt_check_multiply(c, c) || gdt_check_multiply(d, d) || gdt_check_multiply(a, c) ||
        gdt_check_multiply(b, d) || gdt_check_multiply(b, c) || gdt_check_multiply(a, d))
        return r;
    double cc = c * c, dd = d * d;
    if (gdt_check_add(cc, dd))
        return r;
    double n = cc + dd;
    double ac = a * c, bd = b * d;
    // n is the squared modulus of y, and gdt_check_divide refuses divisors up to 1e-7: y = 1e-4
    // gives n = 1e-8 and the overflow result, as y = 0 does.
    if (gdt_check_add(ac, bd) || gdt_check_divide(ac + bd, n))
        return r;
    r.re = (ac + bd) / n;
    double bc = b * c, ad = a * d;
    if (gdt_check_subtract(bc, ad) || gdt_check_divide(bc - ad, n))
        return r;
    r.im = (bc - ad) / n;
    r.overflow = 0;
    return r;
}

gdt_complex gdt_complex_power(gdt_complex z, double p) {
    gdt_complex r{kHuge, kHuge, 1};
    double a = z.re, b = z.im;
    if (gdt_check_multiply(a, a) || gdt_check_multiply(b, b))
        return r;
    double aa = a * a, bb = b * b;
    if (gdt_check_add(aa, bb))
        return r;
    double rp = std::pow(std::sqrt(aa + bb), p);
    // The angle lies between -pi and pi, so a fractional p gives the principal value. For z = i
    // and p = 2, theta is pi/2 and the result is -1.
    double theta = std::atan2(b, a);
    r.re = rp * std::cos(p * theta);
    r.im = rp * std::sin(p * theta);
    r.overflow = 0;
    return r;
}

} // extern "C"
