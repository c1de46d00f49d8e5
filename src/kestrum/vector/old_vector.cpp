// Datasets of the old element format read as vector objects: two-point vectors become poly lines,
// texts one-line texts, chains of line segments points, poly lines or polygons.

#include "kestrum/vector/old_vector.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_file.h"
#include "vector_internal.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace kestrum::vector;

namespace {

// The list being built by ksv_to_ksvec, which converters called with the append flag extend.
struct Building {
    // Null until the first object is linked. finish passes the addresses of both to v_add_obj, and
    // ksv_to_ksvec copies them out after its loop.
    VectorObject *last = nullptr;
    VectorObject *first = nullptr;
};
// Null while no ksv_to_ksvec runs on this thread; a converter called with append set then only
// returns its object.
thread_local Building *g_building = nullptr;

// Must be the last step of a converter: with append set, the list holds the same object that *out
// points to, so it has to be complete by now.
void finish(VectorObject **out, VectorObject *o, int append) {
    *out = o;
    if (append && g_building)
        v_add_obj(nullptr, g_building->last, o, &g_building->last, &g_building->first);
}

// A type other than VOBJ_POLYGON gives a poly line. Position and box are left to the caller.
VectorObject *poly_of(int32_t type, const std::vector<KSVDPoint> &pts) {
    VectorObject *o = nullptr;
    if (type == VOBJ_POLYGON)
        vs_polygon(&o);
    else
        vs_poly(&o);
    VPolyBody &b = o->poly;
    set_points(o, pts.data(), pts.size());
    b.width = 0.0f;
    b.pen = 1;
    std::fill(b.clr, b.clr + 3, int16_t{0});
    return o;
}

} // namespace

extern "C" {

int convert_vector2d(VectorObject **out, const DatasetHeader * /*header*/, const VecObj *element,
                     int append) {
    const auto *v = static_cast<const Vector2D *>(element->body);
    VectorObject *o = poly_of(VOBJ_POLY, {{v->start.x, v->start.y}, {v->end.x, v->end.y}});
    // The corners keep the direction of the vector and are not sorted: from (1, 2) to (4, 0) gives
    // x1 = 1, y1 = 2, x2 = 4, y2 = 0.
    o->x = o->x1 = v->start.x;
    o->y = o->y1 = v->start.y;
    o->x2 = v->end.x;
    o->y2 = v->end.y;
    finish(out, o, append);
    return 0;
}

int convert_text(VectorObject **out, const DatasetHeader * /*header*/, const VecObj *element,
                 int append) {
    const auto *t = static_cast<const Text *>(element->body);
    VectorObject *o = nullptr;
    vs_text(&o, CoordSys_RAW, t->position.x, t->position.y, 12.0);
    vs_string(o, CoordSys_RAW, t->text, 0);
    VTextBody &b = o->text;
    // The object owns its font string, so the present one is released before a fresh copy takes
    // its place.
    safe_free(b.font);
    b.font = strsave("Courier");
    b.pen = 1;
    b.nlines = 1;
    b.text_tag = 1;
    // The element holds its angle in radians, the object in degrees: pi/2 becomes 90.
    b.rotation = convert_rad_to_degrees(t->angle);
    std::fill(b.clr, b.clr + 3, int16_t{0});
    // Nothing is measured here; v_calc_vtext_bounds can work out the box from the font widths
    // later.
    o->x1 = o->y1 = o->x2 = o->y2 = 0;
    finish(out, o, append);
    return 0;
}

int convert_linesegs(VectorObject **out, const DatasetHeader * /*header*/, const VecObj *element,
                     int append) {
    const auto *l = static_cast<const LineSegs *>(element->body);
    std::vector<KSVDPoint> pts;
    for (const Point2DNode *n = l->first; n; n = n->next)
        pts.push_back({n->point.x, n->point.y});
    VectorObject *o = nullptr;
    // A chain without points gives an error and a null object, and nothing is appended even with
    // append set.
    if (pts.empty()) {
        *out = nullptr;
        return kss_error::unknown_vector_object_type(std::to_string(element->type).c_str());
    }
    // One point in an open chain makes a point object, more make a poly line. A closed chain
    // becomes a polygon however few points it has.
    if (!l->closed && pts.size() == 1) {
        vs_point(&o, CoordSys_RAW, pts[0].x, pts[0].y);
        std::fill(o->point.clr, o->point.clr + 3, int16_t{0});
    } else if (!l->closed) {
        o = poly_of(VOBJ_POLY, pts);
    } else {
        // The polygon repeats its first point at the end: A, B, C is stored as A, B, C, A.
        pts.push_back(pts.front());
        o = poly_of(VOBJ_POLYGON, pts);
    }
    PointBox box;
    box.add(pts.data(), static_cast<int>(pts.size()));
    // The position is the first point of the chain, not a corner of the box, and y1 takes the
    // smaller y whatever the coordinate system.
    o->x = pts[0].x;
    o->y = pts[0].y;
    o->x1 = box.min_x;
    o->y1 = box.min_y;
    o->x2 = box.max_x;
    o->y2 = box.max_y;
    finish(out, o, append);
    return 0;
}

int ksv_to_ksvec_object(VectorFile *file, VectorObject **object) {
    *object = nullptr;
    VecObj *element = nullptr;
    int kind = get_vecobj(file->old, &element);
    // Here the end of the list is an error, as there is no object to return; in ksv_to_ksvec it is
    // the normal way out.
    if (kind == VecObj_EndOfList)
        return kss_error::vector_file_parse_errors();
    int rc;
    switch (kind) {
    case VecObj_Vector2D:
        rc = convert_vector2d(object, file->header, element, 0);
        break;
    case VecObj_Text:
        rc = convert_text(object, file->header, element, 0);
        break;
    case VecObj_LineSegs:
        rc = convert_linesegs(object, file->header, element, 0);
        break;
    default:
        rc = kss_error::unknown_vector_object_type(std::to_string(kind).c_str());
        break;
    }
    // Released whether or not the conversion worked, so a converted object must not point into its
    // element.
    ef_vecobj(&element);
    return rc;
}

int ksv_to_ksvec(VectorObject **last, VectorObject **first, DatasetHeader *header) {
    *last = *first = nullptr;
    EioHandle *reader = nullptr;
    if (int rc = eor_old_vector(&reader, header))
        return rc;
    Building building;
    // Kept and put back after the loop, so that a conversion started inside another on the same
    // thread does not lose the outer list.
    Building *outer = g_building;
    g_building = &building;
    int rc = 0;
    for (;;) {
        VecObj *element = nullptr;
        int kind = get_vecobj(reader, &element);
        if (kind == VecObj_EndOfList)
            break;
        if (!element) {
            rc = kind; // a damaged element: what was converted is kept
            break;
        }
        // The object reaches the list through finish, not through this pointer. An element of
        // another kind adds nothing and the loop goes on.
        VectorObject *o = nullptr;
        if (kind == VecObj_Vector2D)
            convert_vector2d(&o, header, element, 1);
        else if (kind == VecObj_Text)
            convert_text(&o, header, element, 1);
        else if (kind == VecObj_LineSegs)
            convert_linesegs(&o, header, element, 1);
        ef_vecobj(&element);
    }
    // Must happen before the function returns, because building lives on its stack.
    g_building = outer;
    ec_old_vector(reader);
    header->vectorinfo.Type = VecType_KSVEC;
    *last = building.last;
    *first = building.first;
    return rc;
}

} // extern "C"
