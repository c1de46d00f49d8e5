// Robinson ("robinson"): the published table of parallel lengths and distances from the
// equator at every 5 degrees, interpolated with Stirling's central-difference formula.

#include "projections/robinson.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"
#include "kestrum/geo/struct_desc.h"

#include <cmath>

namespace {

constexpr double x_scale = 0.8487;
constexpr double y_scale = 1.3523;
constexpr double index_offset = 1e-10;
constexpr double rad_to_deg = 180.0 / M_PI;

// Robinson's table (A. H. Robinson, 1974, as tabulated by J. P. Snyder and P. M. Voxland, An
// Album of Map Projections, USGS Professional Paper 1453): at latitude 5k degrees, X is the
// length of the parallel and Y its distance from the equator, relative to the equator's length
// and the pole's distance. Entry 0 is row -1, the mirror image of row 1 about the equator.
constexpr double table_x[20] = {0.9986, 1.0000, 0.9986, 0.9954, 0.9900, 0.9822, 0.9730,
                                0.9600, 0.9427, 0.9216, 0.8962, 0.8679, 0.8350, 0.7986,
                                0.7597, 0.7186, 0.6732, 0.6213, 0.5722, 0.5322};
constexpr double table_y[20] = {-0.0620, 0.0000, 0.0620, 0.1240, 0.1860, 0.2480, 0.3100,
                                0.3720,  0.4340, 0.4958, 0.5571, 0.6176, 0.6769, 0.7346,
                                0.7903,  0.8435, 0.8936, 0.9394, 0.9761, 1.0000};

double tx(int row) {
    return table_x[row + 1];
}
double ty(int row) {
    return table_y[row + 1];
}

// Stirling's interpolation between rows i-1, i and i+1 at the fraction u beyond row i.
double stirling(double (*table)(int), int i, double u) {
    const double before = table(i - 1), at = table(i), after = table(i + 1);
    return at + u * (after - before) / 2.0 + u * u * (after - 2.0 * at + before) / 2.0;
}

// The derivative of stirling() with respect to u.
double stirling_slope(double (*table)(int), int i, double u) {
    const double before = table(i - 1), at = table(i), after = table(i + 1);
    return (after - before) / 2.0 + u * (after - 2.0 * at + before);
}

// Row (truncated toward zero) and fraction of a latitude in degrees; row 19 beyond the table.
void row_of(double lat_deg, int *row, double *u) {
    const double c = std::fabs(lat_deg) / 5.0;
    if (!(c <= 19)) { // beyond the table (or no number): a row past its end
        *row = 19;
        *u = 0;
        return;
    }
    *row = static_cast<int>(c - index_offset);
    *u = c - *row;
}

RobinsonBlock templ;

} // namespace

extern "C" {

int gdt_robinson_init(void *block, const char *) {
    auto *b = static_cast<RobinsonBlock *>(block);
    b->long_cut = b->centre_merid - M_PI;
    return GDT_PROJ_OK;
}

int gdt_robinson_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const RobinsonBlock *>(block);
    // The table ends at the poles.
    if (!(std::fabs(lat) <= M_PI_2 + 1e-12))
        return GDT_PROJ_OUTSIDE;
    int row;
    double u;
    row_of(std::fmin(std::fabs(lat) * rad_to_deg, 90.0), &row, &u);
    const double dlam = gdt_normal_pi(lon - b->centre_merid);
    return kestrum::geo::deliver(
        b->false_east + b->radius * x_scale * stirling(tx, row, u) * dlam,
        b->false_north + std::copysign(std::fabs(y_scale * b->radius * stirling(ty, row, u)), lat),
        x, y);
}

int gdt_robinson_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const RobinsonBlock *>(block);
    const double a = b->radius;
    const double dy = y - b->false_north;
    const double d = dy / a / y_scale;
    if (!std::isfinite(d))
        return GDT_PROJ_NO_CONVERGENCE;
    const double e90 = std::fmax(-90.0, std::fmin(90.0, 90.0 * d));
    // First estimate: the row whose Y brackets |d|, and the fraction within it from the
    // inverse of Stirling's formula.
    int g = static_cast<int>(std::fabs(e90) / 5.0 - index_offset);
    if (g == 0)
        g = 1;
    double u;
    while (true) {
        const double s = ty(g + 1) - ty(g - 1);
        const double p = 2.0 * (std::fabs(d) - ty(g)) / s;
        const double q = (ty(g - 1) + ty(g + 1) - 2.0 * ty(g)) / s;
        u = p * (1.0 - q * p * (1.0 - 2.0 * p * q));
        --g;
        if (u >= 0 || g == 0)
            break;
        if (g >= 18)
            return GDT_PROJ_NO_CONVERGENCE;
    }
    if (g >= 18)
        return GDT_PROJ_NO_CONVERGENCE;
    double lat_deg = std::copysign(std::fabs(5.0 * (g + 1 + u)), d);
    // Correction: move the estimate until its northing matches.
    int row = 0, corrections = 0;
    double w = 1.0;
    while (std::fabs(w) >= 1e-7) {
        row_of(lat_deg, &row, &u);
        if (row - 1 < -1)
            return GDT_PROJ_NO_CONVERGENCE;
        if (row - 1 > 16)
            break;
        w = std::copysign(std::fabs(y_scale * a * stirling(ty, row, u)), d) - dy;
        ++corrections;
        // Newton's step with the slope of the interpolated northing (metres per degree); a
        // step of one degree per a/(180/pi) metres, the slope at the equator, would converge
        // only linearly towards the poles.
        const double slope = y_scale * a * stirling_slope(ty, row, u) / 5.0;
        lat_deg -= slope > 0 ? w / slope : (w / a) * rad_to_deg;
        if (corrections > 100)
            break;
    }
    if (row - 1 < -1 || row - 1 > 16 || corrections >= 100)
        return GDT_PROJ_NO_CONVERGENCE;
    const double lam = b->centre_merid + (x - b->false_east) / a / x_scale / stirling(tx, row, u);
    return kestrum::geo::deliver_geographic(lam, lat_deg / rad_to_deg, lon, lat);
}

int gdt_robinson_install(void) {
    RobinsonBlock &t = templ;
    gdt_proj_create("robinson", &t, sizeof(RobinsonBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("centre_merid", &t.centre_merid, "d");
    return kestrum::geo::finish_projection(t, gdt_robinson_init, gdt_robinson_forward,
                                           gdt_robinson_backward, GDT_PROJ_MODE_ANY_LONGITUDE);
}

} // extern "C"
