// Vector objects: constructors, attribute setters, point editing, deep copy, group splitting, the
// list operations and freeing.

#include "kestrum/vector/vector_object.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_fonts.h"
#include "kestrum/vector/vector_geometry.h"
#include "vector_internal.h"

#include <cmath>
#include <cstring>
#include <string>

using namespace kestrum::vector;

namespace kestrum::vector {

// Builds vector objects as one struct with a kind-specific body, edits them, links them into
// doubly linked lists and frees them. new_object supplies the defaults, the constructors fill in
// coordinates, and the geometry calls then work out the bounding box again after changes to
// points, text or font. Attribute setters go through set_on, which walks down into groups. In a
// list, next leads towards the front-most object (last) and prev towards the back-most (first),
// and a group holds its members in a list of the same form. An object owns its attribute string,
// points, curve, text lines, font and group members, so copying duplicates them and freeing
// releases them.
int unknown_type(const VectorObject *object) {
    if (!object)
        return kss_error::unknown_vector_object_type("(Null)");
    return kss_error::unknown_vector_object_type(std::to_string(object->type).c_str());
}

// Replaces the points with a copy of the caller's n points. The old array is freed before the
// copy, so points must not lie inside this object's own array. With n of 0 the object ends with a
// null array and a zero count. Neither the curve nor the box is worked out again here.
void set_points(VectorObject *o, const KSVDPoint *points, size_t n) {
    safe_free(o->poly.pts);
    o->poly.pts = nullptr;
    if (n > 0) {
        o->poly.pts = static_cast<KSVDPoint *>(malloc_array_or_die(n, sizeof(KSVDPoint)));
        memcpy(o->poly.pts, points, n * sizeof(KSVDPoint));
    }
    o->poly.npts = static_cast<int32_t>(n);
}

// Returns a pointer into the object itself, so writing through it changes the colour in place. The
// group kinds have no colour of their own and give null, which callers must test for.
int16_t *object_colour(VectorObject *o) {
    switch (o->type) {
    case VOBJ_POINT:
        return o->point.clr;
    case VOBJ_OVAL:
        return o->oval.clr;
    case VOBJ_TEXT:
    case VOBJ_VTEXT:
        return o->text.clr;
    default:
        return is_poly_kind(o->type) ? o->poly.clr : nullptr;
    }
}

} // namespace kestrum::vector

