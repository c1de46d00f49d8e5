// DXF sections read into vector objects: the header's extents and text settings, the layer
// table with the choice of layers, blocks, and the entities handed to the caller's callback.

#include "kestrum/vector/dxf.h"

#include "dxf_colours.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/vector/vector_bounds.h"
#include "vector_internal.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

using namespace kestrum::vector;

extern "C" {

// The state of the one drawing being read is global. The functions here do not take the lock
// themselves, so a caller holds dxf_lock around the whole reading.
FILE *dxf_file = nullptr;
// An optional line buffer of the caller's, of at least DXF_LINE_SIZE bytes; next_group uses its
// own when this is null.
char *dxf_buffer = nullptr;
DxfGroup dxf_group = {};
// Set to push the current group back: the next call of next_group then returns it again instead of
// reading. It holds one group, the one in dxf_group.
int stall_flag = 0;
int dxf_verbose = 0;
int dxf_debug = 0;
int have_entities = 0;
int have_spline = 0;
// Set while proc_BLOCK runs, so that a block's definition does not widen the drawing's extents;
// its inserted copies do that.
int doing_blocks = 0;
// The number of blocks in use in dxfblk, whose allocated size is g_block_capacity.
int br_index = 0;
DxfBlock *dxfblk = nullptr;
DxfHeader hdr = {};

} // extern "C"

namespace {

// The most objects a block may reach by having other blocks inserted into it.
constexpr int32_t kMaxBlockObjects = 100000;
// Blocks inserted into blocks multiply: a small drawing can stand for more objects than any
// drawing holds. Past this many copies made by the inserts of one drawing the reading stops with
// an error (the drawing's own entities are bounded by its size).
constexpr int64_t kMaxInsertedObjects = 500000;

// Starts inside out, so that the first point widened into it sets all four bounds.
struct DrawingExtents {
    double min_x = DBL_MAX, min_y = DBL_MAX, max_x = -DBL_MAX, max_y = -DBL_MAX;
};

// The active list keeps indexes into layers, not pointers, which growth of the vector would break.
// With the dummy at index 0, a layer's index is also the number the user types for it.
struct LayerState {
    std::vector<DxfLayer> layers; // the first is DUMMY_LAYER
    std::vector<std::pair<std::string, size_t>> active;
    std::string current; // the layer of the last entity, without a layer table
};

DrawingExtents g_extents;
LayerState g_layers;
int64_t g_objects_made = 0; // copies made by the inserts of the drawing being read
// Stays set until dxf_reset: count_copy then refuses further copies, and the section readers
// return 1.
bool g_too_many = false;
int g_block_capacity = 0;
// Kept across dxf_reset; when null, ask prompts on the console.
dxf_question_fn g_ask = nullptr;

using Groups = std::vector<std::pair<int, std::string>>;

// The leading number of a value, or 0 without one. from_chars also accepts "inf" and "nan", which
// become 0 here so that they do not spread through the coordinates.
double real(const std::string &v) {
    const char *p = v.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '+')
        ++p;
    double d = 0;
    std::from_chars(p, p + strlen(p), d);
    return std::isfinite(d) ? d : 0;
}

// Truncates toward zero and clamps before the cast, which is undefined for a value out of range:
// "7.9" gives 7 and "3e9" gives INT32_MAX.
int dxf_reader_integer(const std::string &v) {
    double d = real(v);
    return d > INT32_MAX ? INT32_MAX : d < INT32_MIN ? INT32_MIN : static_cast<int>(d);
}

// With flip set, y is measured down from the reference that proc_HEADER takes from the drawing's
// top: with a reference of 100, 30 becomes 70. The header must therefore be read before blocks and
// entities.
double flip_y(double y) {
    return hdr.flip ? hdr.flip_reference - y : y;
}

// A box in the y order of the flip setting: with flip set, y1 the least y.
void set_flip_box(VectorObject *o, const PointBox &box) {
    o->x1 = box.min_x;
    o->x2 = box.max_x;
    o->y1 = hdr.flip ? box.min_y : box.max_y;
    o->y2 = hdr.flip ? box.max_y : box.min_y;
}

// The groups of an entity, up to the group 0 that begins the next (pushed back).
Groups entity_groups() {
    // The values are copied because dxf_group is overwritten by the next read.
    Groups g;
    for (;;) {
        int code = next_group();
        if (code < 0)
            break;
        if (code == 0) {
            stall_flag = 1;
            break;
        }
        g.emplace_back(code, dxf_group.value);
    }
    return g;
}

// Reads on to the next group 0, which begins an entity or ends a section or sequence; false at the
// end of the file.
bool next_entity() {
    for (;;) {
        int code = next_group();
        if (code < 0)
            return false;
        if (code == 0)
            return true;
    }
}

// The next entity of a sequence (the vertices of a polyline, the attributes of an insert) with
// its groups; false at its SEQEND (read with its groups), at the end of the file, and at an
// entity of another kind, which is pushed back for the section to read.
bool next_in_sequence(const char *kind, Groups &groups) {
    if (!next_entity())
        return false;
    std::string name = dxf_group.value;
    if (name == "SEQEND") {
        // SEQEND's own groups are used up here, so that the section goes on at the next entity.
        entity_groups();
        return false;
    }
    if (name != kind) {
        // Pushed back, the name is what the section's next call of next_entity finds, so a
        // sequence without its SEQEND loses no entity.
        stall_flag = 1;
        return false;
    }
    groups = entity_groups();
    return true;
}

// The first group with the code wins over later ones. The pointer is into g and holds as long as g
// is unchanged.
const std::string *group_value(const Groups &g, int code) {
    for (const auto &[c, v] : g)
        if (c == code)
            return &v;
    return nullptr;
}

// The fallback stands in for a group that is absent; one that is present but unreadable gives 0.
double group_real(const Groups &g, int code, double fallback) {
    const std::string *v = group_value(g, code);
    return v ? real(*v) : fallback;
}

