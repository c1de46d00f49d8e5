// Default output cell size and dataset size of a rectification, and the approximate output
// coordinate of one input cell.

#include "kestrum/rectify/warp_extents.h"

#include "header_access.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/rectify/ortho.h"
#include "kestrum/rectify/polywarp.h"
#include "kestrum/util/numbers.h"
#include "ortho_internal.h"
#include "warp_fit.h"

#include <cmath>
#include <cstring>

using namespace kestrum::rectify;

namespace {

constexpr double kPi = 3.141592653589793;

// Ignores case, and a missing space or projection name counts as not geodetic.
bool geodetic(const CoordSpace *s) {
    return s && s->projection && KSS_strcasecmp(s->projection, "GEODETIC") == 0;
}
// The projection named "GEODETIC" in exactly that case.
bool geodetic_exact(const CoordSpace *s) {
    return s && s->projection && std::strcmp(s->projection, "GEODETIC") == 0;
}

// Callers skip the scaling when the factor is 0 or 1.
double meter_factor(const CoordSpace *s) {
    return get_meter_factor_from_datum_proj(s->datum, s->projection, s->units);
}

// The enabled control points of smallest and largest cell x and cell y (the first wins a tie).
struct Extremes {
    // These point into the control point array and are valid only while it stays in place. All
    // four are set as soon as one point is enabled, and one point may fill several of them.
    const ControlPoint *min_x = nullptr, *max_x = nullptr, *min_y = nullptr, *max_y = nullptr;
    int enabled = 0;
    explicit Extremes(const WarpControl *w) {
        for (int i = 0; w->ControlPoints && i < w->NrControlPoints; ++i) {
            const ControlPoint &p = w->ControlPoints[i];
            if (!p.On)
                continue;
            ++enabled;
            if (!min_x || p.CellX < min_x->CellX)
                min_x = &p;
            if (!max_x || p.CellX > max_x->CellX)
                max_x = &p;
            if (!min_y || p.CellY < min_y->CellY)
                min_y = &p;
            if (!max_y || p.CellY > max_y->CellY)
                max_y = &p;
        }
    }
};

Dscoord out_of(const ControlPoint *p) {
    return Dscoord{p->ToX, p->ToY, p->ToZ};
}

int no_default() {
    return kss_error::internal_error("Unable to calculate a default to cell size\n");
}

} // namespace

