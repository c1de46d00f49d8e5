// Writing vector objects as text records: one record per object, in the current layout or in the
// 4.2 layout of old headers.

#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/old_vector.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_file.h"
#include "ksv_io.h"
#include "ksv_text.h"
#include "vector_internal.h"

#include <cmath>
#include <cstring>
#include <string>

using namespace kestrum::vector;

namespace {

// Turns each object into one text record and hands it to the file's output, choosing the record's
// form from the object's type and its flags. vp_obj and vp_all_obj are the entries that check the
// file's writing state; they go through write_object to the vp_ function of the type, and groups
// come back to vp_all_obj for their members. A vp_ function returns 0 once its record is written
// and another value when it wrote nothing, which tells the two entries whether a separator is due.
// The number of decimals is settled once per file and then shared by its records.
int decimals_of(VectorFile *f, const VectorObject *o) {
    // Zero means not decided yet. The first record settles the count for the whole file, so a
    // header changed after that has no effect on it; with no header the count is 3.
    if (f->decimals == 0) {
        const CoordSpace *cs = f->header ? &f->header->coordspace : nullptr;
        bool geographic =
            cs && (cs->coordinate_type == CoordSys_LL ||
                   (cs->projection && KSS_strcasecmp(cs->projection, "GEODETIC") == 0));
        f->decimals = geographic ? 10 : 3;
    }
    // The page flag overrides the file's count for this object only; the cached value stays as it
    // is for the others.
    return o->page_flag ? 7 : f->decimals;
}

void put(VectorFile *f, const std::string &s) {
    f->state->out.write(s);
}

// The attribute field with its comma: the escaped text in double quotes, or nothing.
void attribute(std::string &out, const char *text) {
    // A null or empty text still yields the comma, so the fields after it keep their places in the
    // record.
    if (text && *text) {
        out += '"';
        // Escaping keeps a quote in the text from ending the field and a line feed from splitting
        // the line: the text a"b goes out as "a\"b" and then the comma.
        for (const char *p = text; *p; ++p) {
            switch (*p) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out += *p;
            }
        }
        out += '"';
    }
    out += ',';
}

// Each of the three numbers brings its own comma, so a caller appends the next field directly.
void colours(std::string &out, const int16_t *clr) {
    for (int i = 0; i < 3; ++i) {
        append_int(out, clr[i]);
        out += ',';
    }
}

// The four box numbers, each followed by a comma.
void vp_bbox(std::string &out, const VectorObject *o, int p) {
    for (double v : {o->x1, o->y1, o->x2, o->y2}) {
        append_coord(out, v, p);
        out += ',';
    }
}

// Adds no comma after y, unlike vp_bbox, because point_list decides what separates two points.
void vp_poly_point(std::string &out, const KSVDPoint &pt, int p) {
    append_coord(out, pt.x, p);
    out += ',';
    append_coord(out, pt.y, p);
}

// The points "x,y" separated by commas, a line feed before every twentieth (not before the last)
// unless the layout keeps them on one line.
void point_list(std::string &out, const KSVDPoint *pts, int n, int p, bool one_line,
                const KSVDPoint *closing) {
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            out += ',';
            // With 22 points the feed comes before index 20; with 21 points that index is the last
            // one, so the list stays on one line.
            if (!one_line && i % 20 == 0 && i != n - 1)
                out += '\n';
        }
        vp_poly_point(out, pts[i], p);
    }
    // The closing point is an extra one after the n counted here, so a caller that passes it must
    // also write a count of n + 1.
    if (closing) {
        if (n > 0)
            out += ',';
        vp_poly_point(out, *closing, p);
    }
}

// A text line: a tab, the text in double quotes with backslashes and quotes escaped.
void vp_string(std::string &out, const char *text) {
    out += "\t\"";
    // Only backslash and quote are escaped here; a tab or line feed goes out unchanged, unlike in
    // attribute.
    for (const char *p = text; *p; ++p) {
        if (*p == '\\' || *p == '"')
            out += '\\';
        out += *p;
    }
    out += '"';
}