namespace {

// Sets just the defaults that differ from zero. Code further on reads links, attrib, counts and
// line pointers that are not assigned here, so it depends on malloc_or_die handing out a zeroed
// block.
VectorObject *new_object(int32_t type) {
    auto *o = static_cast<VectorObject *>(malloc_or_die(sizeof(VectorObject)));
    o->type = type;
    switch (type) {
    case VOBJ_POINT:
        std::fill(o->point.clr, o->point.clr + 3, int16_t{-1});
        break;
    case VOBJ_OVAL:
        o->oval.width = 1.0f;
        std::fill(o->oval.clr, o->oval.clr + 3, int16_t{-1});
        break;
    case VOBJ_TEXT:
    case VOBJ_VTEXT:
        // The font name is a separate heap copy, because vf_text and v_set_font free it.
        o->text.font = strsave(KSVEC_get_vector_default_font_name());
        std::fill(o->text.clr, o->text.clr + 3, int16_t{-1});
        break;
    case VOBJ_GROUP:
    case VOBJ_SYMBOL:
    case VOBJ_ICON:
        break;
    default: // the poly kinds
        o->poly.width = 1.0f;
        std::fill(o->poly.clr, o->poly.clr + 3, int16_t{-1});
        // The three flags follow from the kind: a map box gets closed, is_box and is_map all 1, a
        // map polygon gets 1, 0, 1, and an open line gets 0, 0, 0.
        o->poly.closed = type != VOBJ_POLY;
        o->poly.is_box = type == VOBJ_BOX || type == VOBJ_MAP_BOX;
        o->poly.is_map = type == VOBJ_MAP_BOX || type == VOBJ_MAP_POLYGON;
        break;
    }
    return o;
}

int box_object(VectorObject **out, int32_t type, int coordtype, double x1, double y1, double x2,
               double y2) {
    VectorObject *o = new_object(type);
    o->x = x1;
    o->y = y1;
    o->x1 = x1;
    o->y1 = y1;
    o->x2 = x2;
    o->y2 = y2;
    *out = o;
    // The object is handed out before its bounds are worked out, so on a non-zero return the
    // caller still holds an object that it must free. vs_point, vs_text, vs_vtext and vs_group
    // follow the same rule.
    return v_set_bounds(o, coordtype);
}

void free_lines(VectorObject *o) {
    for (TextLine *line = o->text.first_line; line;) {
        // The link is read before the line that holds it is freed.
        TextLine *next = line->next;
        safe_free(line);
        line = next;
    }
    o->text.first_line = o->text.last_line = nullptr;
    o->text.nlines = 0;
}

void free_poly_points(VectorObject *o) {
    safe_free(o->poly.pts);
    o->poly.pts = nullptr;
    o->poly.npts = 0;
    // ncurve decides whether curve is released: with a count of 0 the pointer is merely dropped.
    // Code that gives the object a curve must therefore keep the count positive.
    if (o->poly.ncurve > 0)
        safe_free(o->poly.curve);
    o->poly.curve = nullptr;
    o->poly.ncurve = 0;
}

int32_t *pen_of(VectorObject *o) {
    switch (o->type) {
    case VOBJ_POINT:
        return &o->point.pen;
    case VOBJ_OVAL:
        return &o->oval.pen;
    case VOBJ_TEXT:
    case VOBJ_VTEXT:
        return &o->text.pen;
    default:
        return is_poly_kind(o->type) ? &o->poly.pen : nullptr;
    }
}

// Points, texts and groups have no width and give null, so v_set_width leaves them alone and still
// reports success. fill_of works the same way.
float *width_of(VectorObject *o) {
    return o->type == VOBJ_OVAL ? &o->oval.width : is_poly_kind(o->type) ? &o->poly.width : nullptr;
}

int32_t *fill_of(VectorObject *o) {
    return o->type == VOBJ_OVAL ? &o->oval.fill : is_poly_kind(o->type) ? &o->poly.fill : nullptr;
}

// The check every setter makes first: 15 for a null object or an unknown kind.
int check(VectorObject *o) {
    return !o || !valid_type(o->type) ? unknown_type(o) : 0;
}

// Runs a setter's change on the object, or on every member of a group (from the front-most to the
// back-most, the group itself unchanged); the first error stops.
template <class Fn> int set_on(VectorObject *object, Fn change) {
    if (int rc = check(object))
        return rc;
    if (!is_group_kind(object->type))
        return change(object);
    // Nested groups are handled by recursion. There is no rollback: if the second of three members
    // fails, the first keeps its new value and the third is never reached.
    for (VectorObject *m = object->group.last; m; m = m->prev)
        if (int rc = set_on(m, change))
            return rc;
    return 0;
}

// Map polygons are left out: their curved flag can be stored by vs_poly_pts, but no spline is
// requested for them.
bool curve_kind(const VectorObject *o) {
    return o->type == VOBJ_POLY || o->type == VOBJ_POLYGON;
}

// After the points of a line or polygon changed: its curve, then its box.
int refresh_shape(VectorObject *o, int coordtype) {
    if (curve_kind(o) && o->poly.curved)
        if (int rc = v_set_spline(o, coordtype, 1))
            return rc;
    return v_set_bounds(o, coordtype);
}

// Takes an object out of the list that last and first describe. A missing neighbour means the
// object sits at that end, so the end pointer moves; for a sole member both ends become null. The
// object must really belong to this list, since one with no links would otherwise empty it. Its
// own links are cleared last, after they have been used.
void unlink_object(VectorObject *object, VectorObject **last, VectorObject **first) {
    if (object->prev)
        object->prev->next = object->next;
    else
        *first = object->next;
    if (object->next)
        object->next->prev = object->prev;
    else
        *last = object->prev;
    object->next = object->prev = nullptr;
}

} // namespace

