// Danish regional grids ("danish_uts"): UTM on the International 1924 ellipsoid converted to
// System 34 Jylland, System 34 Sjaelland or System 45 Bornholm by bivariate polynomials, with
// a check through the opposite polynomials.

#include "projections/danish_uts.h"
#include "projections/registration.h"
#include "projections/tranmerc.h"

#include "kestrum/geo/struct_desc.h"

#include <cmath>

namespace {

// The back-converted pair must land strictly closer than this on both coordinates. The limit is in
// UTM units for a forward conversion and in regional units for an inverse one.
constexpr double check_tolerance = 0.06;

// A grid's polynomials and its windows (exclusive bounds) for the forward inputs (UTM
// northing, easting) and the inverse inputs (both regional coordinates).
struct Grid {
    // Each table takes the northing first and the easting second. The two tables of a grid run in
    // opposite directions, which is what makes the round-trip check possible.
    const double *forward;
    const double *inverse;
    double north_min, north_max, east_min, east_max;
    // One range serves both regional coordinates, so northing and easting are tested against the
    // same bounds.
    double regional_min, regional_max;
    int32_t zone;
};

// The order is tied to grid_of, which picks entries by fixed index.
const Grid grids[3] = {
    {kUtmToS34j, kS34jToUtm, 5900000, 6500000, 300000, 900000, -100000, 500000, 32},
    {kUtmToS34s, kS34sToUtm, 5900000, 6400000, 400000, 1000000, -100000, 400000, 32},
    {kUtmToS45b, kS45bToUtm, 6000000, 6200000, 400000, 600000, -50000, 150000, 33},
};

// Accepts a number or a lower-case letter, so 2 and 's' select the same entry. Any other code, an
// upper-case letter included, gives a null pointer that callers must test.
const Grid *grid_of(int code) {
    switch (code) {
    case 1:
    case 'j':
        return &grids[0];
    case 2:
    case 's':
        return &grids[1];
    case 3:
    case 'b':
        return &grids[2];
    default:
        return nullptr;
    }
}

// Both bounds are excluded, and a NaN fails both comparisons, so it counts as outside.
bool inside(double v, double lo, double hi) {
    return v > lo && v < hi;
}

// Evaluates one table on (first, second).
void evaluate(const double *t, double first, double second, double *r1, double *r2) {
    // A table holds its degree, the coefficients of the first result, the origin of u, the
    // coefficients of the second result, then the origin of v. For degree 4 there are 15
    // coefficients per result, so c is 16, the origins sit at t[16] and t[32], and the table has
    // 33 entries.
    const int degree = static_cast<int>(t[0]);
    const int c = (degree + 1) * (degree + 2) / 2 + 1;
    const double u = first - t[c];
    const double v = second - t[2 * c];
    // First result: rows of increasing power of v, each a polynomial in u, in Horner form.
    const double *k = t + 1;
    // Room for degree + 1 rows, so a table's degree must not exceed 15. The 159-entry tables have
    // the size that degree 11 needs.
    double rows[16];
    for (int j = 0; j <= degree; ++j) {
        // Rows shorten as the power of v grows, keeping the total power within the degree. For
        // degree 4 they take 5, 4, 3, 2 and 1 coefficients.
        const int n = degree - j + 1;
        double row = 0;
        for (int i = n; i-- > 0;)
            row = row * u + k[i];
        rows[j] = row;
        k += n;
    }
    // A second Horner pass, from the highest power down, joins the rows into one value.
    double sum = 0;
    for (int j = degree + 1; j-- > 0;)
        sum = sum * v + rows[j];
    *r1 = sum;
    // Second result: rows of increasing power of u, each a polynomial in v.
    k = t + c + 1;
    // The roles of u and v are swapped here, so the coefficient order of the second half differs
    // from that of the first.
    for (int i = 0; i <= degree; ++i) {
        const int n = degree - i + 1;
        double row = 0;
        for (int j = n; j-- > 0;)
            row = row * v + k[j];
        rows[i] = row;
        k += n;
    }
    sum = 0;
    for (int i = degree + 1; i-- > 0;)
        sum = sum * u + rows[i];
    *r2 = sum;
}

DanishUtsBlock templ;

} // namespace