void widen(double x, double y) {
    g_extents.min_x = std::min(g_extents.min_x, x);
    g_extents.min_y = std::min(g_extents.min_y, y);
    g_extents.max_x = std::max(g_extents.max_x, x);
    g_extents.max_y = std::max(g_extents.max_y, y);
}

// The colour of an entity: its group 62, else its layer's colour, else none.
void dxf_reader_colour_of(const Groups &g, const std::string &layer, int16_t *out) {
    // Index 0 becomes -1 in all three components, which stands for no colour. A group 62 decides
    // even when it holds 0, and a layer missing from the table leaves 0 as well.
    int aci = 0;
    if (const std::string *v = group_value(g, 62)) {
        aci = dxf_reader_integer(*v);
    } else if (!g_layers.layers.empty()) {
        for (const DxfLayer &l : g_layers.layers)
            if (KSS_strcasecmp(l.name, layer.c_str()) == 0) {
                aci = l.colour;
                break;
            }
    }
    int r, gr, b;
    acad_to_rgb(aci, &r, &gr, &b);
    out[0] = static_cast<int16_t>(r);
    out[1] = static_cast<int16_t>(gr);
    out[2] = static_cast<int16_t>(b);
}

void set_colour(VectorObject *o, const int16_t *c) {
    v_set_clr(o, c[0], c[1], c[2]);
}

// Cuts the text to 80 bytes and drops trailing blanks. Text with a point in it then loses its
// trailing zeros: "12.500" becomes "12.5" and "3.00" becomes "3.", while "100" stays.
std::string text_value(std::string t) {
    if (t.size() > 80)
        t.resize(80);
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    if (t.find('.') != std::string::npos)
        while (!t.empty() && t.back() == '0')
            t.pop_back();
    return t;
}

// A TEXT, ATTDEF or ATTRIB entity as a one-line vtext.
VectorObject *make_text(const Groups &g) {
    std::string text = text_value(group_value(g, 1) ? *group_value(g, 1) : "");
    double x = group_real(g, 10, 0), y = flip_y(group_real(g, 20, 0));
    // The header's size is taken as it is, while an entity's own height in group 40 is multiplied
    // by 1.5. A height of 0 becomes 0.0015, so that the text keeps some extent.
    double h = hdr.text_size;
    if (const std::string *v = group_value(g, 40)) {
        h = 1.5 * real(*v);
        if (h == 0)
            h = 0.0015;
    }
    // The width is an estimate from the number of bytes, not from font metrics: 10 characters at a
    // height of 3 give 10 * 3 * 0.714 = 21.42.
    double w = static_cast<double>(text.size()) * h * 0.714;
    const std::string *style = group_value(g, 7);
    std::string font = style ? *style : hdr.text_font ? hdr.text_font : "Courier";
    VectorObject *o = nullptr;
    vs_vtext(&o, CoordSys_EN, x, y, h);
    vs_string(o, CoordSys_EN, text.c_str(), 0);
    // The font already in the object is released before the name chosen above replaces it.
    safe_free(o->text.font);
    o->text.font = strsave(font.c_str());
    o->text.just = 0;
    o->text.pen = 1;
    o->text.size = static_cast<float>(h);
    o->text.rotation = static_cast<float>(group_real(g, 50, 0));
    // The slant is an angle in radians. At 0 the cosine is 1 and the sine and tangent are 0, so
    // the box is simply x to x + w and y to y - h.
    double s = hdr.text_slant, cs = std::cos(s), sn = std::sin(s), tn = std::tan(s);
    o->x1 = x;
    o->y1 = y;
    o->x2 = x + w * cs - h * cs * tn;
    o->y2 = y - (w * sn + h / cs - h * sn * tn);
    return o;
}

// The position is the line's first end, while the box is sorted: from (5, 9) to (2, 4) without
// flip, the position is (5, 9) and the box runs from (2, 4) to (5, 9).
VectorObject *make_line(const Groups &g) {
    KSVDPoint p[2] = {{group_real(g, 10, 0), flip_y(group_real(g, 20, 0))},
                      {group_real(g, 11, 0), flip_y(group_real(g, 21, 0))}};
    VectorObject *o = nullptr;
    vs_poly(&o);
    set_points(o, p, 2);
    o->poly.pen = 1;
    o->x = p[0].x;
    o->y = p[0].y;
    o->x1 = std::min(p[0].x, p[1].x);
    o->y1 = std::min(p[0].y, p[1].y);
    o->x2 = std::max(p[0].x, p[1].x);
    o->y2 = std::max(p[0].y, p[1].y);
    return o;
}

// A SOLID lists its third and fourth corners crosswise, so a four-cornered one is drawn in the
// order 1, 2, 4, 3 and back to 1; in file order the outline would cross itself. Equal third and
// fourth corners mean a triangle.
VectorObject *make_solid(const Groups &g) {
    KSVDPoint c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = {group_real(g, 10 + i, 0), flip_y(group_real(g, 20 + i, 0))};
    std::vector<KSVDPoint> pts;
    if (c[2].x == c[3].x && c[2].y == c[3].y)
        pts = {c[0], c[1], c[2], c[3]};
    else
        pts = {c[0], c[1], c[3], c[2], c[0]};
    VectorObject *o = nullptr;
    vs_polygon(&o);
    set_points(o, pts.data(), pts.size());
    o->poly.fill = hdr.fill_mode != 0;
    o->poly.width = 0;
    o->poly.pen = 1;
    PointBox box;
    box.add(pts.data(), static_cast<int>(pts.size()));
    o->x = o->x1 = box.min_x;
    o->y = o->y1 = box.max_y;
    o->x2 = box.max_x;
    o->y2 = box.min_y;
    o->attrib = strsave("SOLID");
    return o;
}

