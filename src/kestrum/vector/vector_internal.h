#pragma once
// Helpers shared by the files of the vector layer.

#include "kestrum/vector/vector_object.h"

#include <algorithm>
#include <cfloat>
#include <string>

namespace kestrum::vector {

inline bool valid_type(int32_t type) {
    return type >= 0 && type <= VOBJ_LAST_TYPE;
}
inline bool is_poly_kind(int32_t type) {
    return type == VOBJ_POLY || type == VOBJ_BOX || type == VOBJ_POLYGON || type == VOBJ_MAP_BOX ||
           type == VOBJ_MAP_POLYGON;
}
inline bool is_group_kind(int32_t type) {
    return type == VOBJ_GROUP || type == VOBJ_SYMBOL || type == VOBJ_ICON;
}
inline bool is_text_kind(int32_t type) {
    return type == VOBJ_TEXT || type == VOBJ_VTEXT;
}
// Corner order: objects in map coordinates of a RAW space have y1 <= y2 (y grows downward);
// every other object has y1 >= y2.
inline bool y_down(const VectorObject *o, int coordtype) {
    return coordtype == 1 && !o->page_flag;
}
// The points a curved object is drawn, measured and bounded by.
inline const KSVDPoint *shape_points(const VectorObject *o, int *n) {
    if (o->poly.curved && o->poly.ncurve > 0) {
        *n = o->poly.ncurve;
        return o->poly.curve;
    }
    *n = o->poly.npts;
    return o->poly.pts;
}

// The least and greatest x and y of points added; empty: greatest finite doubles for the least,
// most negative ones for the greatest.
struct PointBox {
    double min_x = DBL_MAX, min_y = DBL_MAX, max_x = -DBL_MAX, max_y = -DBL_MAX;
    void add(double x, double y) {
        min_x = std::min(min_x, x);
        min_y = std::min(min_y, y);
        max_x = std::max(max_x, x);
        max_y = std::max(max_y, y);
    }
    void add(const KSVDPoint *p, int n) {
        for (int i = 0; i < n; ++i)
            add(p[i].x, p[i].y);
    }
};

// Holds the page state of the page-to-map conversions across a set-up and its conversions.
struct PageLock {
    bool held;
    explicit PageLock(bool take);
    ~PageLock();
    PageLock(const PageLock &) = delete;
    PageLock &operator=(const PageLock &) = delete;
};

// A real as a whole number without undefined conversions: truncated, clamped to +-2^31, NaN 0.
inline long whole_number(double v) {
    if (!(v == v))
        return 0;
    if (v > 2147483647.0)
        return 2147483647L;
    if (v < -2147483648.0)
        return -2147483648L;
    return static_cast<long>(v);
}

// Gives a poly object a copy of the points, in place of any it had.
void set_points(VectorObject *o, const KSVDPoint *points, size_t n);

// Records error 15 with the type number as its text (or "(Null)") and returns 15.
int unknown_type(const VectorObject *object);

// The callback the DXF reader calls at each section and entity (set_flush_x).
void call_flush_callback();

} // namespace kestrum::vector
