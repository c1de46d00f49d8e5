// Areas and lengths of vector objects, scaling in map space and in the cell space of rotated
// datasets, and the extents of objects and object lists.

#include "kestrum/coords/conversion.h"
#include "kestrum/coords/page_coords.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_geometry.h"
#include "vector_internal.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using namespace kestrum::vector;

namespace {

double path_length(const KSVDPoint *p, int n, bool closed) {
    if (n < 2)
        return 0;
    double sum = 0;
    for (int i = 1; i < n; ++i)
        sum += std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
    if (closed)
        sum += std::hypot(p[0].x - p[n - 1].x, p[0].y - p[n - 1].y);
    return sum;
}

void scale_about(double px, double py, double sx, double sy, double dx, double dy, double &x,
                 double &y) {
    x = px + (x - px) * sx + dx;
    y = py + (y - py) * sy + dy;
}

bool has_own_points(const VectorObject *o) {
    return o->type == VOBJ_POLY || o->type == VOBJ_POLYGON || o->type == VOBJ_MAP_POLYGON;
}

struct PageArgs {
    const PageSize *page;
    const CoordSpace *space;
    const Dscoord *top_left;
    const Dscoord *bottom_right;
    bool given() const { return page && space && top_left && bottom_right; }
};

int object_extent(const VectorObject *o, const PageArgs &pa, PointBox &e) {
    if (!o)
        return unknown_type(nullptr);
    if (o->type == VOBJ_SYMBOL || !valid_type(o->type))
        return 0;
    bool paged = o->page_flag && pa.given();
    auto add = [&](double x, double y) {
        if (paged)
            if (int rc = coord_from_page_pi(pa.page, pa.space, pa.top_left, pa.bottom_right, x, y,
                                            &x, &y))
                return rc;
        e.add(x, y);
        return 0;
    };
    PageLock lock(paged);
    if (paged)
        if (int rc = coord_from_page_setup_pi(pa.page))
            return rc;
    if (int rc = add(o->x1, o->y1))
        return rc;
    if (int rc = add(o->x2, o->y2))
        return rc;
    if (o->type == VOBJ_POLY || o->type == VOBJ_POLYGON)
        for (int i = 0; i < o->poly.npts; ++i)
            if (int rc = add(o->poly.pts[i].x, o->poly.pts[i].y))
                return rc;
    return 0;
}

int dataset_extent(const VectorObject *first, const PageArgs &pa, double *max_x, double *max_y,
                   double *min_x, double *min_y) {
    if (!first)
        return unknown_type(nullptr);
    PointBox e;
    for (const VectorObject *o = first; o; o = o->next)
        if (int rc = object_extent(o, pa, e))
            return rc;
    *max_x = e.max_x;
    *max_y = e.max_y;
    *min_x = e.min_x;
    *min_y = e.min_y;
    return 0;
}

} // namespace

namespace kestrum::vector {

PageLock::PageLock(bool take) : held(take) {
    if (held)
        page_coords_lock();
}

PageLock::~PageLock() {
    if (held)
        page_coords_unlock();
}

} // namespace kestrum::vector

