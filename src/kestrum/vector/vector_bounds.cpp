// Bounding boxes of vector objects in map space and in the cell space of rotated datasets, the
// measured box of multi-line text, and the extents of vector datasets.

#include "kestrum/vector/vector_bounds.h"

#include "font_widths.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/coords/page_coords.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_fonts.h"
#include "kestrum/vector/vector_geometry.h"
#include "vector_internal.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>

using namespace kestrum::vector;

namespace {

// Leaves x1 as the smaller x and y1 as the top edge: the smaller y where y runs down, the larger
// one otherwise. With y running up, y1 = 2 and y2 = 8 are swapped to 8 and 2.
void order_corners(VectorObject *o, int coordtype) {
    if (o->x1 > o->x2)
        std::swap(o->x1, o->x2);
    bool down = y_down(o, coordtype);
    if (down ? o->y1 > o->y2 : o->y1 < o->y2)
        std::swap(o->y1, o->y2);
}

// Depends on the corners being in their final order, so it has to follow order_corners where both
// are used.
void position_to_first_corner(VectorObject *o) {
    if (o->x != o->x1 || o->y != o->y1) {
        o->x = o->x1;
        o->y = o->y1;
    }
}

// Bounds the members first, since the box of the group is taken from theirs; the first member that
// fails ends the work and leaves the group's own box as it was.
int group_bounds(VectorObject *o, int coordtype) {
    for (VectorObject *m = o->group.first; m; m = m->next)
        if (int rc = v_set_bounds(m, coordtype))
            return rc;
    // These inverted limits remain for a group without members, which ends with x1 = DBL_MAX and
    // x2 = -DBL_MAX.
    double max_x = -DBL_MAX, max_y = -DBL_MAX, min_x = DBL_MAX, min_y = DBL_MAX;
    if (o->group.first)
        find_extents_of_dataset(o->group.first, &max_x, &max_y, &min_x, &min_y);
    o->x1 = min_x;
    o->x2 = max_x;
    o->y1 = max_y;
    o->y2 = min_y;
    return 0;
}

// The width of a line of text at size 1000.
double line_width(const int16_t *widths, const char *text) {
    double sum = 0;
    // Read as unsigned bytes, so that characters above 127 do not become negative indices into the
    // table.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
        sum += widths[*p];
    return sum;
}

// The widest line of a text object, at its size.
int text_extent(const VectorObject *o, double *widest) {
    // A font without a width table is measured with the default font. If that has none either, the
    // result is 1 and *widest is not written.
    const int16_t *widths = font_widths_of(o->text.font);
    if (!widths)
        widths = font_widths_of(KSVEC_get_vector_default_font_name());
    if (!widths) {
        ksm_printf("Severe Error\n");
        return 1;
    }
    // Widths are for size 1000, so a line summing to 2500 is 30 wide at size 12. A negative size
    // counts by its magnitude, and a text without lines is 0 wide.
    double w = 0;
    for (const TextLine *line = o->text.first_line; line; line = line->next)
        w = std::max(w, std::fabs(o->text.size) * line_width(widths, line->text) / 1000.0);
    *widest = w;
    return 0;
}

// Bounds without regard to rotation. keep_order leaves the corners of boxes and multi-line texts
// as they were given; the other types get their box afresh and ignore it.
int plain_bounds(VectorObject *o, int coordtype, int keep_order) {
    switch (o->type) {
    case VOBJ_BOX:
    case VOBJ_OVAL:
    case VOBJ_MAP_BOX:
        if (!keep_order)
            order_corners(o, coordtype);
        position_to_first_corner(o);
        return 0;
    case VOBJ_TEXT:
    case VOBJ_POINT:
        o->x1 = o->x2 = o->x;
        o->y1 = o->y2 = o->y;
        return 0;
    case VOBJ_GROUP:
    case VOBJ_SYMBOL:
    case VOBJ_ICON:
        return group_bounds(o, coordtype);
    case VOBJ_VTEXT: {
        if (!keep_order)
            order_corners(o, coordtype);
        double n = o->text.nlines, s = o->text.size;
        // The direction of up: +1 where y grows upwards, on pages and in all systems but raw, and
        // -1 in raw cells.
        double d = o->page_flag || coordtype != CoordSys_RAW ? 1.0 : -1.0;
        // Only the height is checked, against one size per line. With y = 100, size 10 and three
        // lines, d = 1 gives y1 = 110 and y2 = 80; d = -1 gives 90 and 120. The x corners stay, as
        // the width needs the font tables that v_calc_vtext_bounds uses.
        if (std::fabs(o->y1 - o->y2) != n * s) {
            if (o->text.nlines == 0) {
                o->y2 = o->y;
                o->y1 = o->y + d * s;
            } else {
                o->y1 = o->y + d * s;
                o->y2 = o->y - (n - 1) * s * d;
            }
        }
        return 0;
    }
    default: { // poly, polygon, map polygon
        int n = 0;
        const KSVDPoint *p = shape_points(o, &n);
        PointBox box;
        box.add(p, n);
        o->x1 = box.min_x;
        o->x2 = box.max_x;
        // y1 is the top edge here too, the same rule as in order_corners.
        if (y_down(o, coordtype)) {
            o->y1 = box.min_y;
            o->y2 = box.max_y;
        } else {
            o->y1 = box.max_y;
            o->y2 = box.min_y;
        }
        o->x = o->x1;
        o->y = o->y1;
        return 0;
    }
    }
}

int to_cell(const DatasetHeader *h, double x, double y, double *cx, double *cy) {
    Dscoord c{x, y, 0};
    return cvt_header_coord_to_cell(h, &c, cx, cy);
}

int rotated_bounds(VectorObject *o, int coordtype, const DatasetHeader *header) {
    // Works on a copy, because the extents may be overwritten below to anchor the grid and the
    // caller's header is const.
    DatasetHeader *h = nullptr;
    cp_dshdr(&h, header);
    int rc = 0;
    Extents &e = h->vectorinfo.extents;
    if (e.TopLeftCorner.x != e.BottomRightCorner.x || e.TopLeftCorner.y != e.BottomRightCorner.y) {
        double cx, cy;
        // Only the return codes matter: both corners must be convertible before the object is
        // touched, and the cell positions are thrown away.
        rc = cvt_header_coord_to_cell(h, &e.TopLeftCorner, &cx, &cy);
        if (rc == 0)
            rc = cvt_header_coord_to_cell(h, &e.BottomRightCorner, &cx, &cy);
    } else {
        // The cell grid is anchored at the object.
        e.TopLeftCorner.x = o->x1;
        e.TopLeftCorner.y = o->y1;
    }
    PointBox box;
    Dscoord first{}, second{};
    // Turns the box gathered in cells back into map corners, the least cell to x1, y1 and the
    // greatest to x2, y2. Under rotation these are opposite corners along the grid, so x1 may well
    // be larger than x2.
    auto corners_from_cells = [&]() {
        rc = cvt_cell_to_coord(h, box.min_x, box.min_y, &first);
        if (rc == 0)
            rc = cvt_cell_to_coord(h, box.max_x, box.max_y, &second);
        // Written only when both conversions worked, so a failure leaves the old box whole.
        if (rc == 0) {
            o->x1 = first.x;
            o->y1 = first.y;
            o->x2 = second.x;
            o->y2 = second.y;
            position_to_first_corner(o);
        }
    };
    if (rc == 0) {
        switch (o->type) {
        case VOBJ_BOX:
        case VOBJ_OVAL:
        case VOBJ_MAP_BOX: {
            double cx, cy;
            // The two stored corners are taken as opposite corners of a box that lies along the
            // cell grid, so converting them is enough.
            rc = to_cell(h, o->x1, o->y1, &cx, &cy);
            if (rc == 0) {
                box.add(cx, cy);
                rc = to_cell(h, o->x2, o->y2, &cx, &cy);
            }
            if (rc == 0) {
                box.add(cx, cy);
                corners_from_cells();
            }
            break;
        }
        case VOBJ_TEXT:
        case VOBJ_POINT:
        case VOBJ_GROUP:
        case VOBJ_SYMBOL:
        case VOBJ_ICON:
            // Members of a group are bounded without the rotation, since group_bounds calls
            // v_set_bounds, which passes no header.
            rc = plain_bounds(o, coordtype, 1);
            break;
        case VOBJ_VTEXT:
            // The box is left alone; v_calc_vtext_bounds_combined reduces it to the position of
            // the text in a rotated space.
            break;
        default:
            if (o->poly.npts > 0) {
                for (int i = 0; i < o->poly.npts && rc == 0; ++i) {
                    double cx, cy;
                    rc = to_cell(h, o->poly.pts[i].x, o->poly.pts[i].y, &cx, &cy);
                    box.add(cx, cy);
                }
                if (rc == 0)
                    corners_from_cells();
            }
            break;
        }
    }
    // Errors travel in rc instead of returning early, so the copy of the header is released on
    // each path.
    ef_dshdr(h);
    return rc;
}

// Top-left corner of a dataset: the extents of a vector dataset, the corner of the first cell of
// a raster.
Dscoord top_left_of(const DatasetHeader *h) {
    if (h->DataType == DataType_Vector)
        return h->vectorinfo.extents.TopLeftCorner;
    Dscoord c{};
    cvt_cell_to_coord(h, 0, 0, &c);
    return c;
}

} // namespace