void text_lines(std::string &out, const VectorObject *o) {
    for (const TextLine *line = o->text.first_line; line; line = line->next) {
        vp_string(out, line->text);
        // The last line closes both the list and the record, so callers add nothing after
        // text_lines. An empty list would leave the record open, which is why no_text is tested
        // before a record is begun.
        out += line->next ? ",\n" : "])";
    }
}

bool no_text(const VectorObject *o) {
    // A single empty line counts as no text, but two empty lines count as text and are written.
    return !o->text.first_line ||
           (o->text.first_line == o->text.last_line && o->text.first_line->text[0] == '\0');
}

bool ksv_writer_blank(const char *text) {
    if (!text)
        return true;
    // The cast matters: isspace is undefined for a negative value, which a plain char above 127
    // can give.
    for (; *text; ++text)
        if (!std::isspace(static_cast<unsigned char>(*text)))
            return false;
    return true;
}

std::string map_attribute(VectorFile *f, const VectorObject *o) {
    return map_item_paths(o->attrib, map_item_directory(f->header), false);
}

int write_group(VectorFile *f, VectorObject *o, int depth, int old, const char *keyword,
                bool icon) {
    std::string s = keyword;
    // The 4.2 group record has no attribute field at all, not even its comma.
    if (!old)
        attribute(s, o->attrib);
    s += "[\n";
    // The opening must reach the output before the members do, since each member writes its own
    // record there. The depth of one more makes vp_all_obj part them with commas instead of ending
    // each with a point.
    put(f, s);
    vp_all_obj(f, o->group.first, depth + 1);
    put(f, icon ? "],\n)" : "],)");
    return 0;
}

int write_object(VectorFile *f, VectorObject *o, int depth) {
    // The layout is asked for at each object, so the members of a group get it the same way as the
    // group itself.
    int old = old_layout_write(f);
    switch (o->type) {
    case VOBJ_POLY:
        return vp_poly(f, o, old);
    case VOBJ_BOX:
        return vp_box(f, o, old);
    case VOBJ_OVAL:
        return vp_oval(f, o, old);
    case VOBJ_TEXT:
        return vp_text(f, o, old);
    case VOBJ_POLYGON:
        return vp_polygon(f, o, old);
    case VOBJ_GROUP:
        return vp_group(f, o, depth, old);
    case VOBJ_SYMBOL:
        return vp_comp(f, o, depth, old);
    case VOBJ_ICON:
        return vp_icon(f, o, depth, old);
    case VOBJ_POINT:
        return vp_point(f, o, old);
    case VOBJ_VTEXT:
        return vp_vtext(f, o, old);
    case VOBJ_MAP_BOX:
        return vp_mbox(f, o, old);
    case VOBJ_MAP_POLYGON:
        return vp_mpolygon(f, o, old);
    default:
        return unknown_type(o);
    }
}

// The box and oval records: the corners, then the fill, width and pen (the 4.2 layout: the fill,
// the width code and 1).
int box_record(VectorFile *f, VectorObject *o, const char *keyword, int fill, float width, int pen,
               const int16_t *clr, const int32_t *map_tag, int old) {
    int p = decimals_of(f, o);
    std::string s = keyword;
    // The string made by map_attribute lives until the end of this whole statement, so its c_str()
    // is still valid inside the call. Keeping that pointer for a later statement would leave it
    // dangling.
    attribute(s, map_tag ? map_attribute(f, o).c_str() : o->attrib);
    vp_bbox(s, o, p);
    append_int(s, fill);
    s += ',';
    // The 4.2 record ends after the width code and a fixed 1, so the pen, colours and page flag
    // are not carried over.
    if (old) {
        append_int(s, line_size_to_old(width));
        s += ",1)";
        put(f, s);
        return 0;
    }
    append_general(s, width);
    s += ',';
    append_int(s, pen);
    s += ',';
    colours(s, clr);
    // A non-null map_tag marks the map form: it selected the rewritten attribute above and adds
    // this one field between colours and page flag.
    if (map_tag) {
        append_int(s, *map_tag);
        s += ',';
    }
    append_int(s, o->page_flag);
    s += ')';
    put(f, s);
    return 0;
}

