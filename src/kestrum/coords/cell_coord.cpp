// Cell positions of a dataset to coordinates of its space and back, and to and from other
// spaces.

#include "gdt_cache.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"
#include "kestrum/util/numbers.h"
#include "space_names.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

using kestrum::coords::is_raw;
using kestrum::coords::kPi;

namespace {

// What a cell conversion reads of a header: the registration of a raster, or the top-left corner
// of a vector dataset's extents with cells of 1.
struct Grid {
    // Borrowed: points into the header or, after as_en_form, at the caller's en_space, which must
    // live as long as the grid is used.
    const CoordSpace *space;
    int type;
    double W, H;       // cell width and height
    double Rx, Ry, Rz; // coordinate of the registration point
    double rx, ry;     // its cell position
    // Cell sizes divided by f give coordinate units, and coordinates multiplied by f give
    // cell-size units.
    double f;          // unit factor
};

// Zero counts as not set. The conversions divide by W, H and f, so none of them may stay zero.
double or_one(double v) {
    return v == 0.0 ? 1.0 : v;
}

// Fills the grid from the header alone; data types other than raster and vector are refused, and
// the callers then stop before using g.
int grid_of(const DatasetHeader *h, Grid &g) {
    g.space = &h->coordspace;
    g.type = h->coordspace.coordinate_type;
    g.f = or_one(h->coordspace.unit_factor);
    if (h->DataType == DataType_Raster) {
        const RasterInfo &ri = h->rasterinfo;
        g.W = or_one(ri.cellinfo.Xdimension);
        g.H = or_one(ri.cellinfo.Ydimension);
        g.Rx = ri.RegistrationCoord.x;
        g.Ry = ri.RegistrationCoord.y;
        g.Rz = ri.RegistrationCoord.z;
        g.rx = ri.RegistrationCellX;
        g.ry = ri.RegistrationCellY;
        return 0;
    }
    if (h->DataType == DataType_Vector) {
        g.W = g.H = 1.0;
        g.Rx = h->vectorinfo.extents.TopLeftCorner.x;
        g.Ry = h->vectorinfo.extents.TopLeftCorner.y;
        g.Rz = h->vectorinfo.extents.TopLeftCorner.z;
        // The extents' corner is cell (0, 0), so a cell step is one unit before the unit factor
        // applies.
        g.rx = g.ry = 0.0;
        return 0;
    }
    return kss_error::incompatible_coordinate_systems();
}

// Latitude-longitude grids in projection "GEODETIC" (letter case significant) have cells in
// degrees and positions in radians.
bool is_geodetic(const CoordSpace *space) {
    return space->projection != nullptr && std::strcmp(space->projection, "GEODETIC") == 0;
}

// The EN form of a space: the same datum, projection and units with coordinate type EN.
CoordSpace en_form(const CoordSpace *space) {
    // A member copy: the projection string is still the source space's, so the copy must neither
    // free it nor outlive it.
    CoordSpace en = *space;
    en.coordinate_type = CoordSys_EN;
    return en;
}

// Turns (u, v) by the angle whose cosine and sine are c and s. en_coord_to_cell undoes this with
// the transposed matrix, which is an exact inverse only when c and s belong to the same angle.
void rotate(double u, double v, double c, double s, double &up, double &vp) {
    up = u * c - v * s;
    vp = u * s + v * c;
}

// Takes the cell's offset from the registration cell, scales it, turns it and adds it to the
// registration coordinate. In an unrotated EN grid with 2 by 2 cells, f 1 and cell (0, 0)
// registered at (1000, 500), cell (10, 5) gives up 20 and vp 10, hence (1020, 490). out is written
// only on success.
int cell_to_coord(const Grid &g, double cx, double cy, double c, double s, Dscoord *out) {
    double up, vp;
    rotate((cx - g.rx) * g.W, (cy - g.ry) * g.H, c, s, up, vp);
    double x, y;
    switch (g.type) {
    case CoordSys_None:
    case CoordSys_RAW:
        x = g.Rx + up;
        // Here y grows with the row and the unit factor plays no part, unlike the EN case.
        y = g.Ry + vp;
        break;
    case CoordSys_EN:
        x = g.Rx + up / g.f;
        // Rows run downwards while northings run upwards, hence the minus. With f 0.3048, a cell
        // width of 30.48 advances x by 100 for each column.
        y = g.Ry - vp / g.f;
        break;
    case CoordSys_LL: {
        const CoordSpace *cs = g.space;
        if (is_raw(cs->datum) || is_raw(cs->projection))
            return kss_error::incompatible_coordinate_systems();
        if (is_geodetic(cs)) {
            // Turned as the EN form is, so that the grid reads back through coord_to_cell and
            // agrees with cvt_cell_to_nonLL_coord.
            x = g.Rx + up * kPi / 180.0;
            // Cells of 0.5 degrees move the position by about 0.00873 radians each.
            y = g.Ry - vp * kPi / 180.0;
            break;
        }
        using namespace kestrum::coords;
        // Held from the system lookups through both transforms. The nested cell_to_coord call
        // takes the EN case, which does not lock, so the mutex is not taken twice.
        kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
        const int geographic = geographic_system(cs->datum);
        const int projected = cached_system(cs->datum, cs->projection, "METERS");
        double e, n, z;
        // The cell offset is a distance on the projected plane, so the registration point is
        // projected first, the offset is added there, and the sum is brought back to latitude and
        // longitude.
        if (transform_point(geographic, projected, g.Rx, g.Ry, 0.0, &e, &n, &z) != 0)
            return 31;
        Grid en = g;
        en.type = CoordSys_EN;
        en.Rx = e;
        en.Ry = n;
        // The projected system was asked for in METERS, so the space's own unit factor must not be
        // applied to it.
        en.f = 1.0;
        Dscoord p;
        cell_to_coord(en, cx, cy, c, s, &p);
        if (transform_point(projected, geographic, p.x, p.y, 0.0, &x, &y, &z) != 0)
            return 31;
        break;
    }
    default:
        return kss_error::incompatible_coordinate_systems();
    }
    out->x = x;
    out->y = y;
    // A cell position says nothing about height, so z is set to the value of ksm_nanval, and the z
    // of the transforms is dropped.
    out->z = ksm_nanval();
    return 0;
}

// The inverse of cell_to_coord's planar cases: with the grid of that example, (1020, 490) gives up
// 20 and vp 10, hence cell (10, 5). en selects the flipped y axis and the unit factor.
void en_coord_to_cell(const Grid &g, double x, double y, double c, double s, double *cx, double *cy,
                      bool en) {
    const double up = en ? (x - g.Rx) * g.f : x - g.Rx;
    const double vp = en ? (g.Ry - y) * g.f : y - g.Ry;
    // The turn is undone before dividing by the cell size, the reverse of the order used on the
    // way out; with W and H unequal the order matters.
    const double u = up * c + vp * s;
    const double v = vp * c - up * s;
    *cx = u / g.W + g.rx;
    *cy = v / g.H + g.ry;
}

// Leaves the cell outputs untouched when it fails. An LL grid is worked out on a planar copy, so
// the caller's grid stays as it was.
int coord_to_cell(const Grid &g, const Dscoord *p, double c, double s, double *cx, double *cy) {
    switch (g.type) {
    case CoordSys_None:
    case CoordSys_RAW:
        en_coord_to_cell(g, p->x, p->y, c, s, cx, cy, false);
        return 0;
    case CoordSys_EN:
        en_coord_to_cell(g, p->x, p->y, c, s, cx, cy, true);
        return 0;
    case CoordSys_LL: {
        Grid en = g;
        en.type = CoordSys_EN;
        Dscoord q = *p;
        if (is_geodetic(g.space)) {
            // Only the registration point goes from radians to degrees, to match cells in degrees.
            // The point is used as given, so it must be in degrees already;
            // cvt_header_coord_to_cell does that step for callers holding radians.
            en.Rx = g.Rx * 180.0 / kPi;
            en.Ry = g.Ry * 180.0 / kPi;
        } else {
            // The registration point and the wanted point both go to the EN form, so their
            // difference is a planar offset. The target keeps the space's units, which is why f
            // carries over from g.
            const CoordSpace target = en_form(g.space);
            const Dscoord registration{g.Rx, g.Ry, g.Rz};
            Dscoord r;
            int result = cvt_coord_to_coord(g.space, &registration, &target, &r);
            if (result == 0)
                result = cvt_coord_to_coord(g.space, p, &target, &q);
            if (result != 0)
                return KSS_setup_error(result, "");
            en.Rx = r.x;
            en.Ry = r.y;
        }
        en_coord_to_cell(en, q.x, q.y, c, s, cx, cy, true);
        return 0;
    }
    default:
        return kss_error::incompatible_coordinate_systems();
    }
}

// A grid of type LL as the EN form of its space, registered at its registration point's EN
// form.
int as_en_form(Grid &g, CoordSpace &en_space) {
    // The conversion still reads the original space through g.space, so the grid is pointed at
    // en_space only afterwards; on failure it stays an LL grid.
    en_space = en_form(g.space);
    const Dscoord registration{g.Rx, g.Ry, g.Rz};
    Dscoord r;
    int result = cvt_any_coord_to_coord(g.space, &registration, &en_space, &r);
    if (result != 0)
        return result;
    g.space = &en_space;
    g.type = CoordSys_EN;
    g.Rx = r.x;
    g.Ry = r.y;
    return 0;
}

// The grid of a header, an LL one as its EN form (whose space en_space holds).
int non_ll_grid_of(const DatasetHeader *h, Grid &g, CoordSpace &en_space) {
    int result = grid_of(h, g);
    // For other types en_space is never filled, so callers must reach the space through g.space.
    if (result == 0 && g.type == CoordSys_LL)
        result = as_en_form(g, en_space);
    return result;
}

void rotation_of(const DatasetHeader *h, double &c, double &s) {
    // The angle is in radians. A rotation of zero gives exactly 1 and 0, leaving offsets
    // unchanged.
    const double r = h->coordspace.rotation;
    c = r == 0.0 ? 1.0 : std::cos(r);
    s = r == 0.0 ? 0.0 : std::sin(r);
}

// The grid of a batch conversion's header, after checking that the header and every array are
// given.
int batch_grid(const DatasetHeader *header, std::initializer_list<const double *> arrays, Grid &g) {
    // Checked before grid_of reads through the header.
    if (header == nullptr)
        return kss_error::incompatible_coordinate_systems();
    for (const double *a : arrays)
        if (a == nullptr)
            return kss_error::incompatible_coordinate_systems();
    return grid_of(header, g);
}

// A grid whose coordinates are the cells' scaled and turned, with no projection between.
bool is_planar(const Grid &g) {
    // Selects the batch loops that repeat the planar arithmetic; a type added here needs the same
    // formulas there as in cell_to_coord and coord_to_cell.
    return g.type == CoordSys_None || g.type == CoordSys_RAW || g.type == CoordSys_EN;
}

} // namespace