extern "C" {

int v_set_bounds_combined(VectorObject *object, int coordtype, const DatasetHeader *header,
                          int keep_order) {
    if (!object || !valid_type(object->type))
        return unknown_type(object);
    // Page objects do not lie in the rotated map space and take the plain way even with a rotated
    // header. keep_order has no effect on the rotated way.
    if (!header || header->coordspace.rotation == 0 || object->page_flag)
        return plain_bounds(object, coordtype, keep_order);
    return rotated_bounds(object, coordtype, header);
}

// Needs no header and keeps the order of the corners, as group members are bounded.
int v_set_bounds(VectorObject *object, int coordtype) {
    return v_set_bounds_combined(object, coordtype, nullptr, 1);
}

int v_set_rotated_bounds(VectorObject *object, const DatasetHeader *header) {
    int coordtype = header ? header->coordspace.coordinate_type : CoordSys_None;
    return v_set_bounds_combined(object, coordtype, header, 0);
}

// Measures multi-line texts, going down into groups. The box of a group itself is not renewed, so
// v_set_bounds has to follow if it should take in the new text boxes.
int v_calc_vtext_bounds_combined(VectorObject *object, int coordtype, const DatasetHeader *header) {
    if (!object || !valid_type(object->type))
        return unknown_type(object);
    if (is_group_kind(object->type)) {
        for (VectorObject *m = object->group.last; m; m = m->prev)
            if (int rc = v_calc_vtext_bounds_combined(m, coordtype, header))
                return rc;
        return 0;
    }
    if (object->type != VOBJ_VTEXT)
        return 0;
    double w = 0;
    if (text_extent(object, &w))
        return 1;
    double d = object->page_flag || coordtype != CoordSys_RAW ? 1.0 : -1.0;
    // No box along the map axes is kept in a rotated space, only the position. The font was looked
    // up before this, so a missing width table still gives 1.
    if (header && header->coordspace.rotation != 0) {
        object->x1 = object->x2 = object->x;
        object->y1 = object->y2 = object->y;
        return 0;
    }
    double s = object->text.size;
    object->x1 = object->x;
    // A text without lines gets a square of one size, so its box is not empty.
    if (object->text.nlines == 0) {
        object->y2 = object->y;
        object->x2 = object->x + std::fabs(s);
        object->y1 = object->y + d * s;
    } else {
        // At x = 50, y = 100 with size 10, two lines, widest 30 and d = 1, the box runs from (50,
        // 110) to (80, 90): y is the baseline of the first line.
        object->x2 = object->x + w;
        object->y1 = object->y + d * s;
        object->y2 = object->y - (object->text.nlines - 1) * s * d;
    }
    return 0;
}

int v_calc_vtext_bounds(VectorObject *object, int coordtype) {
    return v_calc_vtext_bounds_combined(object, coordtype, nullptr);
}

int v_check_bounds(VectorObject *object, const CoordSpace *space) {
    if (!object || !valid_type(object->type))
        return unknown_type(object);
    // In a rotated space the corners are opposite ones along the grid, as rotated_bounds sets
    // them; sorting x and y separately would make a different box of them.
    if (!space || space->rotation != 0)
        return 0;
    int coordtype = space->coordinate_type;
    switch (object->type) {
    case VOBJ_TEXT:
    case VOBJ_POINT:
        object->x1 = object->x2 = object->x;
        object->y1 = object->y2 = object->y;
        return 0;
    case VOBJ_GROUP:
    case VOBJ_SYMBOL:
    case VOBJ_ICON:
        // Only the members are put in order; the corners of the group stay as they are.
        for (VectorObject *m = object->group.first; m; m = m->next)
            if (int rc = v_check_bounds(m, space))
                return rc;
        return 0;
    default:
        order_corners(object, coordtype);
        // The position of a multi-line text is the baseline of its first line, one size below the
        // top edge. Moving it to the corner would shift the text.
        if (object->type != VOBJ_VTEXT)
            position_to_first_corner(object);
        return 0;
    }
}

// Gives the box of the text turned about its position, without changing the object. The four
// results are 0 for other types and when no font widths are found.
int v_calc_vtext_rotated(const VectorObject *object, double degrees, double *min_x, double *max_y,
                         double *max_x, double *min_y) {
    *min_x = *max_y = *max_x = *min_y = 0;
    if (!object || object->type != VOBJ_VTEXT)
        return 0;
    double w = 0;
    if (text_extent(object, &w))
        return 1;
    // 725.5 becomes 725 and then 5, while 359.5 is within a turn and keeps its half degree.
    if (std::fabs(degrees) > 360)
        degrees = std::fmod(std::trunc(degrees), 360.0); // the fraction goes with the turns
    if (degrees < 0)
        degrees += 360;
    double t = degrees * std::numbers::pi / 180.0, c = std::cos(t), s = std::sin(t);
    // The frame lies relative to the position with y upwards: three lines of size 10 reach from
    // -20 to 10.
    double size = object->text.size, below = -(object->text.nlines - 1) * size;
    const double frame[4][2] = {{0, below}, {w, below}, {w, size}, {0, size}};
    PointBox box;
    // Turns counterclockwise: at 90 degrees the frame point (30, 0) lands 30 above the position.
    for (const auto &p : frame)
        box.add(object->x + p[0] * c - p[1] * s, object->y + p[0] * s + p[1] * c);
    *min_x = box.min_x;
    *max_x = box.max_x;
    *min_y = box.min_y;
    *max_y = box.max_y;
    return 0;
}

// For a rotated header this also rewrites the box of each object it passes, through
// v_set_rotated_bounds. An empty list leaves the inverted start values in the results, which
// callers can tell by min_x > max_x.
int v_calc_extents_of_dataset_pi(const DatasetHeader *header, const PageSize *page,
                                 const CoordSpace *space, const Dscoord *top_left,
                                 const Dscoord *bottom_right, VectorObject *first, double *max_x,
                                 double *max_y, double *min_x, double *min_y) {
    *max_x = *max_y = -DBL_MAX;
    *min_x = *min_y = DBL_MAX;
    if (!header || header->coordspace.rotation == 0)
        return find_extents_of_dataset_pi(first, page, space, top_left, bottom_right, max_x, max_y,
                                          min_x, min_y);
    // Page objects are converted only if all four arguments are given; otherwise their corners are
    // used as they stand. The lock is declared before the setup and lasts until the return, so it
    // spans the conversions in the loop as well.
    bool paged = page && space && top_left && bottom_right;
    PageLock lock(paged);
    if (paged)
        if (int rc = coord_from_page_setup_pi(page))
            return rc;
    PointBox cells;
    for (VectorObject *o = first; o; o = o->next) {
        if (int rc = v_set_rotated_bounds(o, header))
            return rc;
        // A copy of the corners, so that the conversion from the page does not change the object.
        double c[2][2] = {{o->x1, o->y1}, {o->x2, o->y2}};
        for (auto &corner : c) {
            if (paged && o->page_flag)
                if (int rc = coord_from_page_pi(page, space, top_left, bottom_right, corner[0],
                                                corner[1], &corner[0], &corner[1]))
                    return rc;
            double cx, cy;
            if (int rc = to_cell(header, corner[0], corner[1], &cx, &cy))
                return rc;
            cells.add(cx, cy);
        }
    }
    if (!first)
        return 0;
    // The results are the map positions of the least and greatest cell, not the extremes of the
    // map coordinates. Rows count downwards, hence the least cell supplies max_y.
    Dscoord least{}, greatest{};
    if (int rc = cvt_cell_to_coord(header, cells.min_x, cells.min_y, &least))
        return rc;
    if (int rc = cvt_cell_to_coord(header, cells.max_x, cells.max_y, &greatest))
        return rc;
    *min_x = least.x;
    *max_y = least.y;
    *max_x = greatest.x;
    *min_y = greatest.y;
    return 0;
}

int v_calc_extents_of_dataset(const DatasetHeader *header, VectorObject *first, double *max_x,
                              double *max_y, double *min_x, double *min_y) {
    return v_calc_extents_of_dataset_pi(header, nullptr, nullptr, nullptr, nullptr, first, max_x,
                                        max_y, min_x, min_y);
}

// The header is written only after the extents are known, so a failure leaves its old corners.
int v_set_dshdr_extents_from_objects(DatasetHeader *header, VectorObject *first) {
    double max_x, max_y, min_x, min_y;
    if (int rc = v_calc_extents_of_dataset(header, first, &max_x, &max_y, &min_x, &min_y))
        return rc;
    Extents &e = header->vectorinfo.extents;
    int type = header->coordspace.coordinate_type;
    e.TopLeftCorner.x = min_x;
    e.BottomRightCorner.x = max_x;
    // The top is the larger y in EN and LL and the smaller one elsewhere: for y from 10 to 90 the
    // top left corner gets 90 in EN but 10 in raw cells.
    if (type == CoordSys_EN || type == CoordSys_LL) {
        e.TopLeftCorner.y = max_y;
        e.BottomRightCorner.y = min_y;
    } else {
        e.TopLeftCorner.y = min_y;
        e.BottomRightCorner.y = max_y;
    }
    return 0;
}

// Moves a point up along the rotated grid by a height given in map units. The height is first
// turned into rows in an unrotated twin of the space, then taken off the row of the point in the
// real one.
void v_vtext_height_rotated_cspace(const DatasetHeader *header, const Dscoord *point,
                                   Dscoord *point_out, double height, double *cell_height) {
    *point_out = *point;
    if (cell_height)
        *cell_height = 0;
    if (!header)
        return;
    CoordSpace flat{};
    cp_coordspace_noalloc(&flat, &header->coordspace);
    flat.rotation = 0;
    Dscoord p{}, q{};
    if (cvt_any_coord_to_coord(&header->coordspace, point, &flat, &p) != 0)
        p = *point;
    int type = flat.coordinate_type;
    q = p;
    // One height above p, which means a smaller y in systems where y runs down.
    q.y += type == CoordSys_EN || type == CoordSys_LL ? height : -height;
    DatasetHeader *temp = nullptr;
    df_vector_dshdr(&temp, "");
    // The contents made by df_vector_dshdr are released before the flat space is copied over them.
    ef_coordspace_contents(&temp->coordspace);
    cp_coordspace_noalloc(&temp->coordspace, &flat);
    // Gives the unrotated grid the same anchor as the real dataset.
    temp->vectorinfo.extents.TopLeftCorner = top_left_of(header);
    double px = 0, py = 0, qx = 0, qy = 0;
    if (cvt_header_coord_to_cell(temp, &p, &px, &py) != 0)
        px = py = 0;
    if (cvt_header_coord_to_cell(temp, &q, &qx, &qy) != 0)
        qx = qy = 0;
    ef_dshdr(temp);
    ef_coordspace_contents(&flat);
    // If p falls in row 40 and q in row 37.5, the height is 2.5 rows; the sign is dropped.
    double rows = std::fabs(qy - py);
    if (cell_height)
        *cell_height = rows;
    double cx, cy;
    // If either conversion fails, x and y come back as 0 and only z is kept.
    Dscoord result{0, 0, point->z};
    if (cvt_header_coord_to_cell(header, point, &cx, &cy) != 0 ||
        cvt_cell_to_coord(header, cx, cy - rows, &result) != 0)
        result = Dscoord{0, 0, point->z};
    *point_out = result;
}

} // extern "C"
