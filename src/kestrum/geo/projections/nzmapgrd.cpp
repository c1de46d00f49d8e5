// New Zealand Map Grid ("nzmapgrd"): a latitude series to isometric latitude followed by a
// complex conformal polynomial, and the inverse by a complex series, two Newton steps and a
// numerical refinement.

#include "projections/national_grid.h"
#include "projections/registration.h"

#include "kestrum/geo/struct_desc.h"

#include <array>
#include <cmath>

namespace {

// Complex numbers of the series. An operation that overflows leaves an infinity or a NaN,
// which the operations report as a point outside the grid.
struct Complex {
    double re, im;
};
Complex operator+(Complex a, Complex b) {
    return {a.re + b.re, a.im + b.im};
}
Complex operator*(Complex a, Complex b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
Complex operator*(double s, Complex a) {
    return {s * a.re, s * a.im};
}
Complex operator/(Complex a, Complex b) {
    const double r = 1 / (b.re * b.re + b.im * b.im);
    return {(a.re * b.re + a.im * b.im) * r, (a.im * b.re - a.re * b.im) * r};
}

// The coefficients of the published New Zealand Map Grid algorithm (W. I. Reilly, "A conformal
// mapping projection with minimum scale error", Survey Review 22 (1973); Land Information New
// Zealand, "Conversion between New Zealand Map Grid and geographic coordinates"). Latitude
// differences are in units of 100000 seconds of arc.
constexpr double coeff_a[10] = {0.6399175073, -0.1358797613, 0.063294409, -0.02526853, 0.0117879,
                                -0.0055161,   0.0026906,     -0.001333,   0.00067,     -0.00034};
constexpr Complex coeff_b[6] = {{0.7557853228, 0.0},        {0.249204646, 0.003371507},
                                {-0.001541739, 0.04105856}, {-0.10162907, 0.01727609},
                                {-0.26623489, -0.36249218}, {-0.6870983, -1.1651967}};
// n B_n and (n - 1) B_n, the coefficients of the Newton steps on the series of B.
constexpr auto scaled_b(int less) {
    std::array<Complex, 6> out{};
    for (int n = 1; n <= 6; ++n)
        out[n - 1] = {(n - less) * coeff_b[n - 1].re, (n - less) * coeff_b[n - 1].im};
    return out;
}
constexpr std::array<Complex, 6> coeff_b_times = scaled_b(0), coeff_b_less = scaled_b(1);
constexpr Complex coeff_c[6] = {{1.3231270439, 0.0},         {-0.577245789, -0.007809598},
                                {0.508307513, -0.112208952}, {-0.15094762, 0.18200602},
                                {1.01418179, 1.64497696},    {1.9660549, 2.5127645}};
constexpr double coeff_d[9] = {1.5627014243, 0.5185406398, -0.03333098, -0.1052906, -0.0368594,
                               0.007317,     0.01220,      0.00394,     -0.0013};
constexpr double arcsec = 4.84813681109536e-6;
constexpr double lat_unit = 1e-5; // 100000 seconds of arc

// sum over n = 1..N of c[n-1] v^n, in Horner form.
template <class T, size_t N> T series(const T (&c)[N], T v) {
    T sum = c[N - 1];
    for (size_t n = N - 1; n-- > 0;)
        sum = sum * v + c[n];
    return sum * v;
}

// The real series of the latitude, sum over n = 1..N of c[n-1] v^n, in Estrin's form (terms
// paired with v, the pairs with v^2, those with v^4, ...): its products do not wait on each other
// one by one as in Horner's form.
template <size_t N> double real_series(const double (&c)[N], double v) {
    static_assert(N == 9 || N == 10);
    const double v2 = v * v, v4 = v2 * v2, v8 = v4 * v4;
    const double p01 = c[0] + c[1] * v, p23 = c[2] + c[3] * v, p45 = c[4] + c[5] * v;
    const double p67 = c[6] + c[7] * v;
    const double p8 = N == 10 ? c[8] + c[N - 1] * v : c[8];
    return ((p01 + p23 * v2) + (p45 + p67 * v2) * v4 + p8 * v8) * v;
}

NzmapgrdBlock templ;

} // namespace

extern "C" {

int gdt_nzmapgrd_init(void *block, const char *) {
    auto *b = static_cast<NzmapgrdBlock *>(block);
    b->long_cut = b->centre_merid - M_PI;
    b->tolerance = b->radius / 6378388000.0;
    return GDT_PROJ_OK;
}

int gdt_nzmapgrd_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const NzmapgrdBlock *>(block);
    const double dpsi = real_series(coeff_a, (lat - b->centre_lat) / arcsec * lat_unit);
    const Complex zeta{dpsi, lon - b->centre_merid};
    const Complex w = b->radius * series(coeff_b, zeta) + Complex{b->false_north, b->false_east};
    return kestrum::geo::deliver(w.im, w.re, x, y);
}

int gdt_nzmapgrd_backward(void *block, double x, double y, double *lon, double *lat) {
    auto *b = static_cast<NzmapgrdBlock *>(block);
    const Complex z{(y - b->false_north) / b->radius, (x - b->false_east) / b->radius};
    // First estimate from the inverse series, then two Newton steps on the forward series.
    Complex zeta = series(coeff_c, z);
    // zeta <- (z + sum(n = 2..6) (n - 1) B_n zeta^n) / (sum(n = 1..6) n B_n zeta^(n - 1)), both
    // sums in Horner form.
    for (int step = 0; step < 2; ++step) {
        Complex num = coeff_b_less[5], den = coeff_b_times[5];
        for (int n = 4; n >= 1; --n) {
            num = num * zeta + coeff_b_less[n];
            den = den * zeta + coeff_b_times[n];
        }
        num = z + num * (zeta * zeta);
        den = den * zeta + coeff_b[0];
        zeta = num / den;
    }
    if (!std::isfinite(zeta.re) || !std::isfinite(zeta.im))
        return GDT_PROJ_OUTSIDE;
    double phi = b->centre_lat + real_series(coeff_d, zeta.re) / lat_unit * arcsec;
    double lam = b->centre_merid + zeta.im;
    // The refinement's first look: where the estimate's forward is already within the tolerance
    // it stands as it is, and the refinement is not entered.
    double fx, fy;
    if (gdt_nzmapgrd_forward(b, lam, phi, &fx, &fy) != GDT_PROJ_OK ||
        std::fabs(x - fx) + std::fabs(y - fy) > b->tolerance) {
        const int status =
            gdt_refine_inverse(b, gdt_nzmapgrd_forward, x, y, &lam, &phi, b->tolerance);
        if (status != GDT_PROJ_OK)
            return status;
    }
    return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
}

int gdt_nzmapgrd_install(void) {
    NzmapgrdBlock &t = templ;
    gdt_proj_create("nzmapgrd", &t, sizeof(NzmapgrdBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("centre_merid", &t.centre_merid, "d");
    gdt_proj_ins_par("centre_lat", &t.centre_lat, "d");
    return kestrum::geo::finish_projection(t, gdt_nzmapgrd_init, gdt_nzmapgrd_forward,
                                           gdt_nzmapgrd_backward, GDT_PROJ_MODE_ANY_LONGITUDE);
}

} // extern "C"
