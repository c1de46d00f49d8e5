// Polynomial warps of a dataset header: the fit of its warp control, and conversions between
// output coordinates and input cells with the highest usable order.

#include "kestrum/rectify/polywarp.h"

#include "header_access.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "warp_fit.h"

#include <cstring>

using namespace kestrum::rectify;

extern "C" {

// Fits the polynomials of a header's warp control and uses them to convert between output
// coordinates and input cells. The forward conversion evaluates the set of the highest usable
// order directly; the reverse solves the same polynomials by iteration from a starting point. The
// polynomials take y with its sign reversed, so the conversions negate it on the way in or out,
// except that the reverse leaves it alone for a raw coordinate space. If no order is usable, both
// directions report that control points are required.
int KSMpoly_calc_coeffs(DatasetHeader *header) {
    WarpControl *w = nullptr;
    if (int rc = warp_of(header, &w))
        return rc;
    return fit_warp_polynomials(w);
}

// A missing header or warp control gives 0 and not an error.
int KSMpoly_fit_moves_x(DatasetHeader *header) {
    const WarpControl *w = header ? header->rasterinfo.warp_control : nullptr;
    return w && output_x_turns(w) ? 1 : 0;
}

// Rotation warps are refused before the order is looked at. *set and *count are written only on
// success, and no copy of the coefficients is made here.
int KSMpoly_coord_to_cell_set(DatasetHeader *header, const double **set, int *count) {
    WarpControl *w = nullptr;
    if (int rc = warp_of(header, &w))
        return rc;
    if (w->WarpType == Warp_Rotation)
        return kss_error::unsuitable_rectification_type();
    const int order = usable_order(w);
    if (order == 0)
        return kss_error::control_points_required();
    *set = coefficient_set(w, order);
    *count = coefficient_count(order);
    return 0;
}

int KSMpoly_cvt_coord_to_cell(DatasetHeader *header, const Dscoord *coordinate, double *cell_x,
                              double *cell_y) {
    const double *set = nullptr;
    int count = 0;
    if (int rc = KSMpoly_coord_to_cell_set(header, &set, &count))
        return rc;
    warp_xy(set, count, coordinate->x, -coordinate->y, cell_x, cell_y);
    return 0;
}

// A given start goes to the solver unchanged, so start_y must already have the sign used by the
// polynomials. If the iteration fails, its last estimate is still stored in *x and *y before the
// error is returned.
int KSMpoly_cvt_cell_to_coord_approx(DatasetHeader *header, uint8_t start_given, double start_x,
                                     double start_y, uint8_t non_ll, double cell_x, double cell_y,
                                     double *x, double *y) {
    WarpControl *w = nullptr;
    if (int rc = warp_of(header, &w))
        return rc;
    const int order = usable_order(w);
    if (order == 0)
        return kss_error::control_points_required();
    const bool raw = w->CoordinateSpace.coordinate_type == CoordSys_RAW;
    double sx = start_x, sy = start_y;
    if (!start_given) {
        // Without a given start, the first active control point serves. A ToY of 5000 enters as
        // -5000 unless the space is raw.
        for (int i = 0; i < w->NrControlPoints; ++i)
            if (w->ControlPoints[i].On) {
                sx = w->ControlPoints[i].ToX;
                sy = raw ? w->ControlPoints[i].ToY : -w->ControlPoints[i].ToY;
                break;
            }
    }
    const int count = coefficient_count(order);
    double set[20];
    std::memcpy(set, coefficient_set(w, order), sizeof(double) * count);
    // Taking the cell off both constant terms turns the conversion into finding a zero. The y
    // polynomial starts halfway through the set: order 1 has 6 coefficients with that constant at
    // set[3], order 3 has 20 with it at set[10]. The work is done on a local copy, so the stored
    // coefficients keep their values.
    set[0] -= cell_x;
    set[count / 2] -= cell_y;
    double fx = 0.0, fy = 0.0;
    if (invert_warp(set, count, sx, sy, &fx, &fy, 50, 1e-8) != 0) {
        *x = fx;
        *y = raw ? fy : -fy;
        return kss_error::cannot_solve_equation();
    }
    if (non_ll && w->CoordinateSpace.coordinate_type == CoordSys_LL) {
        CoordSpace en{};
        cp_coordspace_noalloc(&en, &w->CoordinateSpace);
        en.coordinate_type = CoordSys_EN;
        // This branch is reached only for a lat-long space, never a raw one, so the sign is
        // reversed without a test.
        const Dscoord point{fx, -fy, 0.0};
        Dscoord out{};
        const int rc = cvt_coord_to_coord(&w->CoordinateSpace, &point, &en, &out);
        // Released before rc is looked at, so both outcomes free the copied space.
        ef_coordspace_contents(&en);
        if (rc == 0) {
            *x = out.x;
            *y = out.y;
        }
        return rc;
    }
    *x = fx;
    *y = raw ? fy : -fy;
    return 0;
}

// Builds a raster header with unit cells in the warp's coordinate space; the caller owns it.
int setup_p_dummy_to_dshdr(DatasetHeader *header, DatasetHeader **dummy) {
    WarpControl *w = nullptr;
    if (int rc = warp_of(header, &w))
        return rc;
    DatasetHeader *d = nullptr;
    ea_dshdr(&d);
    d->DataType = DataType_Raster;
    d->rasterinfo.cellinfo.Xdimension = 1.0;
    d->rasterinfo.cellinfo.Ydimension = 1.0;
    ef_coordspace_contents(&d->coordspace);
    cp_coordspace_noalloc(&d->coordspace, &w->CoordinateSpace);
    // The copied units string is freed before it is replaced. The factor is worked out last
    // because it depends on the datum and projection just copied.
    safe_free(d->coordspace.units);
    d->coordspace.units = strsave("natural");
    d->coordspace.unit_factor =
        get_meter_factor_from_datum_proj(d->coordspace.datum, d->coordspace.projection, "natural");
    *dummy = d;
    return 0;
}

} // extern "C"
