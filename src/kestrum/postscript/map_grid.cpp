// A map grid over an item: the grid space and its header of device cells, the grid box, the
// layout every grid writer shares, and the dispatch by grid type.

#include "grid_internal.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/postscript/map_grids.h"
#include "kestrum/records/algorithm.h"
#include "ps_device.h"
#include "ps_errors.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace kestrum::postscript {

namespace {

// Draws a map grid by temporarily turning the link record into the grid's own coordinate space.
// grid_gen_grid saves the record, has the space and a header of device cells set up, orders the
// item's corners and calls the writers for the grid type, then restores the record on every way
// out. The writers share the Grid, and grid_layout gives them the box, spacing and first line. Map
// coordinates reach the device through the page transform, grid coordinates through the header.
int incompatible(const char *detail) {
    return append_error_detail(kss_error::incompatible_coordinate_systems(), detail);
}

bool projection_is_geodetic(const CoordSpace &cs) {
    return cs.projection != nullptr && strcmp(cs.projection, "GEODETIC") == 0;
}

// A GEODETIC projection keeps the grid in EN space even when an LL type is asked for.
int grid_space_type(int type, const CoordSpace &cs) {
    if (type == GRID_EN_LINES_TICKS || type == GRID_EN_LABELS || projection_is_geodetic(cs))
        return CoordSys_EN;
    return CoordSys_LL;
}

// The record's space and corners in the grid space, and the grid header.
int grid_setup_space(Grid &g, int type) {
    LinkInitData &link = *g.link;
    const int target = grid_space_type(type, link.coordspace);
    if (target != link.coordspace.coordinate_type) {
        CoordSpace space{};
        cp_coordspace_noalloc(&space, &link.coordspace);
        space.coordinate_type = target;
        if (target == CoordSys_LL)
            space.unit_factor = 1.0;
        else
            space.unit_factor =
                get_meter_factor_from_datum_proj(space.datum, space.projection, space.units);
        // The converted corners stay in locals until both succeed, so a failure leaves the link
        // record as it was and only the new space has to be freed.
        Dscoord tl{}, br{};
        if (cvt_coord_to_coord(&link.coordspace, &link.TopLeftCorner, &space, &tl) != 0 ||
            cvt_coord_to_coord(&link.coordspace, &link.BottomRightCorner, &space, &br) != 0) {
            const bool raw = link.coordspace.coordinate_type == CoordSys_RAW;
            ef_coordspace_contents(&space);
            return incompatible(raw ? "Cannot have a Lat/Long or Easting/Northing\n"
                                      "grid over a RAW coordinate space."
                                    : "Unable to set cspace to desired type.");
        }
        link.coordspace = space; // the saved original is restored by the caller
        link.TopLeftCorner = tl;
        link.BottomRightCorner = br;
    }
    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, "", link.WidthI > 0 ? link.WidthI : 1, link.HeightI > 0 ? link.HeightI : 1,
                    1, 0);
    // The new header's own space is released before it receives a copy of the grid space, so
    // header and link record each hold their own.
    ef_coordspace_contents(&h->coordspace);
    cp_coordspace_noalloc(&h->coordspace, &link.coordspace);
    RasterInfo &ri = h->rasterinfo;
    ri.RegistrationCoord = link.TopLeftCorner;
    ri.RegistrationCellX = 0.0;
    ri.RegistrationCellY = 0.0;
    // Cells start at size 1 so that converting the bottom-right corner measures the page in unit
    // cells; the real size follows by division. With bx 4000 and WidthI 800, a cell becomes 5
    // wide.
    ri.cellinfo.Xdimension = 1.0;
    ri.cellinfo.Ydimension = 1.0;
    double bx = 0.0, by = 0.0;
    // The size tests come first and also guard the divisions below against zero.
    if (link.WidthI <= 0 || link.HeightI <= 0 ||
        cvt_coord_to_cell(h, &link.BottomRightCorner, &bx, &by) != 0) {
        ef_dshdr(h);
        return incompatible("Unable to get theoretical canvas(x,y) from bottom-right coordinate");
    }
    ri.cellinfo.Xdimension = std::fabs(bx / link.WidthI);
    ri.cellinfo.Ydimension = std::fabs(by / link.HeightI);
    // The Grid owns the header from here on and grid_gen_grid frees it; the link record only
    // borrows it.
    g.header = h;
    link.dshdr = h;
    return 0;
}

} // namespace