extern "C" {

int vs_point(VectorObject **out, int coordtype, double x, double y) {
    VectorObject *o = new_object(VOBJ_POINT);
    o->x = x;
    o->y = y;
    *out = o;
    return v_set_bounds(o, coordtype);
}

int vs_box(VectorObject **out, int coordtype, double x1, double y1, double x2, double y2) {
    return box_object(out, VOBJ_BOX, coordtype, x1, y1, x2, y2);
}

int vs_map_box(VectorObject **out, int coordtype, double x1, double y1, double x2, double y2) {
    return box_object(out, VOBJ_MAP_BOX, coordtype, x1, y1, x2, y2);
}

int vs_oval(VectorObject **out, int coordtype, double x1, double y1, double x2, double y2) {
    return box_object(out, VOBJ_OVAL, coordtype, x1, y1, x2, y2);
}

int vs_text(VectorObject **out, int coordtype, double x, double y, double size) {
    VectorObject *o = new_object(VOBJ_TEXT);
    o->x = x;
    o->y = y;
    // A negative size is stored as its magnitude, so -12 becomes 12.
    o->text.size = static_cast<float>(std::fabs(size));
    *out = o;
    return v_set_bounds(o, coordtype);
}

int vs_vtext(VectorObject **out, int coordtype, double x, double y, double size) {
    VectorObject *o = new_object(VOBJ_VTEXT);
    o->x = x;
    o->y = y;
    // The sign is kept while the bounds are calculated and removed straight afterwards. Later
    // recalculations, such as the one in vs_string, therefore see a positive size.
    o->text.size = static_cast<float>(size);
    *out = o;
    int rc = v_calc_vtext_bounds(o, coordtype);
    o->text.size = std::fabs(o->text.size);
    return rc;
}

// Starts without points and without computed bounds; vs_poly_pts supplies both.
int vs_poly(VectorObject **out) {
    *out = new_object(VOBJ_POLY);
    return 0;
}

int vs_polygon(VectorObject **out) {
    *out = new_object(VOBJ_POLYGON);
    return 0;
}

int vs_map_polygon(VectorObject **out) {
    *out = new_object(VOBJ_MAP_POLYGON);
    return 0;
}

int vs_group(VectorObject **out, int coordtype, VectorObject *last, VectorObject *first) {
    if (!last || !first)
        return kss_error::invalid_vector_object();
    VectorObject *o = new_object(VOBJ_GROUP);
    // The members must already be linked to each other from last through prev to first. The group
    // takes them over as they stand, and vf_group later frees them with it.
    o->group.last = last;
    o->group.first = first;
    *out = o;
    int rc = v_set_bounds(o, coordtype);
    // A group has no position of its own, so it takes the x1, y1 corner of its box once that is
    // known.
    o->x = o->x1;
    o->y = o->y1;
    return rc;
}

// Makes a group that may be empty, without computing bounds. vs_clone_obj starts from such a group
// and attaches the copied members afterwards.
int vs_group_allow_null(VectorObject **out, VectorObject *last, VectorObject *first) {
    VectorObject *o = new_object(VOBJ_GROUP);
    o->group.last = last;
    o->group.first = first;
    *out = o;
    return 0;
}

int vs_string(VectorObject *object, int coordtype, const char *text, int append) {
    if (!object || !is_text_kind(object->type))
        return 0;
    // Any append value other than 1 discards the existing lines first. In that case text must not
    // point into one of this object's own lines, which would be gone before it is copied.
    if (append != 1)
        free_lines(object);
    auto *line = static_cast<TextLine *>(malloc_or_die(sizeof(TextLine)));
    if (text) {
        // Longer text is cut to VTEXT_LINE_SIZE bytes. The terminator goes at index n, so the
        // line's buffer needs room for one byte more than that.
        size_t n = std::min(strlen(text), static_cast<size_t>(VTEXT_LINE_SIZE));
        memcpy(line->text, text, n);
        line->text[n] = '\0';
    }
    line->prev = object->text.last_line;
    if (object->text.last_line)
        object->text.last_line->next = line;
    else
        object->text.first_line = line;
    object->text.last_line = line;
    object->text.nlines++;
    return v_calc_vtext_bounds(object, coordtype);
}

int vs_poly_pts(VectorObject *object, int coordtype, int n, const KSVDPoint *points, int curved,
                int append) {
    if (!object || !is_poly_kind(object->type))
        return 0;
    bool keep = append == 1;
    // One curved setting covers the whole object, so points with a different setting cannot be
    // added to existing ones. An object without points accepts either setting.
    if (keep && object->poly.npts > 0 && object->poly.curved != curved)
        return kss_error::vector_object_without_points();
    // Arbitrary points need not form a rectangle, so a box given points becomes the matching
    // polygon kind. This happens even when n is 0 or points is null.
    if (object->type == VOBJ_BOX)
        object->type = VOBJ_POLYGON;
    else if (object->type == VOBJ_MAP_BOX)
        object->type = VOBJ_MAP_POLYGON;
    if (!keep)
        free_poly_points(object);
    object->poly.curved = curved;
    if (n > 0 && points) {
        // With 3 points present and 2 added, the array grows to 5 and the new ones are copied from
        // position 3. The array may move while growing, so points must not refer to this object's
        // own array.
        size_t total = static_cast<size_t>(object->poly.npts) + static_cast<size_t>(n);
        object->poly.pts = static_cast<KSVDPoint *>(
            realloc_array_or_die(object->poly.pts, total, sizeof(KSVDPoint)));
        memcpy(object->poly.pts + object->poly.npts, points,
               static_cast<size_t>(n) * sizeof(KSVDPoint));
        object->poly.npts = static_cast<int32_t>(total);
    }
    if (object->type == VOBJ_POLYGON || object->type == VOBJ_MAP_POLYGON)
        object->poly.closed = 1;
    return refresh_shape(object, coordtype);
}

int vs_poly_pt_insert(VectorObject *object, int coordtype, int index, const KSVDPoint *point) {
    if (!object || !point)
        return unknown_type(nullptr);
    if ((object->type != VOBJ_POLY && object->type != VOBJ_POLYGON &&
         object->type != VOBJ_MAP_POLYGON) ||
        index < -1 || index > object->poly.npts)
        return kss_error::invalid_vector_object();
    int n = object->poly.npts;
    // Index k puts the point after point k: at position k + 1, clamped to the end.
    int at = index == -1 ? 0 : std::min(index + 1, n);
    // For 3 points, index -1 inserts at position 0, index 0 at position 1, and both 2 and 3 at
    // position 3, the end. The array may move here and point is read afterwards, so point must not
    // refer to an element of it.
    object->poly.pts = static_cast<KSVDPoint *>(
        realloc_array_or_die(object->poly.pts, static_cast<size_t>(n) + 1, sizeof(KSVDPoint)));
    // Source and destination overlap, which memmove allows and memcpy does not. Inserting at the
    // end moves zero bytes.
    memmove(object->poly.pts + at + 1, object->poly.pts + at,
            static_cast<size_t>(n - at) * sizeof(KSVDPoint));
    object->poly.pts[at] = *point;
    object->poly.npts = n + 1;
    // The curve is derived from the points, so it is redone after the count has changed and before
    // the box is.
    if (curve_kind(object))
        if (int rc = v_set_spline(object, coordtype, object->poly.curved))
            return rc;
    return v_set_bounds(object, coordtype);
}

int vs_poly_pt_delete(VectorObject *object, int coordtype, int index) {
    if (!object)
        return unknown_type(nullptr);
    if ((object->type != VOBJ_POLY && object->type != VOBJ_POLYGON &&
         object->type != VOBJ_MAP_POLYGON) ||
        index < 0 || index >= object->poly.npts)
        return kss_error::invalid_vector_object();
    int n = object->poly.npts;
    // Closes the gap by moving the later points down one place; for the last index nothing moves.
    // The block keeps its size, and npts alone says how many points count.
    memmove(object->poly.pts + index, object->poly.pts + index + 1,
            static_cast<size_t>(n - index - 1) * sizeof(KSVDPoint));
    object->poly.npts = n - 1;
    if (curve_kind(object))
        if (int rc = v_set_spline(object, coordtype, object->poly.curved))
            return rc;
    return v_set_bounds(object, coordtype);
}

// Makes a deep copy that belongs to no list. The output is null if the source is rejected; after
// that the copy is handed out even when a later step fails, so the caller must look at both the
// return code and the pointer. Without copy_attrib the attribute string is not copied, and the
// flag is passed on to group members too.
int vs_clone_obj(const VectorObject *source, VectorObject **out, int coordtype, int copy_attrib) {
    *out = nullptr;
    if (!source || !valid_type(source->type))
        return unknown_type(nullptr);
    VectorObject *o = nullptr;
    int rc = 0;
    switch (source->type) {
    case VOBJ_POLY:
    case VOBJ_POLYGON:
    case VOBJ_MAP_POLYGON:
    case VOBJ_BOX:
    case VOBJ_MAP_BOX: {
        bool box = source->type == VOBJ_BOX || source->type == VOBJ_MAP_BOX;
        if (source->type == VOBJ_BOX)
            vs_box(&o, coordtype, source->x1, source->y1, source->x2, source->y2);
        else if (source->type == VOBJ_MAP_BOX)
            vs_map_box(&o, coordtype, source->x1, source->y1, source->x2, source->y2);
        else
            o = new_object(source->type);
        const VPolyBody &s = source->poly;
        VPolyBody &d = o->poly;
        d.is_box = s.is_box;
        d.closed = s.closed;
        d.is_map = s.is_map;
        d.map_tag = s.map_tag;
        d.line_tag = s.line_tag;
        d.width = s.width;
        d.pen = s.pen;
        d.curved = s.curved;
        d.line_seq = s.line_seq;
        d.fill = s.fill;
        memcpy(d.clr, s.clr, sizeof d.clr);
        if (!box) {
            d.curved = 0; // no points yet: the copy takes the source's setting with them
            rc = vs_poly_pts(o, coordtype, s.npts, s.pts, s.curved, 1);
            if (rc == 0 && curve_kind(o))
                rc = v_set_spline(o, coordtype, s.curved);
            d.curved = s.curved;
            // Position and box are taken from the source, replacing what the point and spline
            // calls worked out.
            o->x = source->x;
            o->y = source->y;
            o->x1 = source->x1;
            o->y1 = source->y1;
            o->x2 = source->x2;
            o->y2 = source->y2;
        }
        break;
    }
    case VOBJ_OVAL:
        vs_oval(&o, coordtype, source->x1, source->y1, source->x2, source->y2);
        // The whole body can be assigned because the oval holds no memory of its own to free:
        // vf_oval releases just attrib and the object. The point case below relies on the same
        // thing. The box is then redone with the copied width in place.
        o->oval = source->oval;
        rc = v_set_bounds(o, coordtype);
        break;
    case VOBJ_TEXT:
    case VOBJ_VTEXT: {
        if (source->type == VOBJ_VTEXT)
            vs_vtext(&o, coordtype, source->x, source->y, source->text.size);
        else
            vs_text(&o, coordtype, source->x, source->y, source->text.size);
        const VTextBody &s = source->text;
        VTextBody &d = o->text;
        if (source->type == VOBJ_TEXT)
            d.text_tag = s.text_tag;
        d.just = s.just;
        d.font_style = s.font_style;
        d.pen = s.pen;
        d.rotation = s.rotation;
        // The constructor has already stored a default font name, which must be freed before the
        // source's name takes its place.
        safe_free(d.font);
        d.font = strsave(s.font);
        memcpy(d.clr, s.clr, sizeof d.clr);
        for (const TextLine *line = s.first_line; line; line = line->next)
            vs_string(o, coordtype, line->text, 1);
        d.nlines = s.nlines;
        if (source->type == VOBJ_VTEXT) {
            o->x1 = source->x1;
            o->y1 = source->y1;
            o->x2 = source->x2;
            o->y2 = source->y2;
            o->page_flag = source->page_flag;
            rc = v_set_bounds(o, coordtype);
        }
        break;
    }
    case VOBJ_POINT:
        vs_point(&o, coordtype, source->x, source->y);
        o->point = source->point;
        break;
    default: { // the group kinds
        vs_group_allow_null(&o, nullptr, nullptr);
        VectorObject *made = nullptr;
        // Members are copied from front to back, and each further clone goes directly behind the
        // previous one, which keeps the order. For A, B, C from the front, A first fills both
        // ends, then B and C in turn become first. If a member fails, the loop stops and the group
        // keeps the clones already attached.
        for (const VectorObject *m = source->group.last; m; m = m->prev) {
            VectorObject *clone = nullptr;
            rc = vs_clone_obj(m, &clone, coordtype, copy_attrib);
            if (rc)
                break;
            if (!made) {
                o->group.last = o->group.first = clone;
            } else {
                rc = v_add_obj(made, nullptr, clone, &o->group.last, &o->group.first);
                if (rc)
                    break;
            }
            made = clone;
        }
        o->x = source->x;
        o->y = source->y;
        o->x1 = source->x1;
        o->y1 = source->y1;
        o->x2 = source->x2;
        o->y2 = source->y2;
        break;
    }
    }
    // Symbols and icons were created as plain groups above, so the real kind is restored here.
    o->type = source->type;
    o->page_flag = source->page_flag;
    o->mod_status = source->mod_status;
    if (copy_attrib)
        o->attrib = source->attrib ? strsave(source->attrib) : nullptr;
    *out = o;
    return rc;
}

// Dissolves a group into the list that held it, nested groups included. The neighbours are not
// read from the group, so after must give the object in front of it and before the one behind it.
// For the list b, group, a with members M1 (back) and M2 (front), the result is b, M1, M2, a, and
// *after ends as M1. An object of another kind is left as it is, with 0 returned.
int v_group_split(VectorObject **after, VectorObject **before, VectorObject **group,
                  VectorObject **last, VectorObject **first) {
    if (!group || !*group)
        return unknown_type(nullptr);
    VectorObject *g = *group;
    if (!valid_type(g->type))
        return unknown_type(g);
    if (!is_group_kind(g->type))
        return 0;
    VectorObject *a = after ? *after : nullptr;
    VectorObject *b = before ? *before : nullptr;
    // The group leaves the list first, so that a group without members leaves its neighbours
    // linked to each other.
    if (b)
        b->next = a;
    else if (first)
        *first = a;
    if (a)
        a->prev = b;
    else if (last)
        *last = b;
    for (VectorObject *m = g->group.last; m;) {
        // Saved first, since adding the member to the outer list overwrites its links and
        // splitting a nested group frees it.
        VectorObject *prev = m->prev;
        if (is_group_kind(m->type)) {
            VectorObject *nested = m;
            // The nested call moves a on to the last object it placed, so the next member lands
            // directly behind that one.
            if (int rc = v_group_split(&a, &b, &nested, last, first))
                return rc;
        } else {
            m->next = m->prev = nullptr;
            if (int rc = v_add_obj(a, b, m, last, first))
                return rc;
            a = m;
        }
        if (after)
            *after = a;
        m = prev;
    }
    // The members now belong to the outer list, so just the group's shell and its attribute string
    // are freed, not the members.
    g->group.last = g->group.first = nullptr;
    safe_free(g->attrib);
    safe_free(g);
    *group = nullptr;
    return 0;
}

int v_set_clr(VectorObject *object, int red, int green, int blue) {
    // One component outside -1 to 255 resets all three: 300, 10, 10 is stored as -1, -1, -1.
    auto ok = [](int v) { return v >= -1 && v <= 255; };
    if (!ok(red) || !ok(green) || !ok(blue))
        red = green = blue = -1;
    return set_on(object, [&](VectorObject *o) {
        if (int16_t *clr = kestrum::vector::object_colour(o)) {
            clr[0] = static_cast<int16_t>(red);
            clr[1] = static_cast<int16_t>(green);
            clr[2] = static_cast<int16_t>(blue);
        }
        return 0;
    });
}

int v_set_width(VectorObject *object, float width) {
    return set_on(object, [&](VectorObject *o) {
        if (float *w = width_of(o))
            *w = width < 0 ? 1 : width;
        return 0;
    });
}

int v_set_pen(VectorObject *object, int pen) {
    return set_on(object, [&](VectorObject *o) {
        if (int32_t *p = pen_of(o))
            *p = pen < 0 ? 0 : pen;
        return 0;
    });
}

int v_set_fill(VectorObject *object, int fill) {
    return set_on(object, [&](VectorObject *o) {
        if (int32_t *f = fill_of(o))
            *f = fill < 0 ? 0 : fill;
        return 0;
    });
}

int v_set_curved(VectorObject *object, int coordtype, int curved) {
    return set_on(object, [&](VectorObject *o) {
        if (!curve_kind(o))
            return 0;
        // The setting is stored before the spline is worked out, so it stays changed even if that
        // step returns an error.
        o->poly.curved = curved;
        return v_set_spline(o, coordtype, curved);
    });
}

int v_set_font(VectorObject *object, int coordtype, const char *font, int style) {
    return set_on(object, [&](VectorObject *o) {
        if (!is_text_kind(o->type))
            return 0;
        // The old name is freed before the new one is copied, so font must not be the object's own
        // font string. A null font selects the default name.
        safe_free(o->text.font);
        o->text.font = strsave(font ? font : KSVEC_get_vector_default_font_name());
        // Styles above 3 become 0; a negative style is stored as given.
        o->text.font_style = style > 3 ? 0 : style;
        return v_set_bounds(o, coordtype);
    });
}

int v_set_rotation(VectorObject *object, int coordtype, float degrees) {
    return set_on(object, [&](VectorObject *o) {
        if (!is_text_kind(o->type))
            return 0;
        o->text.rotation = degrees;
        return v_set_bounds(o, coordtype);
    });
}

int v_set_text_size(VectorObject *object, int coordtype, float size) {
    // This test comes before the object is looked at, so a negative size gives this error even for
    // a null object, and no group member is changed.
    if (size < 0)
        return kss_error::invalid_vector_object();
    return set_on(object, [&](VectorObject *o) {
        if (!is_text_kind(o->type))
            return 0;
        o->text.size = size;
        return o->type == VOBJ_TEXT ? v_set_bounds(o, coordtype)
                                    : v_calc_vtext_bounds(o, coordtype);
    });
}

int v_set_just(VectorObject *object, int just) {
    return set_on(object, [&](VectorObject *o) {
        // Values outside 0 to 2 fall back to 0, so 3 and -1 both give 0.
        if (is_text_kind(o->type))
            o->text.just = just < 0 || just > 2 ? 0 : just;
        return 0;
    });
}

// Does not use set_on, so for a group the string goes on the group itself and not on its members.
// When replacing, text must not be the object's current string, which is freed first.
int v_set_attrib(VectorObject *object, const char *text, int append) {
    if (int rc = check(object))
        return rc;
    if (append == 1) {
        strsave_concat(&object->attrib, text ? text : "");
    } else {
        safe_free(object->attrib);
        object->attrib = text ? strsave(text) : nullptr;
    }
    return 0;
}

int v_set_mod_status(VectorObject *object, int status) {
    if (object)
        object->mod_status = status;
    return 0;
}

// Links object between two neighbours, which should be adjacent. A null next makes it the front
// end and a null prev the back end; with both null it becomes the sole entry and overwrites
// whichever end pointers are given. The object's old links are overwritten without repair, so it
// must be out of its former list beforehand.
int v_add_obj(VectorObject *next, VectorObject *prev, VectorObject *object, VectorObject **last,
              VectorObject **first) {
    if (!object || object == next || object == prev)
        return kss_error::invalid_vector_list_addition();
    object->next = next;
    object->prev = prev;
    if (next)
        next->prev = object;
    else if (last)
        *last = object;
    if (prev)
        prev->next = object;
    else if (first)
        *first = object;
    return 0;
}

VectorObject *v_move_to_back(VectorObject *object, VectorObject **last, VectorObject **first) {
    if (!object || !last || !first || !*first || *first == object)
        return object;
    // Unlinking comes first so that *first names the remaining back-most object. It cannot be null
    // then, because a sole member is equal to *first and has already returned.
    unlink_object(object, last, first);
    v_add_obj(*first, nullptr, object, last, first);
    return object;
}

VectorObject *v_move_to_front(VectorObject *object, VectorObject **last, VectorObject **first) {
    if (!object || !last || !first || !*last || *last == object)
        return object;
    unlink_object(object, last, first);
    v_add_obj(nullptr, *last, object, last, first);
    return object;
}

// If the object sits at an end of the list, the pointer for that end is written, so last and first
// must both be valid there.
int vf_obj_from_list(VectorObject *object, VectorObject **last, VectorObject **first) {
    if (!object)
        return 0;
    unlink_object(object, last, first);
    return vf_obj(object);
}

// Frees the object without mending its neighbours' links; vf_obj_from_list is the call for an
// object still in a list. Null is not tested here, but vf_obj does so before it dispatches.
int vf_poly(VectorObject *object) {
    free_poly_points(object);
    safe_free(object->attrib);
    safe_free(object);
    return 0;
}

int vf_box(VectorObject *object) {
    return vf_poly(object);
}
int vf_polygon(VectorObject *object) {
    return vf_poly(object);
}

int vf_oval(VectorObject *object) {
    safe_free(object->attrib);
    safe_free(object);
    return 0;
}

int vf_point(VectorObject *object) {
    // Neither a point nor an oval owns anything beyond its attribute string, so one routine serves
    // both.
    return vf_oval(object);
}

int vf_text(VectorObject *object) {
    free_lines(object);
    safe_free(object->text.font);
    safe_free(object->attrib);
    safe_free(object);
    return 0;
}

int vf_vtext(VectorObject *object) {
    return vf_text(object);
}

int vf_group(VectorObject *object) {
    for (VectorObject *m = object->group.last; m;) {
        // prev is read before vf_obj frees the member. Nested groups are released through the same
        // call, down to their innermost members.
        VectorObject *prev = m->prev;
        vf_obj(m);
        m = prev;
    }
    safe_free(object->attrib);
    safe_free(object);
    return 0;
}

int vf_obj(VectorObject *object) {
    if (!object)
        return 0;
    switch (object->type) {
    case VOBJ_POLY:
        return vf_poly(object);
    case VOBJ_BOX:
    case VOBJ_MAP_BOX:
        return vf_box(object);
    case VOBJ_OVAL:
        return vf_oval(object);
    case VOBJ_TEXT:
        return vf_text(object);
    case VOBJ_POLYGON:
    case VOBJ_MAP_POLYGON:
        return vf_polygon(object);
    case VOBJ_GROUP:
    case VOBJ_SYMBOL:
    case VOBJ_ICON:
        return vf_group(object);
    case VOBJ_POINT:
        return vf_point(object);
    case VOBJ_VTEXT:
        return vf_vtext(object);
    default:
        // An unknown kind is reported and nothing is freed, as the kind is what tells which body
        // pointers the object owns.
        return unknown_type(object);
    }
}

// Empties a whole list, walking from *last through prev, so a null last means that no object is
// freed. Both ends are then set to null so that the caller keeps no pointer to freed objects.
int ef_ksvec(VectorObject **last, VectorObject **first) {
    VectorObject *o = last ? *last : nullptr;
    while (o) {
        VectorObject *prev = o->prev;
        vf_obj(o);
        o = prev;
    }
    if (last)
        *last = nullptr;
    if (first)
        *first = nullptr;
    return 0;
}

} // extern "C"