// A POLYLINE with its VERTEX entities up to SEQEND; null with *failed set when it has too many.
VectorObject *make_polyline(const Groups &g, bool *failed) {
    *failed = false;
    // Bit 1 of the flags closes the polyline. Group 230 multiplies each x, so an extrusion of -1
    // mirrors the points about x = 0.
    int flags = static_cast<int>(whole_number(group_real(g, 70, 0)));
    double extrusion = group_real(g, 230, 1);
    std::vector<KSVDPoint> pts;
    std::vector<bool> frame;
    Groups v;
    while (next_in_sequence("VERTEX", v)) {
        // The limit is tested one point early, to leave room for the closing point that may be
        // added after the loop.
        if (pts.size() + 1 >= DXF_MAX_POLYLINE_POINTS) {
            KSS_error_vprintf("%s: More than %d points in a POLYLINE\n", progname ? progname : "",
                              static_cast<int>(DXF_MAX_POLYLINE_POINTS));
            *failed = true;
            return nullptr;
        }
        int vflags = static_cast<int>(whole_number(group_real(v, 70, 0)));
        // Bit 16 marks a control point of a spline's frame. It is kept among the points but left
        // out of the box.
        have_spline = (vflags & 16) != 0;
        pts.push_back({group_real(v, 10, 0) * extrusion, flip_y(group_real(v, 20, 0))});
        frame.push_back(have_spline);
    }
    have_spline = 0;
    // No vertices means no object, and *failed stays false, so the section goes on.
    if (pts.empty())
        return nullptr;
    // Ends that meet also make the polyline closed. The first point is repeated just where the
    // ends differ: the closed flag with (0, 0), (4, 0), (4, 3) gives four points, the last of them
    // (0, 0) again.
    bool closed = (flags & 1) || (pts.size() > 1 && pts.back().x == pts.front().x &&
                                  pts.back().y == pts.front().y);
    if (closed && (pts.back().x != pts.front().x || pts.back().y != pts.front().y)) {
        pts.push_back(pts.front());
        frame.push_back(frame.front());
    }
    VectorObject *o = nullptr;
    if (closed)
        vs_polygon(&o);
    else
        vs_poly(&o);
    set_points(o, pts.data(), pts.size());
    o->poly.width = 1.0f;
    PointBox box;
    for (size_t i = 0; i < pts.size(); ++i)
        if (!frame[i])
            box.add(pts[i].x, pts[i].y);
    o->x = pts[0].x;
    o->y = pts[0].y;
    set_flip_box(o, box);
    return o;
}

// An exact match is sought first, over all blocks, and then the first block whose name begins with
// the given one: "DOOR" finds "DOOR_1" if there is no "DOOR". The block being read is already
// counted in br_index, so it can be found too. An empty name is kept out of the second search,
// where it would match every block.
DxfBlock *find_block(const std::string &name) {
    for (int i = 0; i < br_index; ++i)
        if (dxfblk[i].name && name == dxfblk[i].name)
            return &dxfblk[i];
    for (int i = 0; i < br_index; ++i)
        if (dxfblk[i].name && !name.empty() &&
            strncmp(dxfblk[i].name, name.c_str(), name.size()) == 0)
            return &dxfblk[i];
    return nullptr;
}

void free_list(VectorObject *&last, VectorObject *&first) {
    ef_ksvec(&last, &first);
}

// Where the objects made go: the caller's callback, or the list of a block being read.
// One more copy made by an insert; false (once with the error recorded) when the drawing's
// inserts have made too many.
bool count_copy() {
    // After the first refusal later calls fail silently, so the error is reported once for a
    // drawing.
    if (g_too_many)
        return false;
    // The copy that reaches the limit exactly is still allowed; the next one is refused.
    if (++g_objects_made <= kMaxInsertedObjects)
        return true;
    g_too_many = true;
    KSS_error_vprintf("DXF: the drawing's inserts make more than %lld objects; reading stopped\n",
                      static_cast<long long>(kMaxInsertedObjects));
    kss_error::message_f("DXF: the drawing's inserts make more than %lld objects; reading stopped",
                         static_cast<long long>(kMaxInsertedObjects));
    return false;
}

// Takes over each object handed to it. A block's list keeps the object until dxf_reset; without a
// block, the callback sees it and it is then freed, so a callback that wants to keep it must copy
// it.
struct Sink {
    dxf_entity_callback callback = nullptr;
    int mode = 0;
    DxfBlock *block = nullptr;
    VectorObject *last_made = nullptr; // the box of the last object widens unknown entities
    double last_box[4] = {0, 0, 0, 0};
    bool have_last = false;

    void object(VectorObject *o, bool widens, bool attribute_definition = false,
                const std::string &tag = "") {
        // Copied now, because the object may be freed before the box is needed again.
        last_box[0] = o->x1;
        last_box[1] = o->y1;
        last_box[2] = o->x2;
        last_box[3] = o->y2;
        have_last = true;
        if (block) {
            // Attribute definitions go to a list of their own, with their tags beside it, so that
            // insert_block does not copy them as drawing objects but can match ATTRIB entities
            // against the tags.
            if (attribute_definition) {
                v_add_obj(nullptr, block->attr_last, o, &block->attr_last, &block->attr_first);
                block->attr_tags = static_cast<char **>(realloc_array_or_die(
                    block->attr_tags, static_cast<size_t>(block->attr_count) + 1, sizeof(char *)));
                block->attr_tags[block->attr_count++] = strsave(tag.c_str());
            } else {
                v_add_obj(nullptr, block->last, o, &block->last, &block->first);
                ++block->count;
            }
            return;
        }
        // The extents are widened before the callback runs, so the header it can look at already
        // covers this object.
        if (widens)
            get_extents(last_box);
        // In mode 2 the objects are measured but not handed out.
        if (callback && mode != 2)
            callback(o, nullptr);
        vf_obj(o);
    }
};