extern "C" {

// The rotation comes from the caller, so many points can share one sine and cosine; the header's
// own rotation is not consulted.
int cvt_cell_to_coord_ex(const DatasetHeader *header, double cell_x, double cell_y, Dscoord *out,
                         double cosine, double sine) {
    if (header == nullptr || out == nullptr)
        return kss_error::incompatible_coordinate_systems();
    Grid g{};
    int result = grid_of(header, g);
    return result != 0 ? result : cell_to_coord(g, cell_x, cell_y, cosine, sine, out);
}

int cvt_cell_to_coord(const DatasetHeader *header, double cell_x, double cell_y, Dscoord *out) {
    if (header == nullptr)
        return kss_error::incompatible_coordinate_systems();
    double c, s;
    rotation_of(header, c, s);
    return cvt_cell_to_coord_ex(header, cell_x, cell_y, out, c, s);
}

int cvt_coord_to_cell_ex(const DatasetHeader *header, const Dscoord *coord, double *cell_x,
                         double *cell_y, double cosine, double sine) {
    if (header == nullptr || coord == nullptr || cell_x == nullptr || cell_y == nullptr)
        return kss_error::incompatible_coordinate_systems();
    Grid g{};
    int result = grid_of(header, g);
    return result != 0 ? result : coord_to_cell(g, coord, cosine, sine, cell_x, cell_y);
}

// The points from the last to the first, as a caller converting one at a time did, so that the
// result left is the first point's.
int cvt_cells_to_coords_ex(const DatasetHeader *header, size_t count, const double *cell_x,
                           const double *cell_y, double *x, double *y, double cosine, double sine) {
    // An empty batch succeeds before anything is checked, even with null arrays or a null header.
    if (count == 0)
        return 0;
    Grid g{};
    int result = batch_grid(header, {cell_x, cell_y, x, y}, g);
    if (result != 0)
        return result;
    if (is_planar(g)) {
        // cell_to_coord's arithmetic, without its per-point dispatch.
        const bool en = g.type == CoordSys_EN;
        // Both inputs of a point are read before its outputs are written, so x and y may be the
        // very arrays cell_x and cell_y.
        for (size_t i = count; i-- > 0;) {
            double up, vp;
            rotate((cell_x[i] - g.rx) * g.W, (cell_y[i] - g.ry) * g.H, cosine, sine, up, vp);
            x[i] = en ? g.Rx + up / g.f : g.Rx + up;
            y[i] = en ? g.Ry - vp / g.f : g.Ry + vp;
        }
        return 0;
    }
    for (size_t i = count; i-- > 0;) {
        Dscoord p{};
        result = cell_to_coord(g, cell_x[i], cell_y[i], cosine, sine, &p);
        // A point that fails keeps its old x and y and the loop goes on. Since only index 0's
        // result is returned, 0 does not prove that the later points converted.
        if (result == 0) {
            x[i] = p.x;
            y[i] = p.y;
        }
    }
    return result;
}

int cvt_coords_to_cells_ex(const DatasetHeader *header, size_t count, const double *x,
                           const double *y, double *cell_x, double *cell_y, double cosine,
                           double sine) {
    if (count == 0)
        return 0;
    Grid g{};
    int result = batch_grid(header, {x, y, cell_x, cell_y}, g);
    if (result != 0)
        return result;
    if (is_planar(g)) {
        const bool en = g.type == CoordSys_EN;
        // The coordinates are passed by value, so converting in place works here too.
        for (size_t i = count; i-- > 0;)
            en_coord_to_cell(g, x[i], y[i], cosine, sine, &cell_x[i], &cell_y[i], en);
        return 0;
    }
    for (size_t i = count; i-- > 0;) {
        const Dscoord p{x[i], y[i], 0.0};
        // Each pass replaces result, so as in cvt_cells_to_coords_ex the first point decides the
        // return value; a failed point's cells are not written.
        result = coord_to_cell(g, &p, cosine, sine, &cell_x[i], &cell_y[i]);
    }
    return result;
}

int cvt_coord_to_cell(const DatasetHeader *header, const Dscoord *coord, double *cell_x,
                      double *cell_y) {
    if (header == nullptr)
        return kss_error::incompatible_coordinate_systems();
    double c, s;
    rotation_of(header, c, s);
    return cvt_coord_to_cell_ex(header, coord, cell_x, cell_y, c, s);
}

// Takes coordinates as cvt_cell_to_coord returns them. For a GEODETIC grid of type LL those are
// radians, while coord_to_cell expects degrees: pi / 2 is passed on as 90. Null arguments go
// through unchanged to be refused by cvt_coord_to_cell.
int cvt_header_coord_to_cell(const DatasetHeader *header, const Dscoord *coord, double *cell_x,
                             double *cell_y) {
    if (header == nullptr || coord == nullptr ||
        header->coordspace.coordinate_type != CoordSys_LL || !is_geodetic(&header->coordspace))
        return cvt_coord_to_cell(header, coord, cell_x, cell_y);
    const Dscoord degrees{coord->x * 180.0 / kPi, coord->y * 180.0 / kPi, coord->z};
    return cvt_coord_to_cell(header, &degrees, cell_x, cell_y);
}

int cvt_cell_to_nonLL_coord_ex(const DatasetHeader *header, double cell_x, double cell_y,
                               Dscoord *out, double cosine, double sine) {
    if (header == nullptr || out == nullptr)
        return kss_error::incompatible_coordinate_systems();
    Grid g{};
    // Must stay in this scope, because g.space points at it once an LL grid has been changed to
    // its EN form.
    CoordSpace en_space;
    int result = non_ll_grid_of(header, g, en_space);
    return result != 0 ? result : cell_to_coord(g, cell_x, cell_y, cosine, sine, out);
}

int cvt_cell_to_nonLL_coord(const DatasetHeader *header, double cell_x, double cell_y,
                            Dscoord *out) {
    if (header == nullptr)
        return kss_error::incompatible_coordinate_systems();
    double c, s;
    rotation_of(header, c, s);
    return cvt_cell_to_nonLL_coord_ex(header, cell_x, cell_y, out, c, s);
}

// Converts the point straight into the grid's space, which for an LL header is its EN form. The LL
// case of coord_to_cell is therefore not reached, and its degrees rule does not apply here.
int cvt_any_coord_to_cell_ex(const CoordSpace *space, const Dscoord *coord,
                             const DatasetHeader *header, double *cell_x, double *cell_y,
                             double cosine, double sine) {
    if (space == nullptr || coord == nullptr || header == nullptr || cell_x == nullptr ||
        cell_y == nullptr)
        return kss_error::incompatible_coordinate_systems();
    Grid g{};
    CoordSpace en_space;
    int result = non_ll_grid_of(header, g, en_space);
    if (result != 0)
        return result;
    Dscoord p;
    result = cvt_any_coord_to_coord(space, coord, g.space, &p);
    return result != 0 ? result : coord_to_cell(g, &p, cosine, sine, cell_x, cell_y);
}

int cvt_any_coord_to_cell(const CoordSpace *space, const Dscoord *coord,
                          const DatasetHeader *header, double *cell_x, double *cell_y) {
    if (header == nullptr)
        return kss_error::incompatible_coordinate_systems();
    double c, s;
    rotation_of(header, c, s);
    return cvt_any_coord_to_cell_ex(space, coord, header, cell_x, cell_y, c, s);
}

int cvt_cell_to_any_coord_ex(const DatasetHeader *header, double cell_x, double cell_y,
                             const CoordSpace *target, Dscoord *out, double cosine, double sine) {
    if (header == nullptr || target == nullptr || out == nullptr)
        return kss_error::incompatible_coordinate_systems();
    // Equal spaces need no conversion between systems, so the grid's own arithmetic gives the
    // answer directly.
    if (coordspaces_equal(&header->coordspace, target))
        return cvt_cell_to_coord_ex(header, cell_x, cell_y, out, cosine, sine);
    // A pair of spaces that check_2_regs refuses is turned down before any cell is converted.
    int result = check_2_regs(&header->coordspace, target, 0);
    if (result != 0)
        return result;
    Dscoord p;
    // source must describe the numbers in p. An LL header's cell is taken to EN coordinates, so
    // source becomes the EN form as well; left as LL, eastings and northings would be read as
    // angles.
    CoordSpace source = header->coordspace;
    if (source.coordinate_type == CoordSys_LL) {
        source = en_form(&header->coordspace);
        result = cvt_cell_to_nonLL_coord_ex(header, cell_x, cell_y, &p, cosine, sine);
    } else {
        result = cvt_cell_to_coord_ex(header, cell_x, cell_y, &p, cosine, sine);
    }
    return result != 0 ? result : cvt_any_coord_to_coord(&source, &p, target, out);
}

int cvt_cell_to_any_coord(const DatasetHeader *header, double cell_x, double cell_y,
                          const CoordSpace *target, Dscoord *out) {
    if (header == nullptr)
        return kss_error::incompatible_coordinate_systems();
    double c, s;
    // The header's rotation turns the cell grid, so it is used whatever the target space is.
    rotation_of(header, c, s);
    return cvt_cell_to_any_coord_ex(header, cell_x, cell_y, target, out, c, s);
}

} // extern "C"
