// Reading vector objects from text records: one record per object, a record's kind named by its
// keyword, groups nesting their members up to a line that begins with "]". A record that does
// not parse completely still gives an object, with a description of the problem.

#include "kestrum/platform/memory.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/old_vector.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_geometry.h"
#include "kestrum/vector/vector_projection.h"
#include "ksv_io.h"
#include "ksv_text.h"
#include "vector_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace kestrum::vector;

namespace {

// Turns the text lines of an open dataset into vector objects, one object per vg_obj call.
// read_record copies a line, picks the kind from its keyword, splits off the attribute and hands
// the remaining fields to the reader of that kind; read_group calls read_record again for its
// members. Each reader builds the object in the file's own coordinates, takes its bounds and then
// converts it to the target space, an order the conversion depends on. Problems gather in an
// Outcome while the object is still delivered. The line buffer, the nesting depth and the flag
// that ends reading live in the VectorFileState shared by all calls on the file.
constexpr size_t kFontLength = 127;
const char kGarbage[] = "Garbage object in file. File read terminated.\n";
// Groups are read by recursion; deeper nesting than any drawing needs ends the reading as a
// damaged file would, before the stack does.
constexpr int kMaxGroupDepth = 256;

std::string format(const char *text, ...) __attribute__((format(printf, 1, 2)));
// Measures the text with a first vsnprintf pass and writes it with a second. The first pass uses
// up its argument list, hence the copy; a formatting error or an empty result gives an empty
// string.
std::string format(const char *text, ...) {
    va_list args;
    va_start(args, text);
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, text, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        vsnprintf(out.data(), out.size() + 1, text, args);
    va_end(args);
    return out;
}

// Creates the state on first use and leaves it on the file, so the line buffer and the terminated
// flag last from one vg_obj call to the next.
VectorFileState &reader_of(VectorFile *f) {
    if (!f->state)
        f->state = new VectorFileState;
    return *f->state;
}

// The next line without its line end (a carriage return before the line feed belongs to it);
// null at the end of the file, also for a last line without a line feed.
const char *next_line(VectorFile *f, size_t *length = nullptr) {
    VectorFileState &r = reader_of(f);
    // getline may move or overwrite the buffer, so a returned line is valid only until the next
    // call. Whoever needs it longer has to copy it, as read_record does.
    ssize_t n = getline(&r.buffer, &r.capacity, f->file);
    if (n <= 0 || r.buffer[n - 1] != '\n')
        return nullptr;
    --n;
    if (n > 0 && r.buffer[n - 1] == '\r')
        --n;
    r.buffer[n] = '\0';
    ++f->line;
    if (length)
        *length = static_cast<size_t>(n);
    return r.buffer;
}

// What reading one record gave.
struct Outcome {
    VectorObject *object = nullptr;
    bool clean = true;
    std::string message;
    // Messages are appended, so a group ends up with those of all its members in reading order,
    // and one problem is enough to clear the flag for good.
    void problem(const std::string &text) {
        clean = false;
        message += text;
    }
};

// The attribute field: the text after the first "(" up to the next comma outside double quotes;
// the fields follow that comma.
std::string read_attribute(const char *open, const char **fields) {
    // For fields starting "a\"b,c",1,2 the escaped quote does not end the quoting and the comma
    // after b is still inside it, so the attribute becomes a"b,c and the fields start at 1.
    const char *p = open + 1;
    bool quoted = false;
    for (; *p; ++p) {
        if (quoted && *p == '\\' && p[1]) {
            ++p;
            continue;
        }
        if (*p == '"')
            quoted = !quoted;
        else if (*p == ',' && !quoted)
            break;
    }
    std::string raw(open + 1, p);
    *fields = *p ? p + 1 : p;
    // An unquoted (null) stands for no attribute. In quotes the text begins with the quote
    // character, so it is kept as ordinary text.
    if (raw.compare(0, 6, "(null)") == 0)
        return "";
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"')
        raw = raw.substr(1, raw.size() - 2);
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            char c = raw[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += raw[i];
        }
    }
    return out;
}