extern "C" {

double calc_poly_area(const KSVDPoint *points, int n) {
    if (!points || n < 1)
        return 0;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const KSVDPoint &a = points[i], &b = points[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return std::fabs(sum / 2);
}

double v_calc_area(const VectorObject *object) {
    if (!object || object->page_flag)
        return 0;
    switch (object->type) {
    case VOBJ_BOX:
    case VOBJ_MAP_BOX:
        return std::fabs((object->y1 - object->y2) * (object->x1 - object->x2));
    case VOBJ_POLYGON:
    case VOBJ_MAP_POLYGON: {
        if (object->poly.curved && object->poly.ncurve > 0)
            return object->poly.ncurve < 3
                       ? 0
                       : calc_poly_area(object->poly.curve, object->poly.ncurve);
        return object->poly.npts > 2 ? calc_poly_area(object->poly.pts, object->poly.npts) : 0;
    }
    default:
        return 0;
    }
}

double v_calc_length(const VectorObject *object) {
    if (!object || object->page_flag)
        return 0;
    int n = 0;
    switch (object->type) {
    case VOBJ_POLY: {
        const KSVDPoint *p = shape_points(object, &n);
        return path_length(p, n, false);
    }
    case VOBJ_BOX:
    case VOBJ_MAP_BOX:
        return 2 * std::fabs(object->y1 - object->y2) + 2 * std::fabs(object->x1 - object->x2);
    case VOBJ_POLYGON:
    case VOBJ_MAP_POLYGON: {
        const KSVDPoint *p = shape_points(object, &n);
        return path_length(p, n, true);
    }
    default:
        return 0;
    }
}

int v_scale_object(VectorObject *object, double sx, double sy, double dx, double dy) {
    if (!object || !valid_type(object->type))
        return unknown_type(object);
    double px = object->x, py = object->y;
    scale_about(px, py, sx, sy, dx, dy, object->x1, object->y1);
    scale_about(px, py, sx, sy, dx, dy, object->x2, object->y2);
    if (is_group_kind(object->type)) {
        for (VectorObject *m = object->group.first; m; m = m->next)
            v_scale_object(m, sx, sy, dx, dy);
    } else if (has_own_points(object)) {
        for (int i = 0; i < object->poly.npts; ++i)
            scale_about(px, py, sx, sy, dx, dy, object->poly.pts[i].x, object->poly.pts[i].y);
    } else if (is_text_kind(object->type)) {
        object->text.size = static_cast<float>(object->text.size * sy);
    }
    object->x = px + dx;
    object->y = py + dy;
    return 0;
}

int v_scale_object_tree(VectorObject *first, double sx, double sy, double dx, double dy) {
    for (VectorObject *o = first; o; o = o->next)
        if (int rc = v_scale_object(o, sx, sy, dx, dy))
            return rc;
    return 0;
}

int v_scale_rotated_object_tree(VectorObject *first, double sx, double sy, double dx, double dy) {
    return v_scale_object_tree(first, sx, sy, dx, dy);
}

int v_scale_rotated_object(const DatasetHeader *header, VectorObject *object, double sx, double sy,
                           double dx, double dy) {
    if (!header || !object || !valid_type(object->type))
        return unknown_type(object);
    if (object->page_flag || is_group_kind(object->type))
        return v_scale_object(object, sx, sy, dx, dy);
    double pcx, pcy, qcx, qcy;
    Dscoord p{object->x, object->y, 0}, q{object->x + dx, object->y + dy, 0};
    if (int rc = cvt_header_coord_to_cell(header, &p, &pcx, &pcy))
        return rc;
    if (int rc = cvt_header_coord_to_cell(header, &q, &qcx, &qcy))
        return rc;
    double ddx = qcx - pcx, ddy = qcy - pcy;
    auto scale = [&](double &x, double &y) {
        Dscoord c{x, y, 0};
        double cx, cy;
        if (int rc = cvt_header_coord_to_cell(header, &c, &cx, &cy))
            return rc;
        Dscoord out{};
        if (int rc = cvt_cell_to_coord(header, pcx + (cx - pcx) * sx + ddx,
                                       pcy + (cy - pcy) * sy + ddy, &out))
            return rc;
        x = out.x;
        y = out.y;
        return 0;
    };
    if (int rc = scale(object->x1, object->y1))
        return rc;
    if (int rc = scale(object->x2, object->y2))
        return rc;
    if (has_own_points(object))
        for (int i = 0; i < object->poly.npts; ++i)
            if (int rc = scale(object->poly.pts[i].x, object->poly.pts[i].y))
                return rc;
    if (is_text_kind(object->type))
        object->text.size = static_cast<float>(object->text.size * sy);
    Dscoord moved{};
    if (int rc = cvt_cell_to_coord(header, pcx + ddx, pcy + ddy, &moved))
        return rc;
    object->x = moved.x;
    object->y = moved.y;
    if (has_own_points(object) && object->poly.curved) {
        if (object->type != VOBJ_MAP_POLYGON)
            v_set_spline(object, header->coordspace.coordinate_type, 1);
        v_set_rotated_bounds(object, header);
    }
    return 0;
}

int find_extents_of_object_pi(const VectorObject *object, const PageSize *page,
                              const CoordSpace *space, const Dscoord *top_left,
                              const Dscoord *bottom_right, double *max_x, double *max_y,
                              double *min_x, double *min_y) {
    PointBox e;
    int rc = object_extent(object, PageArgs{page, space, top_left, bottom_right}, e);
    *max_x = e.max_x;
    *max_y = e.max_y;
    *min_x = e.min_x;
    *min_y = e.min_y;
    return rc;
}

int find_extents_of_object(const VectorObject *object, double *max_x, double *max_y, double *min_x,
                           double *min_y) {
    return find_extents_of_object_pi(object, nullptr, nullptr, nullptr, nullptr, max_x, max_y,
                                     min_x, min_y);
}

int find_extents_of_dataset_pi(const VectorObject *first, const PageSize *page,
                               const CoordSpace *space, const Dscoord *top_left,
                               const Dscoord *bottom_right, double *max_x, double *max_y,
                               double *min_x, double *min_y) {
    return dataset_extent(first, PageArgs{page, space, top_left, bottom_right}, max_x, max_y, min_x,
                          min_y);
}

int find_extents_of_dataset(const VectorObject *first, double *max_x, double *max_y, double *min_x,
                            double *min_y) {
    return dataset_extent(first, PageArgs{nullptr, nullptr, nullptr, nullptr}, max_x, max_y, min_x,
                          min_y);
}

} // extern "C"
