// Swiss national grid ("swiss"): double power series in the latitude and longitude differences
// from the grid's origin, in units of 10000 seconds of arc; the inverse is a second series
// refined numerically with the forward.

#include "projections/national_grid.h"
#include "projections/registration.h"

#include "kestrum/geo/struct_desc.h"

#include <cmath>

namespace {

// Evaluates fixed polynomials, so the radius does not scale the map and enters only the tolerance
// of the inverse. The forward turns angle differences into series units, sums the powers and
// scales the result to map units. The backward sums its own series for a first estimate, then
// hands that, the forward and the original coordinates to gdt_refine_inverse. The forward
// therefore decides what the inverse converges to, and the initialise operation must have set the
// tolerance beforehand.
constexpr double to_units = 20.626480624709636;   // radians to 10000 seconds of arc
constexpr double from_units = 0.0484813681109536; // and back
// One degree of latitude is 0.36 units, and the leading northing term gives 0.36 * 0.308770746 *
// 1000000, about 111157.
constexpr double out_scale = 1000000.0;
constexpr double in_scale = 1e-6;

// Coefficients of the powers 0, 1, ... of the latitude difference (forward) or of the scaled
// northing (inverse).
constexpr double east_1[] = {0.211428533991, -0.010939608605, -2.658213e-06,
                             -8.539078e-06,  -3.45e-09,       -7.992e-09};
constexpr double east_3[] = {-4.4232717e-05, 4.29174e-06, -3.09883e-07, 1.3924e-08};
constexpr double east_5[] = {1.9784e-08, -4.277e-09};
constexpr double north_0[] = {0,         0.308770746371, 7.5028131e-05, 0.000120435227,
                              9.488e-09, 7.0332e-08,     -1e-11};
constexpr double north_2[] = {0.003745408911, -0.000193792705, 4.340858e-06, -3.76174e-07,
                              4.053e-09};
constexpr double north_4[] = {-7.34684e-07, 1.44466e-07, -1.1842e-08};
// The leading terms of the two directions are reciprocals: 1 / 0.211428533991 is 4.72973.
constexpr double lon_1[] = {4.72973056722, 0.7925714783, 0.1328129667,
                            0.025502202,   0.004817474,  0.00090243};
constexpr double lon_3[] = {-0.0442709889, -0.025502202, -0.009634947, -0.00300808};
constexpr double lon_5[] = {0.000963495, 0.00090243};
constexpr double lat_0[] = {0,          3.23864877666, -0.0025486822, -0.0132457771,
                            4.8747e-05, 8.1305e-05,    -6.9e-07};
constexpr double lat_2[] = {-0.2713537919, -0.0450442705, -0.007553194, -0.001463049, -0.00027606};
constexpr double lat_4[] = {0.002442786, 0.001320703, 0.00047476};

// Horner's scheme from the highest power down, the length taken from the array: {2, 3} at v = 10
// gives 3, then 3 * 10 + 2 = 32.
template <size_t N> double poly(const double (&c)[N], double v) {
    double sum = 0;
    for (size_t i = N; i-- > 0;)
        sum = sum * v + c[i];
    return sum;
}

SwissBlock templ;

} // namespace

extern "C" {

int gdt_swiss_init(void *block, const char *) {
    auto *b = static_cast<SwissBlock *>(block);
    b->long_cut = b->centre_merid - M_PI;
    // Proportional to the radius: 6378388 gives 0.001.
    b->tolerance = b->radius / 6378388000.0;
    return GDT_PROJ_OK;
}

int gdt_swiss_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const SwissBlock *>(block);
    // Written as negated comparisons so that a NaN is turned away too. The limits stop only wild
    // input and do not mark the extent of the grid.
    if (!(std::fabs(lat) <= M_PI) || !(std::fabs(lon) <= 20 * M_PI))
        return GDT_PROJ_OUTSIDE;
    const double l = to_units * (lon - b->centre_merid);
    const double p = to_units * (lat - b->centre_lat);
    const double l2 = l * l;
    // The sixth power of l has a single constant coefficient, written in place. At the origin l
    // and p are 0 and north_0 starts with 0, so the result is exactly the false origin.
    return kestrum::geo::deliver(
        b->false_east +
            out_scale * l * (poly(east_1, p) + l2 * (poly(east_3, p) + l2 * poly(east_5, p))),
        b->false_north +
            out_scale * (poly(north_0, p) +
                         l2 * (poly(north_2, p) + l2 * (poly(north_4, p) + l2 * 4.88e-10))),
        x, y);
}

int gdt_swiss_backward(void *block, double x, double y, double *lon, double *lat) {
    auto *b = static_cast<SwissBlock *>(block);
    const double e = (x - b->false_east) * in_scale;
    const double n = (y - b->false_north) * in_scale;
    const double e2 = e * e;
    double lam = b->centre_merid +
                 from_units * e * (poly(lon_1, n) + e2 * (poly(lon_3, n) + e2 * poly(lon_5, n)));
    double phi = b->centre_lat +
                 from_units * (poly(lat_0, n) +
                               e2 * (poly(lat_2, n) + e2 * (poly(lat_4, n) - 4.249e-05 * e2)));
    // Takes x and y with the false origin still in them, since the forward's results include it.
    // It works on the local lam and phi, so a failure leaves the caller's lon and lat unwritten.
    const int status = gdt_refine_inverse(b, gdt_swiss_forward, x, y, &lam, &phi, b->tolerance);
    if (status != GDT_PROJ_OK)
        return status;
    return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
}

int gdt_swiss_install(void) {
    SwissBlock &t = templ;
    gdt_proj_create("swiss", &t, sizeof(SwissBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("centre_merid", &t.centre_merid, "d");
    gdt_proj_ins_par("centre_lat", &t.centre_lat, "d");
    return kestrum::geo::finish_projection(t, gdt_swiss_init, gdt_swiss_forward, gdt_swiss_backward,
                                           GDT_PROJ_MODE_ANY_LONGITUDE | GDT_PROJ_MODE_FLAG_2);
}

} // extern "C"