// Empty text leaves the attribute as the constructor set it, so an empty attribute and a missing
// one read the same.
void set_attribute(VectorObject *o, const std::string &text) {
    if (!text.empty())
        o->attrib = strsave(text.c_str());
}

// The three components are taken together or not at all: unless keep is set each becomes -1, even
// if some of them were read.
void set_colours(int16_t *clr, const int16_t *read, bool keep) {
    for (int i = 0; i < 3; ++i)
        clr[i] = keep ? read[i] : int16_t{-1};
}

// A font field of one character is a font code.
std::string font_of_field(const std::string &field) {
    if (field.size() != 1)
        return field;
    const char *name = field[0] >= '0' && field[0] <= '4' ? old_font_name(field[0] - '0') : nullptr;
    return name ? name : "Courier";
}

// The text of a record line: from its first double quote to the next one that is not escaped,
// each backslash removed and the character after it kept.
void add_text_line(VectorObject *o, const char *line) {
    const char *p = strchr(line, '"');
    std::string text;
    if (p)
        for (++p; *p && *p != '"'; ++p) {
            if (*p == '\\' && p[1])
                ++p;
            text += *p;
        }
    // A line without a quote still adds an empty node, which keeps the list in step with the count
    // in the record. Text longer than VTEXT_LINE_SIZE is cut so that the terminator fits.
    auto *node = static_cast<TextLine *>(malloc_or_die(sizeof(TextLine)));
    size_t n = std::min(text.size(), static_cast<size_t>(VTEXT_LINE_SIZE));
    memcpy(node->text, text.data(), n);
    node->text[n] = '\0';
    node->prev = o->text.last_line;
    if (o->text.last_line)
        o->text.last_line->next = node;
    else
        o->text.first_line = node;
    o->text.last_line = node;
    o->text.nlines++;
}

void read_text_lines(VectorFile *f, VectorObject *o, int32_t count, Outcome &out) {
    // The count starts again at zero and add_text_line raises it, so after a premature end it
    // states the lines really read and not the number the record promised.
    o->text.nlines = 0;
    for (int32_t i = 0; i < count; ++i) {
        const char *line = next_line(f);
        if (!line) {
            out.problem("Premature end of file\n");
            break;
        }
        add_text_line(o, line);
    }
}

// The bounds are computed with the file's header, so they must be set while the position is still
// in the file's space; the conversion comes second.
void finish_point_kind(VectorFile *f, VectorObject *o) {
    v_set_rotated_bounds(o, f->header);
    v_conv_position(f, o);
}

void read_point(VectorFile *f, const std::string &attrib, const char *fields, Outcome &out) {
    // The fields are read in an && chain that stops at the first one that fails. Later variables
    // keep their defaults, and the scanner's count tells how far the record was good.
    FieldScanner sc(fields);
    double x = 0, y = 0, x2 = 0, y2 = 0;
    int32_t pen = 0, page = 0;
    int16_t clr[3] = {-1, -1, -1};
    bool old = old_layout_read(f);
    bool complete;
    // The 4.2 layout has a second coordinate pair between the position and the pen. It is read
    // only to reach the pen and is then dropped.
    if (old) {
        (void)(sc.real(x) && sc.real(y) && sc.real(x2) && sc.real(y2) && sc.integer(pen));
        complete = sc.count() == 5;
    } else {
        (void)(sc.real(x) && sc.real(y) && sc.integer(pen) && sc.short_int(clr[0]) &&
               sc.short_int(clr[1]) && sc.short_int(clr[2]) && sc.integer(page));
        complete = sc.count() >= 5 && sc.count() <= 7;
    }
    VectorObject *o = nullptr;
    vs_point(&o, file_coordtype(f), x, y);
    set_attribute(o, attrib);
    o->point.pen = pen;
    // Colours need all six fields up to the third component, and the page flag needs the seventh.
    // With 10,20,3,1,2,3 the pen is 3, the colours are 1, 2, 3 and the page flag is 0.
    set_colours(o->point.clr, clr, !old && sc.count() >= 6);
    o->page_flag = !old && sc.count() >= 7 ? page : 0;
    finish_point_kind(f, o);
    if (!complete)
        out.problem(format("Invalid point record in file '%s' - %d parameters recovered\n", fields,
                           sc.count()));
    out.object = o;
}

