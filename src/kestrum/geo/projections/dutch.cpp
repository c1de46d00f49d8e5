// Netherlands grid ("dutch"): a double power series in the latitude and longitude differences
// from the grid's origin near Amersfoort that approximates the Netherlands stereographic grid;
// the inverse is the bounded Newton inverse from a second series.

#include "projections/dutch.h"
#include "projections/registration.h"

#include "kestrum/geo/struct_desc.h"

#include <cmath>

namespace {

constexpr double to_units = 20.626480624709636; // radians to 10000 seconds of arc
constexpr double arcsec = 4.84813681109536e-6;  // one second of arc in radians
constexpr double phi0 = 0.9102967269708094;     // 52.15616056 degrees
constexpr double lam0 = 0.0940320375389926;     // 5.38763889 degrees
constexpr double inverse_scale = 100000.0;

DutchBlock templ;

} // namespace

extern "C" {

int gdt_dutch_init(void *block, const char *) {
    auto *b = static_cast<DutchBlock *>(block);
    b->long_cut = lam0 - M_PI;
    return GDT_PROJ_OK;
}

int gdt_dutch_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const DutchBlock *>(block);
    const double dp = to_units * lat - to_units * phi0;
    const double dl = to_units * lon - to_units * lam0;
    const double dp2 = dp * dp, dl2 = dl * dl;
    return kestrum::geo::deliver(
        b->false_east + 190066.91 * dl - 11831.0 * dp * dl - 114.2 * dp2 * dl - 32.39 * dl2 * dl -
            2.33 * dp2 * dp * dl - 0.61 * dp * dl2 * dl,
        b->false_north + 309020.34 * dp + 3638.36 * dl2 + 72.92 * dp2 - 157.97 * dp * dl2 +
            59.77 * dp2 * dp + 0.09 * dl2 * dl2 - 6.45 * dp2 * dl2 + 0.07 * dp2 * dp2,
        x, y);
}

int gdt_dutch_backward(void *block, double x, double y, double *lon, double *lat) {
    auto *b = static_cast<DutchBlock *>(block);
    const double dx = (x - b->false_east) / inverse_scale;
    const double dy = (y - b->false_north) / inverse_scale;
    const double dx2 = dx * dx, dy2 = dy * dy;
    // First estimate, in seconds of arc.
    const double dphi = 3236.033 * dy - 32.592 * dx2 - 0.247 * dy2 - 0.85 * dx2 * dy -
                        0.065 * dy2 * dy + 0.005 * dx2 * dx2 - 0.017 * dx2 * dy2;
    const double dlam = 5261.305 * dx + 105.979 * dx * dy + 2.458 * dx * dy2 - 0.819 * dx2 * dx +
                        0.056 * dx * dy2 * dy - 0.056 * dx2 * dx * dy;
    double phi = phi0 + dphi * arcsec;
    double lam = lam0 + dlam * arcsec;
    if (std::isnan(phi) || std::isnan(lam))
        return GDT_PROJ_NO_CONVERGENCE;
    const int status = gdt_newton_inverse(b, gdt_dutch_forward, x, y, &lam, &phi, 0.0001);
    if (status != GDT_PROJ_OK)
        return status;
    return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
}

int gdt_dutch_install(void) {
    DutchBlock &t = templ;
    gdt_proj_create("dutch", &t, sizeof(DutchBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    return kestrum::geo::finish_projection(t, gdt_dutch_init, gdt_dutch_forward, gdt_dutch_backward,
                                           GDT_PROJ_MODE_NONE);
}

} // extern "C"