extern "C" {

int gdt_danish_uts_poly(double first, double second, double *first_out, double *second_out,
                        int grid, int direction, int) {
    const Grid *g = grid_of(grid);
    // Rejected before anything is written, so the outputs keep whatever they held.
    if (!g || direction == 0)
        return GDT_PROJ_GRID_FAILED;
    const bool forward = direction > 0;
    const bool in_window = forward ? inside(first, g->north_min, g->north_max) &&
                                         inside(second, g->east_min, g->east_max)
                                   : inside(first, g->regional_min, g->regional_max) &&
                                         inside(second, g->regional_min, g->regional_max);
    // The polynomials are fitted series with no meaning far from their region, so a point outside
    // the window is refused before evaluation.
    if (!in_window)
        return GDT_PROJ_NO_CONVERGENCE;
    double r1, r2, c1, c2;
    evaluate(forward ? g->forward : g->inverse, first, second, &r1, &r2);
    // The result goes back through the opposite table. An easting of 550000 that returns as
    // 550000.05 passes, while one that returns as 550000.07 yields GDT_PROJ_GRID_FAILED with the
    // outputs already written.
    evaluate(forward ? g->inverse : g->forward, r1, r2, &c1, &c2);
    *first_out = r1;
    *second_out = r2;
    const bool checked =
        std::fabs(c1 - first) < check_tolerance && std::fabs(c2 - second) < check_tolerance;
    return checked ? GDT_PROJ_OK : GDT_PROJ_GRID_FAILED;
}

int gdt_danish_uts_tm_setup(TranmercBlock *tm, const DanishUtsBlock *b) {
    const Grid *g = grid_of(b->sub_proj_type);
    if (!g)
        return GDT_PROJ_GRID_FAILED;
    *tm = TranmercBlock{};
    tm->zone = g->zone;
    tm->hemisphere = 'N';
    tm->grid_ws = 0;
    tm->false_east = 500000.0;
    tm->false_north = 0.0;
    tm->scale_factor = 0.9996;
    // Six degrees per zone less 183 degrees, in radians: zone 32 gives 9 degrees east and zone 33
    // gives 15.
    tm->centre_merid = tm->zone * 0.10471975511965977 - 3.193952531149623;
    tm->centre_lat = 0.0;
    tm->radius = 6378388.0;
    tm->eccentricity = 0.08199188997903;
    return gdt_tranmerc_init_common(tm);
}

// Nothing is derived here because the forward and backward operations each build their UTM record
// afresh from the grid code.
int gdt_danish_uts_init(void *, const char *) {
    return GDT_PROJ_OK;
}

int gdt_danish_uts_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const DanishUtsBlock *>(block);
    TranmercBlock tm;
    if (gdt_danish_uts_tm_setup(&tm, b) != GDT_PROJ_OK)
        return GDT_PROJ_GRID_FAILED;
    double east, north;
    int status = gdt_tranmerc_forward(&tm, lon, lat, &east, &north);
    if (status != GDT_PROJ_OK)
        return status;
    double regional_north, regional_east;
    // The polynomials want the northing first, the reverse of the order in which the transverse
    // Mercator delivers. An unknown grid was already refused by the setup, so GDT_PROJ_GRID_FAILED
    // here means a missed check, and the point is still delivered with that status.
    status =
        gdt_danish_uts_poly(north, east, &regional_north, &regional_east, b->sub_proj_type, 1, 0);
    if (status == GDT_PROJ_NO_CONVERGENCE)
        return status;
    // With xdirection 1 an easting of 250000 is reported as -250000. One that is already negative
    // is left alone.
    if (b->xdirection == 1 && regional_east > 0)
        regional_east = -regional_east;
    *x = regional_east;
    *y = regional_north;
    return status;
}

int gdt_danish_uts_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const DanishUtsBlock *>(block);
    TranmercBlock tm;
    if (gdt_danish_uts_tm_setup(&tm, b) != GDT_PROJ_OK)
        return GDT_PROJ_GRID_FAILED;
    // Undoes the sign change of the forward operation before the window test. Positive input is
    // accepted unchanged.
    if (b->xdirection == 1 && x < 0)
        x = -x;
    double north, east;
    const int check = gdt_danish_uts_poly(y, x, &north, &east, b->sub_proj_type, -1, 0);
    if (check == GDT_PROJ_NO_CONVERGENCE)
        return check;
    // A failed check still converts: the caller gets the point and the warning status.
    const int status = gdt_tranmerc_backward(&tm, east, north, lon, lat);
    // A failure of the transverse Mercator takes precedence over the warning from the check.
    return status != GDT_PROJ_OK ? status : check;
}

int gdt_danish_uts_install(void) {
    // The record holds just these two integers, and the ellipsoid and UTM constants come from
    // gdt_danish_uts_tm_setup.
    DanishUtsBlock &t = templ;
    gdt_proj_create("danish_uts", &t, sizeof(DanishUtsBlock));
    gdt_proj_ins_par("sub_proj_type", &t.sub_proj_type, "l");
    gdt_proj_ins_par("xdirection", &t.xdirection, "l");
    return kestrum::geo::finish_registration(gdt_danish_uts_init, gdt_danish_uts_forward,
                                             gdt_danish_uts_backward, GDT_PROJ_MODE_NONE);
}

} // extern "C"