void read_box(VectorFile *f, int32_t type, const std::string &attrib, const char *fields,
              Outcome &out) {
    FieldScanner sc(fields);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, width = 1;
    int32_t fill = 0, pen = 0, page = 0, map_tag = 0, constant = 0;
    int16_t clr[3] = {-1, -1, -1};
    bool map = type == VOBJ_MAP_BOX;
    // Map boxes are read in the current layout whatever the header's version.
    bool old = !map && old_layout_read(f);
    (void)(sc.real(x1) && sc.real(y1) && sc.real(x2) && sc.real(y2) && sc.integer(fill) &&
           sc.real(width));
    int full;
    if (old) {
        sc.integer(constant);
        full = 7;
        width = old_line_size(width);
    } else {
        (void)(sc.integer(pen) && sc.short_int(clr[0]) && sc.short_int(clr[1]) &&
               sc.short_int(clr[2]) && (!map || sc.integer(map_tag)) && sc.integer(page));
        // A plain box or oval has 11 fields and a map box 12, the extra one being the map tag
        // before the page flag.
        full = map ? 12 : 11;
    }
    int n = sc.count();
    // Up to four trailing fields may be absent in the current layout: a box is complete with 7 to
    // 11 fields, a map box with 8 to 12. The 4.2 layout allows exactly 7.
    bool complete = old ? n == 7 : n >= full - 4 && n <= full;
    VectorObject *o = nullptr;
    if (type == VOBJ_OVAL)
        vs_oval(&o, file_coordtype(f), x1, y1, x2, y2);
    else if (map)
        vs_map_box(&o, file_coordtype(f), x1, y1, x2, y2);
    else
        vs_box(&o, file_coordtype(f), x1, y1, x2, y2);
    set_attribute(o, map ? map_item_paths(attrib.c_str(), map_item_directory(f->header), true)
                         : attrib);
    // Colours, map tag and page flag count only in a full record. A box with 10 fields is complete
    // and raises no problem, yet its colours become -1 because the page flag is absent.
    bool keep_colours = !old && n == full;
    if (type == VOBJ_OVAL) {
        o->oval.fill = fill;
        o->oval.width = static_cast<float>(width);
        o->oval.pen = pen;
        set_colours(o->oval.clr, clr, keep_colours);
    } else {
        o->poly.fill = fill;
        o->poly.width = static_cast<float>(width);
        o->poly.pen = pen;
        o->poly.map_tag = map && n == full ? map_tag : 0;
        set_colours(o->poly.clr, clr, keep_colours);
    }
    o->page_flag = !old && n == full ? page : 0;
    o->x = x1;
    o->y = y1;
    // Bounds come from the corners just stored, in the file's space, and only then does
    // v_conv_bbox move the box to the target space.
    v_set_rotated_bounds(o, f->header);
    v_conv_bbox(f, o);
    if (!complete)
        out.problem(format(type == VOBJ_OVAL
                               ? "Invalid oval record in file '%s' - %d parameters recovered\n"
                               : "Invalid box record in file '%s' - %d parameters recovered\n",
                           fields, n));
    out.object = o;
}

// The points of a poly record after its "[", over as many lines as they take.
bool read_points(VectorFile *f, const char *&p, int32_t n, std::vector<KSVDPoint> &pts,
                 bool one_line, int32_t type, Outcome &out) {
    // The list grows only as points are parsed, so a large count by itself allocates nothing. Each
    // coordinate takes its number and one following character, whatever that is, so 1 2,3 4 gives
    // (1,2) and (3,4), and text that is no number is still used up.
    for (int32_t i = 0; i < n; ++i) {
        // Fewer than two characters cannot hold a point, so the list goes on with the next line.
        // In the 4.2 layout all points have to stand on the record's own line, and running out
        // there is an error.
        if (strlen(p) < 2) {
            if (one_line) {
                out.problem(format(type == VOBJ_POLY
                                       ? "Invalid poly at line %ld (%ld), expecting %d points "
                                         "found %d\n"
                                       : "Invalid polygon at line %ld (%ld), expecting %d "
                                         "points found %d\n",
                                   f->line, ftell(f->file), n, i));
                return false;
            }
            const char *line = next_line(f);
            if (!line) {
                out.problem("Premature end of file\n");
                p = ""; // the line buffer may have moved
                return false;
            }
            p = line;
        }
        char *end;
        KSVDPoint pt;
        pt.x = ksm_strtod(p, &end);
        p = *end ? end + 1 : end;
        pt.y = ksm_strtod(p, &end);
        p = *end ? end + 1 : end;
        pts.push_back(pt);
    }
    return true;
}