bool grid_is_ll(const Grid &g) {
    return g.link->coordspace.coordinate_type == CoordSys_LL;
}

// Takes grid-space coordinates. Cell rows count down from the top while device y counts up from
// the bottom, so with HeightI 600 a cy of 150 gives dy 450. The outputs are written even when the
// conversion fails, so check the result before using them.
int grid_header_device(const Grid &g, double x, double y, int &dx, int &dy) {
    const Dscoord p{x, y, 0.0};
    double cx = 0.0, cy = 0.0;
    const int result = cvt_coord_to_cell(g.header, &p, &cx, &cy);
    dx = device_int(cx);
    dy = device_int(g.link->HeightI - cy);
    return result;
}

// Takes coordinates of the map, not of the grid space, and applies the page transform with its
// rotation.
void grid_map_device(const Grid &g, double x, double y, int &dx, int &dy) {
    double fx, fy;
    KSMPSdevice(g.ps, x, y, &fx, &fy);
    dx = device_int(fx);
    dy = device_int(fy);
}

int grid_box_in_space(const Grid &g, double x0, double y0, double x1, double y1, GridBox &box) {
    const CoordSpace *grid_space = &g.link->coordspace;
    const Dscoord a{x0, y0, 0.0}, b{x1, y1, 0.0};
    Dscoord ga{}, gb{};
    double c0x, c0y, c1x, c1y;
    if (cvt_any_coord_to_coord(g.map_space, &a, grid_space, &ga) != 0 ||
        cvt_any_coord_to_coord(g.map_space, &b, grid_space, &gb) != 0 ||
        cvt_coord_to_cell(g.header, &ga, &c0x, &c0y) != 0 ||
        cvt_coord_to_cell(g.header, &gb, &c1x, &c1y) != 0)
        return incompatible("Unable to cvt Map coord space to canvas xy");
    // The other two corners are formed in cells, not in coordinates, because a rectangle on the
    // page need not be one in the grid space. The box must enclose all four converted corners.
    const double cells[4][2] = {{c0x, c0y}, {c1x, c0y}, {c1x, c1y}, {c0x, c1y}};
    for (int i = 0; i < 4; ++i) {
        Dscoord p{};
        if (cvt_cell_to_coord(g.header, cells[i][0], cells[i][1], &p) != 0)
            return incompatible("Unable to cvt canvas xt to map coord space ");
        if (i == 0) {
            box.x0 = box.x1 = p.x;
            box.y0 = box.y1 = p.y;
        } else {
            // The box runs left to right in x but top to bottom in y: y0 ends as the largest value
            // and y1 as the smallest.
            box.x0 = std::min(box.x0, p.x);
            box.x1 = std::max(box.x1, p.x);
            box.y0 = std::max(box.y0, p.y);
            box.y1 = std::min(box.y1, p.y);
        }
    }
    return 0;
}

void grid_extents(const GridBox &box, double &across, double &down) {
    across = std::fabs(box.x1 - box.x0);
    down = std::fabs(box.y0 - box.y1);
}

int grid_layout(const Grid &g, double x0, double y0, double x1, double y1, GridLayout &layout) {
    const int result = grid_box_in_space(g, x0, y0, x1, y1, layout.box);
    if (result != 0)
        return result;
    double across, down;
    grid_extents(layout.box, across, down);
    const LinkInitData &link = *g.link;
    const bool ll = grid_is_ll(g);
    auto spacing = [&](double given, double extent) {
        // LL spacing is given in degrees but the box is in radians, so 5 degrees becomes about
        // 0.0873. A spacing of 0 is chosen from the extent instead.
        if (given != 0.0)
            return ll ? given / kDegreesPerRadian : given;
        return ll ? grid_auto_spacing_ll(extent, link.WidthI, link.DotsPerInchAcross)
                  : grid_auto_spacing(extent, link.WidthI, link.DotsPerInchAcross);
    };
    layout.sx = spacing(link.grid_spacing_x, across);
    layout.sy = spacing(link.grid_spacing_y, down);
    layout.has_data = false;
    // An unusable spacing is not an error: the result is 0 with has_data false, so callers must
    // test the flag before using X0 and Y0. The negated comparisons also catch NaN.
    if (!(layout.sx > 0.0) || !(layout.sy > 0.0) || !std::isfinite(layout.sx) ||
        !std::isfinite(layout.sy))
        return 0;
    // Counts the lines needed to span the box: 950 across at spacing 100 gives ceil(9.5) + 1 = 11.
    // An empty extent gives 1 and more than 500 lines is too dense; both leave the layout without
    // data.
    const double nx = std::ceil(across / layout.sx) + 1;
    const double ny = std::ceil(down / layout.sy) + 1;
    if (!(nx >= 2 && nx <= 500 && ny >= 2 && ny <= 500))
        return 0;
    // The first line is the multiple of the spacing at or below the box edge, so lines fall on
    // round values: 1234 at spacing 100 starts at 1200, and -1234 at -1300. It can therefore lie
    // outside the box. Y0 starts from y1, the lower edge.
    layout.X0 = std::floor(layout.box.x0 / layout.sx) * layout.sx;
    layout.Y0 = std::floor(layout.box.y1 / layout.sy) * layout.sy;
    layout.has_data = true;
    return 0;
}