// The objects of a block, copied, scaled, placed and rotated for an INSERT.
void insert_block(const Groups &g, Sink &sink, const std::string &layer) {
    std::string name = group_value(g, 2) ? *group_value(g, 2) : "";
    double ix = group_real(g, 10, 0), iy = flip_y(group_real(g, 20, 0));
    // Without groups 41, 42 and 50 the block is placed at its own size and without rotation.
    double sx = group_real(g, 41, 1), sy = group_real(g, 42, 1), rot = group_real(g, 50, 0);
    // A nonzero group 66 announces ATTRIB entities after the insert, up to a SEQEND.
    bool attributes = dxf_reader_integer(group_value(g, 66) ? *group_value(g, 66) : "0") != 0;
    DxfBlock *block = find_block(name);
    // A block inserted into itself, or blocks nested until they grow past any drawing's size,
    // add nothing more.
    if (block && sink.block &&
        (block == sink.block || sink.block->count + block->count > kMaxBlockObjects))
        block = nullptr;
    // A nested insert that would take the receiving block from 60000 to 110000 objects was turned
    // away above, since it would pass kMaxBlockObjects.
    if (block) {
        int32_t n = block->count;
        VectorObject *m = block->first;
        // count_copy comes last in the condition, so it is called just when there is an object to
        // copy.
        for (int32_t i = 0; i < n && m && count_copy(); ++i, m = m->next) {
            VectorObject *copy = nullptr;
            // A copy that failed halfway is released, and the loop goes on with the next object.
            if (vs_clone_obj(m, &copy, CoordSys_EN, 1) != 0 || !copy) {
                if (copy)
                    vf_obj(copy);
                continue;
            }
            v_set_attrib(copy, block->name, 0);
            // Scaling and placing work on the copy; the block's own objects stay as defined for
            // later inserts.
            scale_obj(copy, block->base_x, block->base_y, sx, sy, ix, iy, rot);
            sink.object(copy, true);
        }
    }
    if (!attributes)
        return;
    Groups a;
    while (next_in_sequence("ATTRIB", a)) {
        // The attributes of a block that is unknown or was turned away are still read, so that the
        // section resumes after them.
        if (!block)
            continue;
        const std::string *tag = group_value(a, 2);
        // An attribute becomes text if the block defined its tag through an ATTDEF; tags are
        // compared without regard to case, and others are dropped.
        for (int i = 0; tag && i < block->attr_count; ++i)
            if (KSS_strcasecmp(block->attr_tags[i], tag->c_str()) == 0) {
                VectorObject *t = make_text(a);
                v_set_attrib(t, layer.c_str(), 0);
                sink.object(t, false);
                break;
            }
    }
}

// One entity whose name was read; 1 ends the section with an error.
int entity(const std::string &name, Sink &sink) {
    // Returns 0 to go on, 1 for an error and 2 for an entity left out because its layer is not
    // active.
    call_flush_callback();
    // All groups are read before anything is decided, so an early return leaves the reader at the
    // next entity.
    Groups g = entity_groups();
    std::string layer;
    if (const std::string *v = group_value(g, 8)) {
        layer = *v;
        // Layers filter entities when a layer table was read; without one, every layer is accepted
        // and its name is just noted. An entity without group 8 is not filtered.
        if (!g_layers.layers.empty()) {
            if (!Is_Layer_Active(layer.c_str())) {
                if (name == "POLYLINE") // its vertices go with it
                    while (next_group() >= 0)
                        if (dxf_group.code == 0 && strcmp(dxf_group.value, "SEQEND") == 0)
                            break;
                return 2;
            }
        } else {
            g_layers.current = layer;
        }
    }
    int16_t colour[3];
    dxf_reader_colour_of(g, layer, colour);
    VectorObject *o = nullptr;
    bool widens = true;
    if (name == "POLYLINE") {
        bool failed;
        o = make_polyline(g, &failed);
        if (failed)
            return 1;
    } else if (name == "LINE") {
        o = make_line(g);
    } else if (name == "POINT") {
        vs_point(&o, CoordSys_EN, group_real(g, 10, 0), flip_y(group_real(g, 20, 0)));
    } else if (name == "CIRCLE") {
        double x = group_real(g, 10, 0), y = flip_y(group_real(g, 20, 0));
        double r = group_real(g, 40, 0);
        // The box comes from centre and radius: centre (10, 5) and radius 2 give the corners (8,
        // 7) and (12, 3).
        vs_oval(&o, CoordSys_EN, x - r, y + r, x + r, y - r);
        o->oval.fill = 0;
        o->oval.pen = 1;
        o->oval.width = 0;
    } else if (name == "ARC") {
        // An arc goes to the callback as a DxfArc in place of an object. The record is a local
        // variable, so the callback must not keep its address.
        DxfArc arc{group_real(g, 10, 0),
                   flip_y(group_real(g, 20, 0)),
                   group_real(g, 40, 0),
                   group_real(g, 50, 0),
                   group_real(g, 51, 0),
                   colour[0],
                   colour[1],
                   colour[2]};
        if (sink.callback && sink.mode != 2 && !sink.block)
            sink.callback(nullptr, &arc);
        return 0;
    } else if (name == "TEXT" || (name == "ATTDEF" && sink.block)) {
        o = make_text(g);
        widens = false;
    } else if (name == "SOLID") {
        o = make_solid(g);
        widens = false;
    } else if (name == "TRACE") {
        KSS_error_vprintf("%s: Warning: TRACE type not yet supported. Use POLYLINE\r",
                          progname ? progname : "");
        return 0;
    } else if (name == "INSERT") {
        if (sink.mode != 2)
            insert_block(g, sink, layer);
        return 0;
    } else {
        // An entity of a kind not handled here makes no object.
        if (sink.have_last && !sink.block && !doing_blocks)
            get_extents(sink.last_box);
        return 0;
    }
    // A polyline without vertices arrives here as null.
    if (!o)
        return 0;
    set_colour(o, colour);
    v_set_attrib(o, layer.c_str(), 0);
    // This is reached for an ATTDEF within a block; the name test above sends others to the last
    // branch. The tag is stored beside the text for insert_block to match.
    if (name == "ATTDEF") {
        const std::string *tag = group_value(g, 2);
        sink.object(o, false, true, tag ? *tag : "");
        return 0;
    }
    sink.object(o, widens && !doing_blocks);
    return 0;
}