void read_poly(VectorFile *f, int32_t type, const std::string &attrib, const char *fields,
               int *line_seq, Outcome &out) {
    bool map = type == VOBJ_MAP_POLYGON;
    bool old = !map && old_layout_read(f);
    FieldScanner head(fields);
    int32_t n = 0;
    head.integer(n);
    const char *p = strchr(head.rest(), '[');
    // Without a bracket p stands at the end of the line, so the points are looked for on the
    // following lines, or reported as absent in the 4.2 layout.
    p = p ? p + 1 : head.rest() + strlen(head.rest());
    std::vector<KSVDPoint> pts;
    std::string trailer_copy;
    bool points_ok = read_points(f, p, n, pts, old, type, out);
    // The character skipped after the last y is usually the closing bracket already. This loop
    // covers brackets or spaces that are left, and the comma before the trailing fields goes next.
    while (*p == ' ' || *p == ']')
        ++p;
    if (*p == ',')
        ++p;
    // p may point into the line buffer of the dataset, so the trailing fields are scanned from a
    // copy.
    trailer_copy = p;
    const char *trailer = trailer_copy.c_str();

    FieldScanner sc(trailer);
    int32_t line_tag = 0, pen = 0, seq = 0, curved = 0, fill = 0, page = 0, map_tag = 0;
    int32_t constant = 0;
    double width = 1;
    int16_t clr[3] = {-1, -1, -1};
    int full, least;
    if (type == VOBJ_POLY) {
        if (old)
            (void)(sc.integer(line_tag) && sc.real(width) && sc.integer(constant) &&
                   sc.integer(seq) && sc.integer(curved) && sc.integer(fill));
        else
            (void)(sc.integer(line_tag) && sc.real(width) && sc.integer(pen) && sc.integer(seq) &&
                   sc.integer(curved) && sc.integer(fill) && sc.short_int(clr[0]) &&
                   sc.short_int(clr[1]) && sc.short_int(clr[2]) && sc.integer(page));
        // The current layout allows a poly 6 to 10 trailing fields, a polygon 4 to 8 and a map
        // polygon 5 to 9. In the 4.2 layout the count must match exactly, 6 or 4.
        full = old ? 6 : 10;
        least = 6;
    } else {
        if (old)
            (void)(sc.integer(fill) && sc.real(width) && sc.integer(constant) &&
                   sc.integer(curved));
        else
            (void)(sc.integer(fill) && sc.real(width) && sc.integer(pen) && sc.integer(curved) &&
                   sc.short_int(clr[0]) && sc.short_int(clr[1]) && sc.short_int(clr[2]) &&
                   (!map || sc.integer(map_tag)) && sc.integer(page));
        full = old ? 4 : map ? 9 : 8;
        least = old ? 4 : map ? 5 : 4;
    }
    int count = sc.count();
    bool complete = count >= least && count <= full;
    // In the 4.2 layout the width field is a code, which old_line_size translates; the constant
    // beside it is read and dropped, and the pen becomes 0.
    if (old)
        width = old_line_size(width);
    if (old && type == VOBJ_POLYGON && pts.size() > 1)
        pts.pop_back(); // the repeated closing point
    if (!points_ok && old && !pts.empty()) {
        // The points completed on the line but the last, and the one before when its y is 0.
        pts.pop_back();
        if (!pts.empty() && pts.back().y == 0)
            pts.pop_back();
    }

    VectorObject *o = nullptr;
    if (type == VOBJ_POLY)
        vs_poly(&o);
    else if (map)
        vs_map_polygon(&o);
    else
        vs_polygon(&o);
    VPolyBody &b = o->poly;
    set_points(o, pts.data(), pts.size());
    b.line_tag = line_tag;
    b.width = static_cast<float>(width);
    b.pen = old ? 0 : pen;
    b.curved = curved;
    b.fill = fill;
    b.map_tag = map && count == full ? map_tag : 0;
    set_colours(b.clr, clr, !old && count == full);
    o->page_flag = !old && count == full ? page : 0;
    if (type == VOBJ_POLY) {
        // Keeps the caller's counter one above the highest sequence number met. Starting from 0,
        // polys numbered 3, 7 and 5 leave it at 4, 8 and 8. Members of groups share the same
        // counter.
        if (seq >= *line_seq)
            *line_seq = seq + 1;
    }
    set_attribute(o, map ? map_item_paths(attrib.c_str(), map_item_directory(f->header), true)
                         : attrib);
    // Falls back to an open poly without colours or page flag, for records whose shape or trailing
    // fields cannot be relied on. The bounds and the conversion below must see the changed type,
    // so this runs before them.
    auto make_poly_line = [&] {
        set_colours(b.clr, clr, false);
        o->page_flag = 0;
        o->type = VOBJ_POLY;
        b.closed = b.is_map = 0;
    };
    if (!points_ok && old)
        make_poly_line();
    if (!complete) {
        out.problem(format(type == VOBJ_POLY ? "Invalid poly record in file '%s' at line %ld "
                                               "(%ld) - %d parameters recovered\n"
                                             : "Invalid polygon record in file '%s' at line "
                                               "%ld (%ld) - %d parameters recovered\n",
                           trailer, f->line, ftell(f->file), count));
        // ksm_strtod gives 0 where no number stands, so points at the end with a zero coordinate
        // are taken as unread and cut off. The loop stops at the first point from the end with
        // both coordinates nonzero.
        while (b.npts > 0 && (b.pts[b.npts - 1].x == 0 || b.pts[b.npts - 1].y == 0))
            --b.npts;
        make_poly_line();
    }
    v_set_rotated_bounds(o, f->header);
    v_conv_polypts(f, o);
    // Objects in page coordinates were not converted, so their box must not be computed again with
    // the target's coordinate type.
    if (f->target && !o->page_flag)
        v_set_bounds(o, f->target->coordinate_type); // the box of the converted points
    // Done last, when the points are in their final space. Map polygons get no spline even when
    // the curved field is set.
    if (b.curved && (o->type == VOBJ_POLY || o->type == VOBJ_POLYGON))
        v_set_spline(o, file_coordtype(f), 1);
    out.object = o;
}

