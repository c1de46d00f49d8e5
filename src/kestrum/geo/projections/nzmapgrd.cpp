// New Zealand Map Grid ("nzmapgrd"): a latitude series to isometric latitude followed by a
// complex conformal polynomial, and the inverse by a complex series, two Newton steps and a
// numerical refinement.

#include "projections/nzmapgrd.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"
#include "kestrum/geo/struct_desc.h"

#include <cmath>

namespace {

// The coefficients of the published New Zealand Map Grid algorithm (W. I. Reilly, "A conformal
// mapping projection with minimum scale error", Survey Review 22 (1973); Land Information New
// Zealand, "Conversion between New Zealand Map Grid and geographic coordinates"). Latitude
// differences are in units of 100000 seconds of arc.
constexpr double coeff_a[10] = {0.6399175073, -0.1358797613, 0.063294409, -0.02526853, 0.0117879,
                                -0.0055161,   0.0026906,     -0.001333,   0.00067,     -0.00034};
constexpr gdt_complex coeff_b[6] = {{0.7557853228, 0.0, 0},        {0.249204646, 0.003371507, 0},
                                    {-0.001541739, 0.04105856, 0}, {-0.10162907, 0.01727609, 0},
                                    {-0.26623489, -0.36249218, 0}, {-0.6870983, -1.1651967, 0}};
constexpr gdt_complex coeff_c[6] = {{1.3231270439, 0.0, 0},         {-0.577245789, -0.007809598, 0},
                                    {0.508307513, -0.112208952, 0}, {-0.15094762, 0.18200602, 0},
                                    {1.01418179, 1.64497696, 0},    {1.9660549, 2.5127645, 0}};
constexpr double coeff_d[9] = {1.5627014243, 0.5185406398, -0.03333098, -0.1052906, -0.0368594,
                               0.007317,     0.01220,      0.00394,     -0.0013};
constexpr double arcsec = 4.84813681109536e-6;
constexpr double lat_unit = 1e-5; // 100000 seconds of arc

NzmapgrdBlock templ;

gdt_complex real(double v) {
    return {v, 0.0, 0};
}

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
    const double dphi = (lat - b->centre_lat) / arcsec * lat_unit;
    double dpsi = 0, power = 1;
    for (double an : coeff_a) {
        power *= dphi;
        dpsi += an * power;
    }
    const gdt_complex zeta{dpsi, lon - b->centre_merid, 0};
    gdt_complex z = gdt_complex_multiply(coeff_b[0], zeta);
    int overflow = z.overflow;
    for (int n = 2; n <= 6; ++n) {
        const gdt_complex term = gdt_complex_multiply(coeff_b[n - 1], gdt_complex_power(zeta, n));
        z = gdt_complex_add(z, term);
        overflow |= term.overflow | z.overflow;
    }
    const gdt_complex w = gdt_complex_add(gdt_complex_multiply(real(b->radius), z),
                                          gdt_complex{b->false_north, b->false_east, 0});
    if (overflow || w.overflow)
        return GDT_PROJ_OUTSIDE;
    return kestrum::geo::deliver(w.im, w.re, x, y);
}

int gdt_nzmapgrd_backward(void *block, double x, double y, double *lon, double *lat) {
    auto *b = static_cast<NzmapgrdBlock *>(block);
    const gdt_complex z =
        gdt_complex_divide(gdt_complex{y - b->false_north, x - b->false_east, 0}, real(b->radius));
    int overflow = z.overflow;
    // First estimate from the inverse series.
    gdt_complex zeta = real(0);
    gdt_complex power = real(1);
    for (const gdt_complex &cn : coeff_c) {
        power = gdt_complex_multiply(power, z);
        zeta = gdt_complex_add(zeta, gdt_complex_multiply(cn, power));
        overflow |= power.overflow | zeta.overflow;
    }
    // Two Newton steps on the forward series.
    for (int step = 0; step < 2; ++step) {
        gdt_complex num = z, den = real(0);
        gdt_complex p = real(1); // zeta^(n-1)
        for (int n = 1; n <= 6; ++n) {
            const gdt_complex bn = coeff_b[n - 1];
            den = gdt_complex_add(den, gdt_complex_multiply(real(n), gdt_complex_multiply(bn, p)));
            p = gdt_complex_multiply(p, zeta);
            if (n >= 2)
                num = gdt_complex_add(
                    num, gdt_complex_multiply(real(n - 1), gdt_complex_multiply(bn, p)));
            overflow |= den.overflow | num.overflow | p.overflow;
        }
        zeta = gdt_complex_divide(num, den);
        overflow |= zeta.overflow;
    }
    if (overflow)
        return GDT_PROJ_OUTSIDE;
    double dphi = 0, pw = 1;
    for (double dn : coeff_d) {
        pw *= zeta.re;
        dphi += dn * pw;
    }
    double phi = b->centre_lat + dphi / lat_unit * arcsec;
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
