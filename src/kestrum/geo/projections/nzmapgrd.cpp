// New Zealand Map Grid ("nzmapgrd"): a latitude series to isometric latitude followed by a
// complex conformal polynomial, and the inverse by a complex series, two Newton steps and a
// numerical refinement.

#include "projections/nzmapgrd.h"
#include "projections/registration.h"

#include "kestrum/geo/struct_desc.h"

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
    const double d = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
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
    const double dpsi = series(coeff_a, (lat - b->centre_lat) / arcsec * lat_unit);
    const Complex zeta{dpsi, lon - b->centre_merid};
    const Complex w = b->radius * series(coeff_b, zeta) + Complex{b->false_north, b->false_east};
    return kestrum::geo::deliver(w.im, w.re, x, y);
}

int gdt_nzmapgrd_backward(void *block, double x, double y, double *lon, double *lat) {
    auto *b = static_cast<NzmapgrdBlock *>(block);
    const Complex z{(y - b->false_north) / b->radius, (x - b->false_east) / b->radius};
    // First estimate from the inverse series, then two Newton steps on the forward series.
    Complex zeta = series(coeff_c, z);
    for (int step = 0; step < 2; ++step) {
        Complex num = z, den{0, 0};
        Complex p{1, 0}; // zeta^(n-1)
        for (int n = 1; n <= 6; ++n) {
            den = den + double(n) * (coeff_b[n - 1] * p);
            p = p * zeta;
            if (n >= 2)
                num = num + double(n - 1) * (coeff_b[n - 1] * p);
        }
        zeta = num / den;
    }
    if (!std::isfinite(zeta.re) || !std::isfinite(zeta.im))
        return GDT_PROJ_OUTSIDE;
    double phi = b->centre_lat + series(coeff_d, zeta.re) / lat_unit * arcsec;
    double lam = b->centre_merid + zeta.im;
    const int status = gdt_refine_inverse(b, gdt_nzmapgrd_forward, x, y, &lam, &phi, b->tolerance);
    if (status != GDT_PROJ_OK)
        return status;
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