void read_text(VectorFile *f, bool vtext, const std::string &attrib, const char *fields,
               Outcome &out) {
    bool old = old_layout_read(f);
    double x = 0, y = 0, c[4] = {0, 0, 0, 0};
    std::string font;
    int32_t style = 0, nlines = 0, just = 0, pen = 0, page = 0;
    double size = 0, rotation = 0;
    int16_t clr[3] = {-1, -1, -1};
    // A current vtext record carries two corners, four numbers, and the 4.2 one a width and a
    // height. Plain text has neither, and its font follows x and y directly.
    int ncorners = vtext ? (old ? 2 : 4) : 0;
    // with_font 0: the record is parsed again without its font field.
    auto parse = [&](bool with_font, int corners) {
        FieldScanner sc(fields);
        bool ok = sc.real(x) && sc.real(y);
        for (int i = 0; i < corners && ok; ++i)
            ok = sc.real(c[i]);
        if (ok && with_font)
            ok = sc.word(font, kFontLength);
        if (ok)
            (void)(sc.integer(style) && sc.real(size) && sc.integer(nlines) && sc.integer(just) &&
                   sc.real(rotation) && sc.integer(pen) && sc.short_int(clr[0]) &&
                   sc.short_int(clr[1]) && sc.short_int(clr[2]) && sc.integer(page));
        // A font left out of the parse still counts as one field, so the result can be compared
        // with the same limits.
        return sc.count() + (with_font ? 0 : 1);
    };
    int count = parse(true, ncorners);
    int full = vtext ? 17 : 13, least = vtext ? 11 : 9;
    bool older_form = false;
    if (vtext && !old && count == 11) {
        // The older vtext form: x, y and two numbers that are not kept before the font.
        older_form = true;
        count = parse(true, 2);
        full = 15;
    }
    int before_font = 2 + (older_form ? 2 : ncorners);
    if (count == before_font) {
        // An empty font field.
        count = parse(false, older_form ? 2 : ncorners);
        font = "Courier";
        if (count == before_font + 1)
            out.problem(
                format("Invalid text record in file '%s' - problem reading font string\n", fields));
    } else if (old) {
        // In the 4.2 layout the font field is a numeric code whatever its length; one that
        // old_font_name does not know gives Courier.
        int32_t code = static_cast<int32_t>(std::strtol(font.c_str(), nullptr, 10));
        const char *name = old_font_name(code);
        font = name ? name : "Courier";
    } else {
        font = font_of_field(font);
    }
    bool complete = older_form ? count == full : count >= least && count <= full;
    if (old) {
        // The 4.2 layout: a size code and a constant where the pen is.
        complete = count == (vtext ? 11 : 9);
        // Runs before the object is made because vs_text and vs_vtext take the size. The rotation
        // of 4.2 plain text is a code too and is turned into degrees here, while that of vtext is
        // left for the corner computation below.
        size = old_font_size(size);
        if (!vtext)
            rotation = old_rotate_to_degrees(static_cast<int>(whole_number(rotation)));
    }
    VectorObject *o = nullptr;
    if (vtext)
        vs_vtext(&o, file_coordtype(f), x, y, size);
    else
        vs_text(&o, file_coordtype(f), x, y, size);
    set_attribute(o, attrib);
    VTextBody &t = o->text;
    // The constructor's font is released before the one from the record takes its place.
    safe_free(t.font);
    t.font = strsave(font.c_str());
    t.font_style = style;
    t.size = static_cast<float>(size);
    t.just = just;
    t.rotation = static_cast<float>(rotation);
    t.pen = pen;
    set_colours(t.clr, clr, !old && count == full);
    o->page_flag = !old && count == full ? page : 0;
    // The lines are read even when the record is incomplete. Left in the file, a quoted line would
    // be taken for the next record, and having no parenthesis outside its quotes it would end the
    // reading as garbage.
    read_text_lines(f, o, nlines, out);
    if (!complete)
        out.problem(
            format("Invalid text record in file '%s' - %d parameters recovered\n", fields, count));
    if (vtext && old) {
        // The 4.2 form: the block's origin and extents.
        bool raw = !f->header || f->header->coordspace.coordinate_type == CoordSys_RAW;
        // d gives the direction of y: heights are subtracted where y grows upwards and added for
        // RAW. With X 10, Y 100, W 40, H 20, two lines and no rotation, the box runs from (10,100)
        // to (50,80), the text starts at (10,90) and the size is 10. For RAW the box ends at y 120
        // and the text starts at y 110.
        double d = raw ? -1 : 1, W = c[0], H = c[1], X = x, Y = y;
        double n = t.nlines, share_h = n > 0 ? d * H / n : 0, share_w = n > 0 ? W / n : 0;
        // In cases 1 and 3 the block is turned on its side, so the box is H wide and W high; case
        // 2 keeps the box of the default and starts the text at the opposite corner.
        switch (degrees_to_old_rotate(rotation)) {
        case 1:
            o->x1 = X + W - H, o->y1 = Y, o->x2 = X + W, o->y2 = Y - d * W;
            o->x = X + W - share_w, o->y = Y;
            break;
        case 2:
            o->x1 = X, o->y1 = Y, o->x2 = X + W, o->y2 = Y - d * H;
            o->x = X + W, o->y = Y - d * H + share_h;
            break;
        case 3:
            o->x1 = X, o->y1 = Y - d * H + d * W, o->x2 = X + H, o->y2 = Y - d * H;
            o->x = X + share_w, o->y = Y - d * H;
            break;
        default:
            o->x1 = X, o->y1 = Y, o->x2 = X + W, o->y2 = Y - d * H;
            o->x = X, o->y = Y - share_h;
            break;
        }
        if (n > 0)
            t.size = static_cast<float>(std::fabs(o->y1 - o->y2) / n);
        // The corners were worked out above in the file's space, so they only need converting and
        // no bounds are computed.
        v_conv_bbox(f, o);
    } else if (vtext) {
        o->x = x;
        o->y = y;
        if (older_form) {
            o->x1 = o->x2 = x;
            o->y1 = o->y2 = y;
        } else {
            o->x1 = c[0], o->y1 = c[1], o->x2 = c[2], o->y2 = c[3];
        }
        v_set_rotated_bounds(o, f->header);
        v_conv_bbox(f, o);
    } else {
        // The 4.2 position is moved by a tenth of the translated size plus one. That has to happen
        // before finish_point_kind takes the bounds from it.
        if (old)
            o->y -= whole_number(size) / 10 + 1;
        finish_point_kind(f, o);
    }
    out.object = o;
}