int ksv_writer_text_record(VectorFile *f, VectorObject *o, int old, bool vtext) {
    // Tested before anything is built; the 1 tells the caller that no record went out, so no
    // separator follows.
    if (no_text(o))
        return 1;
    int p = decimals_of(f, o);
    const VTextBody &t = o->text;
    std::string s = vtext ? "vtext(" : "text(";
    attribute(s, o->attrib);
    if (old) {
        // The angle is reduced to a quarter turn first, and the origin, the extents and the
        // written degrees all follow from it: 80 degrees gives code 1 and is written as 90.
        int q = degrees_to_old_rotate(t.rotation);
        if (vtext) {
            // The 4.2 form gives the text block's origin and its two extents.
            bool raw = !f->header || f->header->coordspace.coordinate_type == CoordSys_RAW;
            // The line count is held as a double so that the offsets below are computed without
            // integer steps. For code 1 with three lines of size 12 and x1 at 100, X is 100 - 2 *
            // 12 = 76.
            double n = t.nlines, sz = t.size;
            double U, V, X, Y;
            bool across = q == 0 || q == 2;
            // U is measured along the text and V across its lines, so the box sides swap for codes
            // 1 and 3: a box 40 wide and 10 high gives U = 10 and V = 40 there.
            U = across ? std::fabs(o->x2 - o->x1) : std::fabs(o->y2 - o->y1);
            V = across ? std::fabs(o->y2 - o->y1) : std::fabs(o->x2 - o->x1);
            switch (q) {
            case 1:
                X = o->x1 - (n - 1) * sz;
                Y = raw ? o->y2 + sz : o->y1 - sz;
                break;
            case 2:
                X = o->x1 - U;
                Y = raw ? o->y2 + (n - 1) * sz : o->y1 - (n - 1) * sz;
                break;
            case 3:
                X = o->x1 - sz;
                Y = raw ? o->y2 - (V - sz) : o->y1 + V - sz;
                break;
            default:
                X = o->x1;
                Y = raw ? o->y2 : o->y1;
                break;
            }
            double r = f->header ? f->header->coordspace.rotation : 0;
            // The extents are turned by the header's rotation, which cos and sin take as radians.
            // At rotation 0 this gives back e1 = U and e2 = V; fabs keeps both from going negative
            // at other angles.
            double e1 = std::fabs(U * std::cos(r) + V * std::sin(r));
            double e2 = std::fabs(V * std::cos(r) - U * std::sin(r));
            for (double v : {X, Y, e1, e2}) {
                append_coord(s, v, p);
                s += ',';
            }
        } else {
            o->y += whole_number(t.size) / 10 + 1;
            append_coord(s, o->x, p);
            s += ',';
            append_coord(s, o->y, p);
            s += ',';
        }
        // Font, size and angle go out as codes or rounded degrees, so a size of 14 becomes 3 and a
        // font outside the old table becomes 1.
        for (int v : {font_name_to_old(t.font), t.font_style, font_size_to_old(t.size), t.nlines,
                      t.just, old_rotate_to_degrees(q)}) {
            append_int(s, v);
            s += ',';
        }
        s += "1[\n";
    } else {
        append_coord(s, o->x, p);
        s += ',';
        append_coord(s, o->y, p);
        s += ',';
        if (vtext)
            vp_bbox(s, o, p);
        // The font name is written without quotes, and a null or empty one is replaced so that the
        // field is never blank.
        s += t.font && *t.font ? t.font : "Courier";
        s += ',';
        append_int(s, t.font_style);
        s += ',';
        append_general(s, t.size);
        s += ',';
        append_int(s, t.nlines);
        s += ',';
        append_int(s, t.just);
        s += ',';
        append_general(s, t.rotation);
        s += ',';
        append_int(s, t.pen);
        s += ',';
        colours(s, t.clr);
        append_int(s, o->page_flag);
        s += ",[\n";
    }
    text_lines(s, o);
    put(f, s);
    return 0;
}