int grid_start(const Grid &g, double x0, double y0, double x1, double y1, const char *type,
               GridLayout &layout) {
    // The type definition is written whenever the layout succeeds, even if it has no data.
    const int result = grid_layout(g, x0, y0, x1, y1, layout);
    if (result == 0)
        KSMPSprintf(g.ps, "/KSM_GRID_TYPE (%s) def\n", type);
    return result;
}

} // namespace kestrum::postscript

extern "C" {

int grid_gen_grid(psinfo *ps, int type, double x0, double y0, double x1, double y1) {
    using namespace kestrum::postscript;
    LinkInitData *link = ps->link;
    if (link == nullptr)
        return kss_error::internal_error("No link record for a map grid");
    link->grid_type = type;
    // This copy shares its strings with the link record, so they must not be freed while it is in
    // use.
    const CoordSpace saved_space = link->coordspace;
    const Dscoord saved_tl = link->TopLeftCorner, saved_br = link->BottomRightCorner;
    DatasetHeader *saved_header = link->dshdr;
    Grid g;
    g.ps = ps;
    g.link = link;
    // Without an algorithm the map space is the saved copy, not the link's, because the link's
    // space changes during the call.
    g.map_space = ps->algorithm != nullptr ? &ps->algorithm->coordspace : &saved_space;
    g.rotation_degrees = device_int(saved_space.rotation * kDegreesPerRadian);
    auto restore = [&]() {
        // A different datum pointer shows that the setup installed its own space, which is then
        // freed. With equal pointers the strings still belong to the saved space and must stay.
        if (link->coordspace.datum != saved_space.datum)
            ef_coordspace_contents(&link->coordspace);
        link->coordspace = saved_space;
        link->TopLeftCorner = saved_tl;
        link->BottomRightCorner = saved_br;
        link->dshdr = saved_header;
        ef_dshdr(g.header);
    };
    int result = 0;
    try {
        result = grid_setup_space(g, type);
        if (result == 0) {
            int dx0, dy0, dx1, dy1;
            grid_map_device(g, x1, y1, dx1, dy1);
            grid_map_device(g, x0, y0, dx0, dy0);
            // Orders the corners by device position, so that x0 is on the left even when the map
            // coordinates run the other way.
            if (dx1 < dx0)
                std::swap(x0, x1);
            // The positions are computed again because on a rotated page a swap of x also changes
            // the device y. The test below then makes y0 the upper corner.
            grid_map_device(g, x0, y0, dx0, dy0);
            grid_map_device(g, x1, y1, dx1, dy1);
            if (dy0 < dy1)
                std::swap(y0, y1);
            switch (type) {
            case GRID_EN_LABELS:
                result = grid_en_labels(g, x0, y0, x1, y1);
                break;
            case GRID_LL_LABELS:
                result = grid_ll_labels(g, x0, y0, x1, y1);
                break;
            case GRID_LL_LINES:
            case GRID_LL_LINES_TICKS:
                // Both LL line types draw the same grid, and the ticks follow only when the lines
                // succeeded.
                result = grid_ll_lines(g, x0, y0, x1, y1);
                if (result == 0)
                    result = grid_ll_ticks(g, x0, y0, x1, y1);
                break;
            default:
                result = grid_en_lines(g, x0, y0, x1, y1);
                if (result == 0)
                    result = grid_en_ticks(g, x0, y0, x1, y1);
                break;
            }
        }
    } catch (...) {
        // The record is put back before the exception travels on, so an ended generation does not
        // leave the link in the grid's space.
        restore();
        throw;
    }
    restore();
    return result;
}

} // extern "C"