bool read_record(VectorFile *f, int *line_seq, Outcome &out);

// Members are appended until read_record returns false, at the closing bracket, at the end of the
// file or at garbage. Only the last leaves a message to pass on; a file that ends inside a group
// closes it silently. An empty group is still delivered, with a problem.
void read_group(VectorFile *f, int32_t type, const std::string &attrib, int *line_seq,
                Outcome &out) {
    VectorObject *g = nullptr;
    vs_group_allow_null(&g, nullptr, nullptr);
    g->type = type;
    set_attribute(g, attrib);
    for (;;) {
        Outcome member;
        if (!read_record(f, line_seq, member)) {
            if (!member.clean)
                out.problem(member.message);
            break;
        }
        if (!member.clean)
            out.problem(member.message);
        v_add_obj(nullptr, g->group.last, member.object, &g->group.last, &g->group.first);
    }
    if (!g->group.first) {
        out.problem("NULL group detected in file\n");
    } else {
        // For RAW y grows downwards, so y1 is the smallest and y2 the largest; otherwise it is the
        // reverse. Members (10,50)-(20,40) and (5,45)-(12,30) outside RAW give (5,50)-(20,30). The
        // file's type also fits converted members, since v_set_proj refuses to pair RAW with
        // another kind of space.
        bool down = file_coordtype(f) == CoordSys_RAW;
        g->x1 = g->group.last->x1;
        g->y1 = g->group.last->y1;
        g->x2 = g->group.last->x2;
        g->y2 = g->group.last->y2;
        for (VectorObject *m = g->group.last; m; m = m->prev) {
            g->x1 = std::min(g->x1, m->x1);
            g->x2 = std::max(g->x2, m->x2);
            g->y1 = down ? std::min(g->y1, m->y1) : std::max(g->y1, m->y1);
            g->y2 = down ? std::max(g->y2, m->y2) : std::min(g->y2, m->y2);
        }
    }
    g->x = g->x1;
    g->y = g->y1;
    g->page_flag = 0;
    out.object = g;
}