extern "C" {

// Divides ground distances between the extreme control points by the number of input cells they
// span. The x and y results are averaged into a square cell: 3000 over 1000 cells and 2500 over
// 500 give 3 and 5, so both sizes become 4.
int KSMpoly_get_to_cell_size(DatasetHeader *h, double *csx, double *csy) {
    WarpControl *w = nullptr;
    if (int rc = warp_of(h, &w))
        return rc;
    if (w->WarpType != Warp_Polynomial && w->WarpType != Warp_Triangulated &&
        w->WarpType != Warp_Ortho && w->WarpType != Warp_OrthoAdvanced)
        return kss_error::unsuitable_rectification_type();
    const Extremes e(w);
    // Fewer than three enabled points are refused before the extremes are dereferenced, which
    // would be null with none enabled.
    if (e.enabled < 3)
        return kss_error::control_points_required();
    if (int rc = KSMpoly_calc_coeffs(h))
        return rc;
    // The fitting space of a RAW warp does not negate y: its points are passed negated, as the
    // conversion negates every y it is given.
    const double sign = w->CoordinateSpace.coordinate_type == CoordSys_RAW ? -1.0 : 1.0;
    // Three corners of the box in output coordinates: p1 to p2 is a step along x alone and p1 to
    // p3 a step along y alone.
    const Dscoord p1{e.min_x->ToX, sign * e.max_y->ToY, 0},
        p2{e.max_x->ToX, sign * e.max_y->ToY, 0}, p3{e.min_x->ToX, sign * e.min_y->ToY, 0};
    double c1x, c1y, c2x, c2y, c3x, c3y;
    if (int rc = KSMpoly_cvt_coord_to_cell(h, &p1, &c1x, &c1y))
        return rc;
    if (int rc = KSMpoly_cvt_coord_to_cell(h, &p2, &c2x, &c2y))
        return rc;
    if (int rc = KSMpoly_cvt_coord_to_cell(h, &p3, &c3x, &c3y))
        return rc;
    double gx, gy, unused;
    Dscoord a = out_of(e.min_x), b = out_of(e.max_x);
    delta_coords_meters(&w->CoordinateSpace, &a, &b, &gx, &unused);
    a = out_of(e.min_y);
    b = out_of(e.max_y);
    delta_coords_meters(&w->CoordinateSpace, &a, &b, &unused, &gy);
    // The cells crossed by a ground step along x (and along y) are counted along the step
    // itself, not along the cell axis: in an image turned against the map, a step along the
    // map's x crosses cells in both directions.
    const double across = std::hypot(c2x - c1x, c2y - c1y), down = std::hypot(c1x - c3x, c1y - c3y);
    // Written as negated comparisons so that a result that is not a number is refused along with
    // zero and negative ones.
    if (!(gx > 0) || !(gy > 0) || !(across > 0) || !(down > 0))
        return no_default();
    const double x = gx / across, y = gy / down;
    *csx = *csy = (x + y) / 2;
    return 0;
}

// An ortho warp measures between control points, as the polynomial case does, while an advanced
// one needs no control points and measures across the whole image. Both average x and y into a
// square cell.
int KSMortho_get_to_cell_size(DatasetHeader *h, double *csx, double *csy) {
    WarpControl *w = nullptr;
    if (int rc = warp_of(h, &w))
        return rc;
    double gx = 0, gy = 0, sx = 0, sy = 0;
    if (w->WarpType == Warp_Ortho) {
        const Extremes e(w);
        if (e.enabled < 3)
            return kss_error::control_points_required();
        double unused;
        Dscoord a = out_of(e.min_x), b = out_of(e.max_x);
        delta_coords_meters(&w->CoordinateSpace, &a, &b, &gx, &unused);
        a = out_of(e.min_y);
        b = out_of(e.max_y);
        delta_coords_meters(&w->CoordinateSpace, &a, &b, &unused, &gy);
        // Whole cells only: a spread of less than one cell becomes 0 and is refused below instead
        // of being used as a divisor.
        sx = std::trunc(e.max_x->CellX - e.min_x->CellX);
        sy = std::trunc(e.max_y->CellY - e.min_y->CellY);
    } else if (w->WarpType == Warp_OrthoAdvanced) {
        const double W = h->rasterinfo.NrOfCellsPerLine, H = h->rasterinfo.NrOfLines;
        double distance;
        sx = W;
        sy = H;
        if (KSMortho_cvt_cell_to_delta_and_distance_coords(h, 0, 0, W, H, 1, 1, &gx, &gy,
                                                           &distance) != 0 ||
            gx == 0 || gy == 0) {
            // Fallback when the ground distances cannot be had: the extent in image coordinates
            // divided by the scale. An extent of 0.2 with SCALE 0.0001 gives 2000.
            const double scale = w->given_orientation.SCALE;
            if (KSMortho_delta_image_coords_meters(h, 0, 0, W, H, &gx, &gy) != 0 || scale == 0)
                return kss_error::internal_error(
                    "Unable to calculate a default to cell size, Insufficient DEM coverage or an "
                    "error in the Exterior Orientation values\n");
            gx /= scale;
            gy /= scale;
        }
    } else {
        return kss_error::unsuitable_rectification_type();
    }
    if (!(gx > 0) || !(gy > 0) || sx == 0 || sy == 0)
        return no_default();
    *csx = *csy = (std::fabs(gx / sx) + std::fabs(gy / sy)) / 2;
    return 0;
}

// Converts two opposite corners of the image to the target space and spreads the differences over
// the cells and lines. Unlike the estimates above, x and y stay separate. The outputs are
// untouched on failure.
int KSMmap_convert_to_cell_size(DatasetHeader *h, const CoordSpace *target, double *csx,
                                double *csy) {
    if (h == nullptr)
        return kss_error::null_dataset_header();
    const double W = h->rasterinfo.NrOfCellsPerLine, H = h->rasterinfo.NrOfLines;
    Dscoord a{}, b{};
    if (int rc = cvt_cell_to_any_coord(h, 0, 0, target, &a))
        return rc;
    if (int rc = cvt_cell_to_any_coord(h, W, H, target, &b))
        return rc;
    double dx, dy;
    if (int rc = delta_coords_meters(target, &a, &b, &dx, &dy))
        return rc;
    if (!(dx > 0) || !(dy > 0) || W == 0 || H == 0)
        return kss_error::internal_error("Unable to convert cell size\n");
    // Turns degrees into radians: a difference of 90 over 1000 cells gives about 0.00157 per cell.
    if (geodetic(target)) {
        dx *= kPi / 180;
        dy *= kPi / 180;
    }
    *csx = dx / W;
    *csy = dy / H;
    return 0;
}

// Starts from the cell size in the header and converts it to the reference space; an estimate
// replaces it where the header has no usable size. The outputs are written only on success.
int KSMrect_get_to_cell_size(DatasetHeader *h, double *csx, double *csy) {
    WarpControl *w = nullptr;
    if (int rc = warp_of(h, &w))
        return rc;
    const double header_x = h->rasterinfo.cellinfo.Xdimension;
    const double header_y = h->rasterinfo.cellinfo.Ydimension;
    double x = header_x, y = header_y;
    const CoordSpace *ref = reference_space(h);
    const bool own_geodetic = geodetic(&h->coordspace), ref_geodetic = geodetic(ref);
    // Between a linear and a geodetic space, one linear unit is taken as 1/100000 degree, held in
    // radians: 30 becomes about 0.000005236, and the opposite factor leads back to 30.
    double f = 1.0;
    if (own_geodetic && ref_geodetic)
        f = kPi / 180;
    else if (ref_geodetic)
        f = kPi / 180 / 100000;
    else if (own_geodetic)
        f = 180 / kPi * 100000;
    x *= f;
    y *= f;
    const double m = meter_factor(ref);
    int rc = 0;
    switch (w->WarpType) {
    case Warp_Polynomial:
    case Warp_Triangulated:
    case Warp_Ortho:
    case Warp_OrthoAdvanced:
        if (m != 0 && m != 1.0) {
            x *= m;
            y *= m;
        }
        // A header size of exactly 1 by 1 is taken as not set. The test uses the header values
        // because x and y may have been scaled by now. The estimate overwrites both, so the
        // factors applied above do not affect it.
        if (header_x == 1.0 && header_y == 1.0) {
            const bool poly = w->WarpType == Warp_Polynomial || w->WarpType == Warp_Triangulated;
            rc = poly ? KSMpoly_get_to_cell_size(h, &x, &y) : KSMortho_get_to_cell_size(h, &x, &y);
            if (rc == 0 && geodetic_exact(ref)) {
                x *= kPi / 180;
                y *= kPi / 180;
            }
        }
        break;
    case Warp_Map: {
        if (w->map_to_map_info == nullptr)
            return kss_error::map_to_map_information_missing();
        const CoordSpace *map = &w->map_to_map_info->CoordinateSpace;
        // A change between geodetic and other coordinates is measured on the image corners, which
        // replaces the fixed factor. Otherwise the header size stands.
        if (geodetic(map) != own_geodetic)
            return KSMmap_convert_to_cell_size(h, map, csx, csy);
        break;
    }
    default:
        break;
    }
    if (rc == 0) {
        *csx = x;
        *csy = y;
    }
    return rc;
}

// Divides the extent between the two corners by the cell size and rounds to the nearest whole
// number. The byte count is computed in double from the first factor on, so it can exceed the int
// range: 3 bands of 2-byte cells at 50000 by 50000 make 15000000000.
int KSMrect_get_to_dataset_size(DatasetHeader *h, double tlx, double tly, double brx, double bry,
                                double csx, double csy, int *cells, int *lines, int *bands,
                                double *bytes) {
    WarpControl *w = nullptr;
    if (int rc = warp_of(h, &w))
        return rc;
    if (!(csx > 0) || !(csy > 0))
        return kss_error::zero_cell_size();
    const CoordSpace *ref = reference_space(h);
    double dx, dy;
    // RAW y grows downwards, so the sign of dy differs from the map case. The signs matter for a
    // rotation, which combines dx and dy; elsewhere the absolute values are used.
    if (ref->coordinate_type == CoordSys_RAW) {
        dx = brx - tlx;
        dy = bry - tly;
    } else if (!geodetic_exact(ref)) {
        dx = brx - tlx;
        dy = tly - bry;
    } else {
        // The corners come as easting and northing but are measured here as longitude and
        // latitude. Two copies of the space differ in coordinate type alone, and both are released
        // before the error check so that a failed conversion frees them too.
        CoordSpace en{}, ll{};
        cp_coordspace_noalloc(&en, ref);
        cp_coordspace_noalloc(&ll, ref);
        en.coordinate_type = CoordSys_EN;
        ll.coordinate_type = CoordSys_LL;
        const Dscoord a{tlx, tly, 0}, b{brx, bry, 0};
        Dscoord p{}, q{};
        int rc = cvt_any_coord_to_coord(&en, &a, &ll, &p);
        if (rc == 0)
            rc = cvt_any_coord_to_coord(&en, &b, &ll, &q);
        ef_coordspace_contents(&en);
        ef_coordspace_contents(&ll);
        if (rc != 0)
            return rc;
        dx = q.x - p.x;
        dy = p.y - q.y;
    }
    double width = std::fabs(dx), height = std::fabs(dy);
    if (w->WarpType == Warp_Rotation) {
        // Rotation is in degrees while the header's rotation is added as it stands, in radians.
        // The diagonal is projected on the turned axes: 300 by 100 at 90 degrees becomes width 100
        // and height 300.
        const double a = w->Rotation * kPi / 180 + h->coordspace.rotation;
        width = std::fabs(std::sin(a) * dy + std::cos(a) * dx);
        height = std::fabs(std::cos(a) * dy - std::sin(a) * dx);
    }
    const double m = meter_factor(ref);
    // The cell size is in metres, the extent in the units of the space, so the size is divided by
    // the factor first. With 0.3048, a 3.048 cell is 10 units, and a width of 10000 gives 1000
    // cells.
    if (!geodetic_exact(ref) && m != 0 && m != 1.0) {
        *cells = ksm_nint(width / (csx / m));
        *lines = ksm_nint(height / (csy / m));
    } else {
        *cells = ksm_nint(width / csx);
        *lines = ksm_nint(height / csy);
    }
    *bands = h->rasterinfo.NrOfBands;
    *bytes = static_cast<double>(*bands) * celltypesize(h->rasterinfo.CellType) * *cells * *lines;
    return 0;
}

// The polynomial cases write x and y of the result directly; the others pass their point through
// point_to_en to get eastings and northings. The ortho cases use a height of 0.
int KSMrect_cvt_cell_to_nonLL_coord_approx(DatasetHeader *h, const Dscoord *cell, Dscoord *out) {
    WarpControl *w = nullptr;
    if (int rc = warp_of(h, &w))
        return rc;
    if (cell == nullptr || out == nullptr)
        return kss_error::coordinate_required();
    const CoordSpace *ref = reference_space(h);
    switch (w->WarpType) {
    case Warp_Polynomial:
    case Warp_Triangulated: {
        if (int rc = KSMpoly_calc_coeffs(h))
            return rc;
        if (KSMpoly_cvt_cell_to_coord_approx(h, 0, 0, 0, 1, cell->x, cell->y, &out->x, &out->y) ==
            0)
            return 0;
        // If the current order fails, a first-order attempt follows. The order is changed in the
        // control record itself, so it has to be restored before returning, whether or not the
        // attempt succeeds.
        const int32_t saved = w->WarpOrder;
        w->WarpOrder = 1;
        const int rc =
            KSMpoly_cvt_cell_to_coord_approx(h, 0, 0, 0, 1, cell->x, cell->y, &out->x, &out->y);
        w->WarpOrder = saved;
        return rc;
    }
    case Warp_Rotation:
    case Warp_Map:
        if (int rc = cvt_cell_to_coord(h, cell->x, cell->y, out))
            return rc;
        return point_to_en(ref, out);
    case Warp_Ortho:
    case Warp_OrthoAdvanced:
        if (h->rasterinfo.sensor_info == nullptr)
            return kss_error::sensor_information_required();
        if (int rc = KSMortho_cvt_cell_to_coord_approx(h->rasterinfo.sensor_info, w, cell->x,
                                                       cell->y, 0, 0, &out->x, &out->y))
            return rc;
        return point_to_en(ref, out);
    default:
        return kss_error::unsuitable_rectification_type();
    }
}

} // extern "C"