int polygon_record(VectorFile *file, VectorObject *object, int old_layout, bool map) {
    const VPolyBody &b = object->poly;
    // An area needs three points. The test comes before any output, so a rejected polygon leaves
    // no partial record behind.
    if (b.npts < 3)
        return 3;
    int p = decimals_of(file, object);
    std::string s = map ? "map_polygon(" : "polygon(";
    attribute(s, map ? map_attribute(file, object).c_str() : object->attrib);
    // The 4.2 layout lists the first point again at the end and counts it: a triangle is written
    // with count 4 and four points, all on one line.
    append_int(s, old_layout ? b.npts + 1 : b.npts);
    s += ",[";
    point_list(s, b.pts, b.npts, p, old_layout, old_layout ? &b.pts[0] : nullptr);
    s += "],";
    append_int(s, b.fill);
    s += ',';
    if (old_layout) {
        append_int(s, line_size_to_old(b.width));
        s += ",1,";
        append_int(s, b.curved);
        s += ')';
        put(file, s);
        return 0;
    }
    append_general(s, b.width);
    s += ',';
    append_int(s, b.pen);
    s += ',';
    append_int(s, b.curved);
    s += ',';
    colours(s, b.clr);
    if (map) {
        append_int(s, b.map_tag);
        s += ',';
    }
    append_int(s, object->page_flag);
    s += ')';
    put(file, s);
    return 0;
}

} // namespace