// Reads one record: false at the end (of the file or of a group), and for a garbage line, which
// ends the reading of the whole dataset.
bool read_record(VectorFile *f, int *line_seq, Outcome &out) {
    VectorFileState &r = reader_of(f);
    // Once set, the flag makes every further read fail, so all open groups close in turn and keep
    // the members they already have.
    if (r.terminated)
        return false;
    const char *line = next_line(f);
    if (!line || line[0] == ']')
        return false;
    // The record needs its own copy: text lines, further points and group members all reuse the
    // line buffer while the attribute and field pointers still refer to this text.
    std::string record(line);
    const char *text = record.c_str();
    const char *open = nullptr;
    bool quoted = false;
    for (const char *p = text; *p; ++p) {
        if (*p == '"')
            quoted = !quoted;
        else if (*p == '(' && !quoted) {
            open = p;
            break;
        }
    }
    int32_t type = -1;
    if (open) {
        size_t length = static_cast<size_t>(open - text);
        // The first letter decides, except that m and p also need the fifth character or the
        // keyword's length: exactly four letters is a poly, then g means polygon and t means
        // point.
        switch (text[0]) {
        case 'b':
            type = VOBJ_BOX;
            break;
        case 'g':
            type = VOBJ_GROUP;
            break;
        case 'm':
            if (length >= 4)
                type = text[4] == 'b' ? VOBJ_MAP_BOX : text[4] == 'p' ? VOBJ_MAP_POLYGON : -1;
            break;
        case 'o':
            type = VOBJ_OVAL;
            break;
        case 'p':
            if (length >= 4)
                type = length == 4      ? VOBJ_POLY
                       : text[4] == 'g' ? VOBJ_POLYGON
                       : text[4] == 't' ? VOBJ_POINT
                                        : -1;
            break;
        case 's':
            type = VOBJ_SYMBOL;
            break;
        case 't':
            type = VOBJ_TEXT;
            break;
        case 'v':
            type = VOBJ_VTEXT;
            break;
        default:
            break;
        }
    }
    // This takes in an unknown keyword and a line without an opening parenthesis. A blank line is
    // not skipped but ends the reading as well.
    if (type < 0) {
        r.terminated = true;
        out.problem(kGarbage);
        return false;
    }
    const char *fields = nullptr;
    std::string attrib = read_attribute(open, &fields);
    switch (type) {
    case VOBJ_POINT:
        read_point(f, attrib, fields, out);
        break;
    case VOBJ_BOX:
    case VOBJ_MAP_BOX:
    case VOBJ_OVAL:
        read_box(f, type, attrib, fields, out);
        break;
    case VOBJ_POLY:
    case VOBJ_POLYGON:
    case VOBJ_MAP_POLYGON:
        read_poly(f, type, attrib, fields, line_seq, out);
        break;
    case VOBJ_TEXT:
    case VOBJ_VTEXT:
        read_text(f, type == VOBJ_VTEXT, attrib, fields, out);
        break;
    default:
        // Groups and symbols share this branch. The depth is tested before it is raised, so 256
        // levels are read and the next one ends the file.
        if (r.depth >= kMaxGroupDepth) {
            r.terminated = true;
            out.problem(format("Groups nested more than %d deep in file. File read terminated.\n",
                               kMaxGroupDepth));
            return false;
        }
        ++r.depth;
        read_group(f, type, attrib, line_seq, out);
        --r.depth;
        break;
    }
    // An object fresh from the file counts as unmodified, whatever the calls that built it left in
    // the field.
    out.object->mod_status = 0;
    return true;
}

} // namespace