// Both lists are cleared together, because the active one holds indexes into the other.
void free_layers() {
    for (DxfLayer &l : g_layers.layers) {
        safe_free(l.name);
        safe_free(l.line_type);
    }
    g_layers.layers.clear();
    g_layers.active.clear();
}

// The answer of the question function is freed here, so it must be a string that safe_free can
// release. A null answer, or the end of console input, counts as empty.
std::string ask(const char *question) {
    char *answer = nullptr;
    if (g_ask) {
        answer = g_ask(question);
    } else {
        ksm_printf("%s: ", question);
        fflush(ksm_ReturnStdOut());
        char line[1024];
        if (FILE *in = ksm_ReturnStdIn(); in && fgets(line, sizeof line, in)) {
            line[strcspn(line, "\r\n")] = '\0';
            answer = strsave(line);
        }
    }
    std::string out = answer ? answer : "";
    safe_free(answer);
    return out;
}

// "1,3-4": the layer numbers chosen, in the order given; a range whose end is below its start is
// ignored.
std::vector<long> chosen_numbers(const std::string &answer) {
    // Items that are no number are skipped like reversed ranges: "1,3-4,9-7,x" gives 1, 3, 4.
    std::vector<long> out;
    size_t i = 0;
    while (i < answer.size()) {
        size_t end = answer.find(',', i);
        if (end == std::string::npos)
            end = answer.size();
        std::string item = answer.substr(i, end - i);
        i = end + 1;
        long a = 0, b = 0;
        const char *p = item.c_str();
        while (*p == ' ')
            ++p;
        auto [q, ec] = std::from_chars(p, p + strlen(p), a);
        if (ec != std::errc())
            continue;
        if (*q == '-') {
            if (std::from_chars(q + 1, q + strlen(q), b).ec != std::errc() || b < a)
                continue;
            // The size test keeps a huge range from filling memory: "1-2000000000" stops at 100001
            // numbers, which SelectLayers then refuses if there are fewer layers.
            for (long n = a; n <= b && out.size() <= 100000; ++n)
                out.push_back(n);
        } else {
            out.push_back(a);
        }
    }
    return out;
}

// Marks the layer and adds it to the list that Is_Layer_Active searches; past the limit it reports
// the layer and leaves it inactive.
void activate(size_t index) {
    DxfLayer &l = g_layers.layers[index];
    if (g_layers.active.size() >= DXF_MAX_ACTIVE_LAYERS) {
        KSS_error_vprintf("DXF: only %d layers can be chosen; layer %s is left out.\n",
                          static_cast<int>(DXF_MAX_ACTIVE_LAYERS), l.name);
        return;
    }
    l.active = 1;
    g_layers.active.emplace_back(l.name, index);
}

} // namespace