extern "C" {

int vp_point(VectorFile *file, VectorObject *object, int old_layout) {
    int p = decimals_of(file, object);
    std::string s = "point(";
    attribute(s, object->attrib);
    if (old_layout) {
        object->x2 += object->x2 < 1000 ? object->x1 / 1000 : 1;
        object->y2 += object->y2 < 1000 ? object->y1 / 1000 : 1;
        // The 4.2 point record carries four corner numbers in place of x and y, and stops after
        // the pen.
        vp_bbox(s, object, p);
        append_int(s, object->point.pen);
        s += ')';
        put(file, s);
        return 0;
    }
    append_coord(s, object->x, p);
    s += ',';
    append_coord(s, object->y, p);
    s += ',';
    append_int(s, object->point.pen);
    s += ',';
    colours(s, object->point.clr);
    append_int(s, object->page_flag);
    s += ')';
    put(file, s);
    return 0;
}

int vp_box(VectorFile *file, VectorObject *object, int old_layout) {
    // Box, poly and polygon objects share one body, and its flags outrank the type: whichever of
    // the three functions is entered, is_box of 1 leads to the box record, then closed of 1 to the
    // polygon, and the rest to the poly. The tests must agree among the three, or the calls would
    // send an object round in a circle.
    if (object->poly.is_box != 1)
        return object->poly.closed ? vp_polygon(file, object, old_layout)
                                   : vp_poly(file, object, old_layout);
    const VPolyBody &b = object->poly;
    return box_record(file, object, "box(", b.fill, b.width, b.pen, b.clr, nullptr, old_layout);
}

int vp_mbox(VectorFile *file, VectorObject *object, int /*old_layout*/) {
    // The map forms are written in the current layout only, so the old_layout argument is ignored
    // and 0 is passed on, even for an object that is not a map one.
    if (object->poly.is_map != 1)
        return vp_box(file, object, 0);
    // A map box without an attribute is skipped rather than written with an empty field.
    if (ksv_writer_blank(object->attrib))
        return 1;
    const VPolyBody &b = object->poly;
    return box_record(file, object, "map_box(", b.fill, b.width, b.pen, b.clr, &b.map_tag, 0);
}

int vp_oval(VectorFile *file, VectorObject *object, int old_layout) {
    const VOvalBody &b = object->oval;
    return box_record(file, object, "oval(", b.fill, b.width, b.pen, b.clr, nullptr, old_layout);
}

int vp_poly(VectorFile *file, VectorObject *object, int old_layout) {
    const VPolyBody &b = object->poly;
    if (b.is_box == 1)
        return vp_box(file, object, old_layout);
    if (b.closed == 1)
        return vp_polygon(file, object, old_layout);
    // One segment needs two points; fewer give 3 and no output.
    if (b.npts < 2)
        return 3;
    int p = decimals_of(file, object);
    std::string s = "poly(";
    attribute(s, object->attrib);
    append_int(s, b.npts);
    s += ",[";
    point_list(s, b.pts, b.npts, p, old_layout, nullptr);
    s += "],";
    append_int(s, b.line_tag);
    s += ',';
    if (old_layout) {
        append_int(s, line_size_to_old(b.width));
        s += ",1,";
    } else {
        append_general(s, b.width);
        s += ',';
        append_int(s, b.pen);
        s += ',';
    }
    append_int(s, b.line_seq);
    s += ',';
    append_int(s, b.curved);
    s += ',';
    append_int(s, b.fill);
    // The current layout adds colours and page flag after the fill; in the 4.2 layout the fill is
    // the last field.
    if (!old_layout) {
        s += ',';
        colours(s, b.clr);
        append_int(s, object->page_flag);
    }
    s += ')';
    put(file, s);
    return 0;
}

int vp_polygon(VectorFile *file, VectorObject *object, int old_layout) {
    if (object->poly.is_box == 1)
        return vp_box(file, object, old_layout);
    if (object->poly.closed != 1)
        return vp_poly(file, object, old_layout);
    return polygon_record(file, object, old_layout, false);
}

int vp_mpolygon(VectorFile *file, VectorObject *object, int /*old_layout*/) {
    if (object->poly.is_map != 1)
        return vp_polygon(file, object, 0);
    // Tested here because polygon_record checks only the number of points, not the attribute.
    if (ksv_writer_blank(object->attrib))
        return 1;
    return polygon_record(file, object, 0, true);
}

int vp_text(VectorFile *file, VectorObject *object, int old_layout) {
    return ksv_writer_text_record(file, object, old_layout, false);
}

int vp_vtext(VectorFile *file, VectorObject *object, int old_layout) {
    if (no_text(object))
        return 1;
    // Must come before the record is built, since both layouts of it read the corner fields. The
    // empty case is turned away first, so bounds are not worked out for text that will not be
    // written.
    v_calc_vtext_bounds(object, file_coordtype(file));
    return ksv_writer_text_record(file, object, old_layout, true);
}

int vp_group(VectorFile *file, VectorObject *object, int depth, int old_layout) {
    return write_group(file, object, depth, old_layout, "group(", false);
}

int vp_comp(VectorFile *file, VectorObject *object, int depth, int old_layout) {
    return write_group(file, object, depth, old_layout, "sym(", false);
}

int vp_icon(VectorFile *file, VectorObject *object, int depth, int old_layout) {
    return write_group(file, object, depth, old_layout, "icon(", true);
}

int vp_all_obj(VectorFile *file, VectorObject *first, int depth) {
    // The vp_ functions use the file and its state without testing them, so this check has to
    // stand before the loop.
    if (!file || !file->state || !file->state->writing)
        return 0;
    for (VectorObject *o = first; o; o = o->next) {
        // A non-zero result means that nothing was written for this object, so the separator is
        // left out as well and the loop goes on with the next one.
        if (write_object(file, o, depth) != 0)
            continue;
        // At depth 0 each record ends with a point; deeper down the records are items of the
        // enclosing group's list and get commas.
        if (depth == 0)
            put(file, ".\n");
        else
            put(file, o->next ? ",\n" : "\n");
    }
    return 0;
}

int vp_obj(VectorFile *file, VectorObject *object) {
    if (!file || !file->state || !file->state->writing || !object)
        return 0;
    // Writes this object alone, whatever its next pointer holds, and ends it as a top-level
    // record.
    if (write_object(file, object, 0) == 0)
        put(file, ".\n");
    return 0;
}

} // extern "C"