extern "C" {

// Returns 1 with an object or 0 at the end, and clean and message tell a damaged end from a normal
// one. That is told only once: after garbage, later calls return 0 with clean set to 1. A message
// is a copy made by strsave and passes to the caller. object must not be null; the other three
// outputs may be.
int vg_obj(VectorFile *file, VectorObject **object, int *line_seq, int *clean, char **message) {
    *object = nullptr;
    if (clean)
        *clean = 1;
    if (message)
        *message = nullptr;
    if (!file || !file->header)
        return 0;
    // Datasets in the old format go through their own reader. Any nonzero status from it counts as
    // the end, with clean still 1 and no message.
    if (file->old) {
        VectorObject *o = nullptr;
        if (ksv_to_ksvec_object(file, &o) != 0)
            return 0;
        *object = o;
        return 1;
    }
    if (!file->file)
        return 0;
    // Without a counter from the caller the sequence numbers are tracked in a local one and
    // forgotten.
    int local_seq = 0;
    Outcome out;
    bool got = read_record(file, line_seq ? line_seq : &local_seq, out);
    if (!out.clean) {
        if (clean)
            *clean = 0;
        if (message)
            *message = strsave(out.message.c_str());
    }
    if (!got)
        return 0;
    *object = out.object;
    return 1;
}

} // extern "C"