extern "C" {

// Reads one group, a line with the code and a line with the value, into dxf_group and returns the
// code, or -1 at the end of the file.
int next_group(void) {
    // A pushed-back group is still in dxf_group, so returning its code is enough.
    if (stall_flag) {
        stall_flag = 0;
        return dxf_group.code;
    }
    if (!dxf_file)
        return -1;
    static char own[DXF_LINE_SIZE];
    char *buffer = dxf_buffer ? dxf_buffer : own;
    auto read_line = [&]() {
        if (!fgets(buffer, DXF_LINE_SIZE, dxf_file))
            return false;
        size_t n = strlen(buffer);
        // A buffer filled without a line end means that the line goes on. Its rest is dropped,
        // because taking it for the next line would swap codes and values from there on.
        if (n == DXF_LINE_SIZE - 1 && buffer[n - 1] != '\n') {
            int c; // the rest of a longer line is not a line of its own
            while ((c = fgetc(dxf_file)) != EOF && c != '\n') {
            }
        }
        return true;
    };
    if (!read_line())
        return -1;
    char *end;
    long code = strtol(buffer, &end, 10);
    // A code line without a value line counts as the end of the file, and dxf_group keeps the
    // previous group.
    if (!read_line())
        return -1;
    // Leading blanks and the line end are dropped, so files with either kind of line end compare
    // alike; trailing blanks stay.
    const char *v = buffer;
    while (*v == ' ' || *v == '\t')
        ++v;
    size_t n = 0;
    for (; *v && n < DXF_LINE_SIZE - 1; ++v)
        if (*v != '\r' && *v != '\n')
            dxf_group.value[n++] = *v;
    dxf_group.value[n] = '\0';
    // Clamped so that the code fits the 32-bit field whatever number the line holds.
    dxf_group.code = static_cast<int32_t>(std::clamp(code, -1000000L, 1000000L));
    if (dxf_debug)
        KSS_error_vprintf("DXF group %d: %s\n", dxf_group.code, dxf_group.value);
    return dxf_group.code;
}

// Returns 0 when a group with the code has a value that begins with text, leaving that group in
// dxf_group, and 1 otherwise. A count of 0 or less searches to the end of the file; a positive one
// limits the groups read.
int find_something(const char *text, int code, int count) {
    size_t length = strlen(text);
    for (int seen = 0; count <= 0 || seen < count; ++seen) {
        int c = next_group();
        if (c < 0)
            return 1;
        if (c == code && strncmp(dxf_group.value, text, length) == 0)
            return 0;
    }
    return 1;
}

int find_SECTION(int count) {
    return find_something("SECTION", 0, count);
}

// Returns 1 when the file ends in the middle of a variable, else 0. The loop stops at ENDSEC or as
// soon as text size, text style and both corners are known, so the rest of the section may still
// be unread.
int proc_HEADER(void) {
    call_flush_callback();
    g_extents = DrawingExtents{};
    bool size_seen = false, style_seen = false, max_seen = false, min_seen = false;
    // Gives 1 with the value, 0 when the next variable or entity begins before the wanted group,
    // and -1 at the end of the file. The group that ended the search is pushed back, so the outer
    // loop sees it.
    auto value_of = [](int wanted, std::string &out) {
        for (;;) {
            int c = next_group();
            if (c < 0)
                return -1;
            if (c == wanted) {
                out = dxf_group.value;
                return 1;
            }
            if (c == 0 || c == 9) {
                stall_flag = 1;
                return 0;
            }
        }
    };
    auto point = [&](double &x, double &y) {
        std::string v;
        int rc = value_of(10, v);
        if (rc <= 0)
            return rc;
        x = real(v);
        rc = value_of(20, v);
        if (rc <= 0)
            return rc;
        y = real(v);
        return 1;
    };
    double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    while (!(size_seen && style_seen && max_seen && min_seen)) {
        int c = next_group();
        if (c < 0)
            break;
        std::string v = dxf_group.value;
        if (c == 0 && v == "ENDSEC")
            break;
        if (c != 9 && c != 40)
            continue;
        std::string value;
        int rc = 1;
        // Names are compared by their beginning, so whatever follows them on the line does not
        // matter.
        if (v.rfind("$TEXTSIZE", 0) == 0) {
            rc = value_of(40, value);
            if (rc > 0) {
                hdr.text_size = real(value);
                size_seen = true;
            }
        } else if (v.rfind("$TEXTSTYLE", 0) == 0) {
            rc = value_of(7, value);
            if (rc > 0) {
                safe_free(hdr.text_font);
                hdr.text_font = strsave(value.c_str());
                style_seen = true;
            }
        } else if (v.rfind("$FILLMODE", 0) == 0) {
            rc = value_of(70, value);
            if (rc > 0)
                hdr.fill_mode = dxf_reader_integer(value);
        } else if ((v.rfind("$EXTMAX", 0) == 0 || v.rfind("$LIMMAX", 0) == 0) && !max_seen) {
            rc = point(max_x, max_y);
            max_seen = rc > 0;
        } else if ((v.rfind("$EXTMIN", 0) == 0 || v.rfind("$LIMMIN", 0) == 0) && !min_seen) {
            rc = point(min_x, min_y);
            min_seen = rc > 0;
        }
        if (rc < 0)
            return 1;
    }
    // Without both corners the header's extents stay as they were and extents_found is not set.
    if (!max_seen || !min_seen)
        return 0;
    // A text size without a text style is replaced by a twentieth of the drawing's height: y from
    // 0 to 200 gives 10. This must come before the flip below, which changes min_y and max_y.
    if (size_seen && !style_seen) {
        hdr.text_size = (max_y - min_y) / 20;
        safe_free(hdr.text_font);
        hdr.text_font = strsave("Courier");
    }
    // The drawing's top becomes y = 0: from y 10 to 100, the reference is 100, min_y becomes 90
    // and max_y 0, just as flip_y maps them.
    if (hdr.flip) {
        hdr.flip_reference = max_y;
        min_y = max_y - min_y;
        max_y = 0;
    }
    hdr.min_x = min_x;
    hdr.min_y = min_y;
    hdr.max_x = max_x;
    hdr.max_y = max_y;
    hdr.extents_found = 1;
    // The entities read later widen the header's extents rather than replace them.
    g_extents = DrawingExtents{min_x, min_y, max_x, max_y};
    return 0;
}

int proc_TABLES(int select_all) {
    call_flush_callback();
    bool in_layers = false;
    for (;;) {
        int c = next_group();
        // The layers are chosen when their table ends, or when the file ends within it. The end of
        // any other table is passed over.
        if (c < 0 || (c == 0 && strcmp(dxf_group.value, "ENDTAB") == 0 && in_layers)) {
            if (in_layers)
                if (int rc = SelectLayers(select_all))
                    return rc;
            in_layers = false;
            if (c < 0)
                return 0;
            continue;
        }
        std::string v = dxf_group.value;
        if (c == 0 && v == "ENDSEC")
            return 0;
        // The table's name comes in a group other than 0, which tells it from the entries, whose
        // group 0 also says LAYER.
        if (c != 0 && v.rfind("LAYER", 0) == 0 && !in_layers) {
            next_group();
            next_group();
            free_layers();
            // The dummy makes sure that layers.back() exists before the first layer name is read.
            g_layers.layers.push_back({strsave("DUMMY_LAYER"), 0, 0, nullptr, 0});
            in_layers = true;
            continue;
        }
        if (!in_layers)
            continue;
        // The groups after a name describe the layer added last. The reference is not used after
        // the push_back below, which may move the layers.
        DxfLayer &last = g_layers.layers.back();
        if (c == 2) {
            bool known = false;
            // Names that differ only in case are one layer, as in the lookups elsewhere.
            for (const DxfLayer &l : g_layers.layers)
                known = known || KSS_strcasecmp(l.name, v.c_str()) == 0;
            if (!known)
                g_layers.layers.push_back({strsave(v.c_str()), 1, 0, nullptr, 0});
        } else if (c == 6) {
            safe_free(last.line_type);
            last.line_type = strsave(v.c_str());
        } else if (c == 62) {
            last.colour = dxf_reader_integer(v);
        } else if (c == 70) {
            last.flags = dxf_reader_integer(v);
        }
    }
}

// Returns 0 or the error code. The choice replaces any earlier one, and layer 0, the dummy, is
// left out of counts and lists.
int SelectLayers(int select_all) {
    g_layers.active.clear();
    size_t total = g_layers.layers.empty() ? 0 : g_layers.layers.size() - 1;
    for (DxfLayer &l : g_layers.layers)
        l.active = 0;
    if (select_all) {
        for (size_t i = 1; i <= total; ++i)
            activate(i);
        return 0;
    }
    std::string dashes(50, '-');
    ksm_printf("\n IMPORT-DXF - Layer Selection\n%s\nLAYER       NAME             COLOR \n%s\n",
               dashes.c_str(), dashes.c_str());
    for (size_t i = 1; i <= total; ++i)
        ksm_printf("%-3d :      %-20s %-4d\n", static_cast<int>(i), g_layers.layers[i].name,
                   g_layers.layers[i].colour);
    ksm_printf("%s\n", std::string(50, '=').c_str());
    std::string answer =
        ask("Please specify the layers you want to import (Enter 0 for all layers)");
    // An answer that begins with 0 chooses all layers. An empty one chooses none, and the entities
    // that name a layer are then all skipped.
    size_t start = answer.find_first_not_of(' ');
    if (start != std::string::npos && answer[start] == '0') {
        for (size_t i = 1; i <= total; ++i)
            activate(i);
        return 0;
    }
    std::vector<long> chosen = chosen_numbers(answer);
    // More numbers than layers is an error: with 3 layers, "1-5" gives 5 numbers and is refused.
    if (chosen.size() > total) {
        KSS_error_vprintf(
            "\nInternal Error: Layer problem - Active layer count exceeds Total layers.");
        return kss_error::internal_error(
            "Layer problem - Active layer count exceeds Total layers.");
    }
    size_t next = 0;
    for (size_t i = 1; i <= total && next < chosen.size(); ++i)
        if (chosen[next] == static_cast<long>(i)) {
            activate(i);
            ++next;
        }
    return 0;
}

// The pointer is into the layer list and holds until that list changes; proc_ENTITIES frees it at
// its end.
DxfLayer *Is_Layer_Active(const char *name) {
    if (!name)
        return nullptr;
    for (auto &[n, index] : g_layers.active)
        if (KSS_strcasecmp(n.c_str(), name) == 0)
            return &g_layers.layers[index];
    return nullptr;
}

// Both corners are widened for minimum and maximum alike, so they may come in either order.
int get_extents(const double *box) {
    widen(box[0], box[1]);
    widen(box[2], box[3]);
    hdr.min_x = g_extents.min_x;
    hdr.min_y = g_extents.min_y;
    hdr.max_x = g_extents.max_x;
    hdr.max_y = g_extents.max_y;
    return 0;
}

int proc_BLOCK(void) {
    call_flush_callback();
    doing_blocks = 1;
    while (next_entity()) {
        std::string v = dxf_group.value;
        if (v == "ENDSEC")
            break;
        if (v != "BLOCK")
            continue;
        Groups g = entity_groups();
        // The array grows from 16 by doubling. This may move it, so pointers to blocks must not be
        // kept from one BLOCK to the next.
        if (br_index >= g_block_capacity) {
            g_block_capacity = g_block_capacity ? 2 * g_block_capacity : 16;
            dxfblk = static_cast<DxfBlock *>(realloc_array_or_die(
                dxfblk, static_cast<size_t>(g_block_capacity), sizeof(DxfBlock)));
        }
        // The reference holds while this block is read, since the array grows just above and
        // nowhere inside the loop below.
        DxfBlock &b = dxfblk[br_index++];
        // The memory from the reallocation is not initialized, so the block is set before its
        // fields are used.
        b = DxfBlock{};
        b.name = strsave(group_value(g, 2) ? group_value(g, 2)->c_str() : "");
        b.base_x = group_real(g, 10, 0);
        // The base point is flipped like the block's entities, or scale_obj would shift them by
        // the wrong distance.
        b.base_y = flip_y(group_real(g, 20, 0));
        Sink sink;
        sink.block = &b;
        bool ended = false;
        while (!ended) {
            int code = next_group();
            if (code < 0)
                break;
            std::string name = dxf_group.value;
            if (code != 0) {
                // The start of the entities ends the blocks even without an ENDSEC. The group is
                // pushed back for whoever reads that section.
                if (name == "ENTITIES") {
                    stall_flag = 1;
                    ended = true;
                    break;
                }
                continue;
            }
            if (name == "ENDBLK") {
                // ENDBLK can carry groups of its own, such as a layer; they are read here and
                // ignored.
                entity_groups();
                break;
            }
            if (name == "ENDSEC" || name == "SECTION") {
                stall_flag = 1;
                ended = true;
                break;
            }
            entity(name, sink);
            // The block is already counted in br_index, so dxf_reset frees what was read of it.
            if (g_too_many) {
                doing_blocks = 0;
                return 1;
            }
        }
        // The ENDSEC that was pushed back is used up here, whereas a SECTION or ENTITIES stays for
        // the next reader.
        if (ended && strcmp(dxf_group.value, "ENDSEC") == 0) {
            next_group();
            break;
        }
        if (ended)
            break;
    }
    doing_blocks = 0;
    return 0;
}

int proc_ENTITIES(dxf_entity_callback callback, int mode) {
    // A missing callback is reported as an internal error before anything is read.
    if (!callback) {
        KSS_error_vprintf("\nDXF: Parameterizational Breakdown.\nLIB: Library routine called "
                          "incorrectly.\n");
        return kss_error::internal_error("LIB: Library routine called incorrectly.");
    }
    call_flush_callback();
    Sink sink;
    sink.callback = callback;
    sink.mode = mode;
    while (next_entity()) {
        std::string name = dxf_group.value;
        if (name == "ENDSEC") {
            have_entities = 1;
            break;
        }
        // A result of 2, an entity on an inactive layer, does not stop the section. The count of
        // copies needs its own test, because an INSERT returns 0 even when it was cut short.
        if (entity(name, sink) == 1 || g_too_many) {
            free_layers();
            return 1;
        }
    }
    // The layer table is gone after this, so a further entity section is read without a layer
    // filter unless proc_TABLES runs again.
    free_layers();
    return 0;
}

int scale_obj(VectorObject *object, double base_x, double base_y, double x_scale, double y_scale,
              double insert_x, double insert_y, double rotation) {
    if (!object)
        return 1;
    // Groups, map boxes and map polygons are left unchanged, and that counts as success.
    if (!valid_type(object->type) || is_group_kind(object->type) || object->type == VOBJ_MAP_BOX ||
        object->type == VOBJ_MAP_POLYGON)
        return 0;
    // Scaling about the base point and moving to the insertion point are folded into one offset:
    // base 10, scale 2 and insertion 100 give 80, so x = 15 becomes 15 * 2 + 80 = 110, which is
    // 100 + 2 * (15 - 10).
    double dx = insert_x - x_scale * base_x, dy = insert_y - y_scale * base_y;
    auto place = [&](double &x, double &y) {
        x = x * x_scale + dx;
        y = y * y_scale + dy;
    };
    place(object->x, object->y);
    place(object->x1, object->y1);
    place(object->x2, object->y2);
    bool has_points = object->type == VOBJ_POLY || object->type == VOBJ_POLYGON;
    if (has_points)
        for (int i = 0; i < object->poly.npts; ++i)
            place(object->poly.pts[i].x, object->poly.pts[i].y);
    // A negative scale mirrors positions, but a text size must stay positive.
    if (is_text_kind(object->type))
        object->text.size = static_cast<float>(object->text.size * std::fabs(y_scale));
    if (rotation == 0)
        return 0;
    // The angle is in degrees and turns about the insertion point: 90 degrees about (100, 50)
    // takes (110, 50) to (100, 60).
    double t = rotation * std::numbers::pi / 180.0, c = std::cos(t), s = std::sin(t);
    auto turn = [&](double &x, double &y) {
        double u = x - insert_x, v = y - insert_y;
        x = insert_x + u * c - v * s;
        y = insert_y + u * s + v * c;
    };
    // The last branch below needs the position before the turn, because there it moves with the
    // centre instead.
    const double x_before_turn = object->x, y_before_turn = object->y;
    turn(object->x, object->y);
    if (has_points) {
        for (int i = 0; i < object->poly.npts; ++i)
            turn(object->poly.pts[i].x, object->poly.pts[i].y);
        // The box is taken anew from the turned points, since the turned corners of the old box
        // need not enclose them.
        PointBox box;
        box.add(object->poly.pts, object->poly.npts);
        set_flip_box(object, box);
    } else if (object->type == VOBJ_POINT) {
        object->x1 = object->x2 = object->x;
        object->y1 = object->y2 = object->y;
    } else if (is_text_kind(object->type)) {
        turn(object->x1, object->y1);
        turn(object->x2, object->y2);
    } else {
        // A box or an oval has no angle of its own: turning its corners would squash it (a
        // circle turned by 45 degrees would lose its height). Its centre turns; its shape and
        // the position's place on it stay.
        double cx = (object->x1 + object->x2) / 2, cy = (object->y1 + object->y2) / 2;
        double tx = cx, ty = cy;
        turn(tx, ty);
        // With the insertion point at the origin, a box from (8, -2) to (12, 2) has its centre at
        // (10, 0). A turn of 90 degrees takes that to (0, 10), so the box moves by (-10, 10) to
        // (-2, 8) and (2, 12).
        double mx = tx - cx, my = ty - cy;
        object->x1 += mx;
        object->x2 += mx;
        object->y1 += my;
        object->y2 += my;
        object->x = x_before_turn + mx;
        object->y = y_before_turn + my;
    }
    if (is_text_kind(object->type))
        object->text.rotation = static_cast<float>(object->text.rotation + rotation);
    return 0;
}

// Index 0 gives -1, no colour, and a negative one gives 254. From 256 to 259 the last digit
// counts: 256 gives 40 * 6 = 240, and 257 would give 280 and is held at 255. Only 1 to 255 reach
// the table.
void acad_to_rgb(int colour, int *red, int *green, int *blue) {
    if (colour == 0) {
        *red = *green = *blue = -1;
    } else if (colour < 0) {
        *red = *green = *blue = 254;
    } else if (colour >= 260) {
        *red = *green = *blue = 255;
    } else if (colour >= 256) {
        // The grey ramp of 251 to 255 goes on, as far as a byte holds it.
        *red = *green = *blue = std::min(40 * (colour % 10), 255);
    } else {
        *red = kAciColours[colour][0];
        *green = kAciColours[colour][1];
        *blue = kAciColours[colour][2];
    }
}

// Applies the same flip as the entities get, so that a caller's points line up with them.
void xy_to_coord(double x, double y, KSVDPoint *point) {
    point->x = x;
    point->y = flip_y(y);
}

namespace {
ksm_mutex g_dxf_lock;
}

void dxf_lock(void) {
    ksm_mutex_begin(&g_dxf_lock);
}

void dxf_unlock(void) {
    ksm_mutex_end(&g_dxf_lock);
}

// Frees the blocks, layers and header and clears the counters for another drawing. The file, the
// buffer, the debug flags and the question function stay. As hdr is cleared too, hdr.flip has to
// be set after this call.
void dxf_reset(void) {
    for (int i = 0; i < br_index; ++i) {
        DxfBlock &b = dxfblk[i];
        safe_free(b.name);
        free_list(b.last, b.first);
        free_list(b.attr_last, b.attr_first);
        for (int t = 0; t < b.attr_count; ++t)
            safe_free(b.attr_tags[t]);
        safe_free(b.attr_tags);
    }
    safe_free(dxfblk);
    // The pointer and both counters go back together; proc_BLOCK then allocates from nothing.
    dxfblk = nullptr;
    br_index = 0;
    g_block_capacity = 0;
    free_layers();
    g_layers.current.clear();
    // Freed first, because the assignment below overwrites the pointer.
    safe_free(hdr.text_font);
    hdr = DxfHeader{};
    g_extents = DrawingExtents{};
    g_objects_made = 0;
    g_too_many = false;
    dxf_group = DxfGroup{};
    stall_flag = have_entities = have_spline = doing_blocks = 0;
}

void dxf_set_question(dxf_question_fn ask_fn) {
    g_ask = ask_fn;
}

} // extern "C"
