// exp_dxflayers: the HEADER section with the dataset's extents, then an entity (or a polyline with
// its vertices) for each object, on the layer its attribute text names.

#include "exp_dxflayers.h"

#include "export_file.h"
#include "ix_export.h"

#include "kestrum/import/import_framework.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/options.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_object.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace kestrum::exp {
namespace {

// Writer::object compares a layer with this pointer by address, not by text, so callers must pass
// this very variable to mean the default layer.
const char *kDefaultLayer = "0KSM";

bool has_text(const char *s) {
    return s && *s;
}

// Turns vector objects into DXF entities, each a run of group code and value lines. A failed write
// is remembered in ok_, so the caller can write the whole drawing and ask ok() once at the end.
class Writer {
  public:
    Writer(FILE *f, const DatasetHeader *h) : f_(f) {
        // For coordinate type 1, y is measured from the bottom edge of the extents instead: with
        // the bottom at 500, a y of 120 is written as 380. Other types keep their y.
        flip_ = h->coordspace.coordinate_type == 1;
        bottom_y_ = h->vectorinfo.extents.BottomRightCorner.y;
    }
    __attribute__((format(printf, 2, 3))) void put(const char *format, ...) {
        va_list args;
        va_start(args, format);
        if (std::vfprintf(f_, format, args) < 0)
            ok_ = false;
        va_end(args);
    }
    // The stream's own error flag is asked as well, since it also records failures met while
    // buffered text is flushed.
    bool ok() const { return ok_ && !ferror(f_); }
    void object(const VectorObject *o, const char *layer);

  private:
    double y(double v) const { return flip_ ? bottom_y_ - v : v; }
    void polyline(const VectorObject *o, const char *layer, const KSVDPoint *p, int n, bool close,
                  bool always_follow);
    void vertex(const char *layer, const KSVDPoint &p, double z, int colour, bool three_d,
                bool wide_y);
    void text(const VectorObject *o, const char *layer, double z);

    FILE *f_;
    bool flip_;
    double bottom_y_;
    bool ok_ = true;
};

// The attribute text serves as a height as well as a layer name: "12.5" gives 12.5, "100 m" gives
// 100, and "ROAD" or no text gives 0.
double z_of(const VectorObject *o) {
    return has_text(o->attrib) ? std::atof(o->attrib) : 0.0;
}

// Writes one point of a polyline. The caller passes the polyline's own layer, height and colour,
// so all its vertices agree with its header.
void Writer::vertex(const char *layer, const KSVDPoint &p, double z, int colour, bool three_d,
                    bool wide_y) {
    put("  0\nVERTEX\n8\n%s\n", layer);
    put(" 10\n%lf\n", p.x);
    // wide_y changes only the blanks before the group code, not the value.
    put(wide_y ? "  20\n%lf\n" : " 20\n%lf\n", y(p.y));
    put(" 30\n%lf\n", z);
    put(" 62\n%d\n", colour);
    if (three_d)
        put(" 70\n32\n");
}

// Writes the POLYLINE header, its vertices and the SEQEND that ends them. Closing reads p[0], so n
// must be at least 1; objects with fewer than two points are turned away by object().
void Writer::polyline(const VectorObject *o, const char *layer, const KSVDPoint *p, int n,
                      bool close, bool always_follow) {
    const double z = z_of(o);
    const int colour = dxf_colour_index(o->poly.clr[0], o->poly.clr[1], o->poly.clr[2]);
    put("  0\nPOLYLINE\n8\n%s\n", layer);
    put("  62\n%d\n", colour);
    // Boxes get this pair whatever their text; lines and polygons get it only when they have
    // attribute text.
    if (always_follow || has_text(o->attrib))
        put("  66\n1\n");
    // The 70/8 pair here and the 70/32 pair on each vertex hang on the same test, z above 0, and
    // must change together. At 0 or below neither is written, though the vertices still carry z.
    if (z > 0) {
        put(" 10\n0.0\n");
        put(" 20\n0.0\n");
        put(" 30\n%lf\n70\n8\n", z);
    }
    // A polygon's y lines are written wider when y is turned upwards.
    const bool wide_y = close && flip_;
    for (int i = 0; i < n; ++i)
        vertex(layer, p[i], z, colour, z > 0, wide_y);
    // The first point is repeated without comparing it with the last, so a polygon of 3 points
    // gets 4 vertices.
    if (close)
        vertex(layer, p[0], z, colour, z > 0, wide_y);
    put("  0\nSEQEND\n8\n%s\n", layer);
}

// Writes one TEXT entity for each line of the text, all with the same height, rotation and colour,
// moving the start point after each.
void Writer::text(const VectorObject *o, const char *layer, double z) {
    const VTextBody &t = o->text;
    const int colour = dxf_colour_index(t.clr[0], t.clr[1], t.clr[2]);
    const double r = t.rotation;
    const bool vertical = o->type == VOBJ_VTEXT;
    double height = t.size;
    // Vertical text takes its height from the object's box shared among its lines: at rotation 0,
    // y1 = 10, y2 = 40 and 3 lines give 10. From 90 to 180 and from 270 on, the box's width is
    // shared instead. With no lines the size stands, which avoids a division by zero.
    if (vertical && t.nlines > 0) {
        const bool across_y = (r >= 0 && r < 90) || (r >= 180 && r < 270);
        height = (across_y ? std::fabs(o->y2 - o->y1) : std::fabs(o->x2 - o->x1)) / t.nlines;
    }
    // Successive lines move across the text's direction: by the size truncated for text, by one
    // line height for vertical text.
    const double step = vertical ? height : std::trunc(double(t.size));
    double x = o->x, yy = o->y;
    for (const TextLine *line = t.first_line; line; line = line->next) {
        put("  0\nTEXT\n8\n%s\n", layer);
        put(" 62\n%d\n", colour);
        put(" 10\n%lf\n", x);
        // The start point moves in the dataset's coordinates and is turned by y() only here;
        // turning it earlier would apply the flip again for each line.
        put(flip_ ? "  20\n%lf\n" : " 20\n%lf\n", y(yy));
        put(" 30\n%lf\n", z);
        put(" 40\n%lf\n", height);
        put(" 50\n%lf\n", r);
        put("  1\n%s\n", line->text);
        put(" 62\n%d\n", colour);
        // Exactly 0 must be tested first, as r < 90 would catch it too. Each step changes one
        // coordinate: at 0 it is y, at 45 it is x.
        if (r == 0)
            yy -= step;
        else if (r < 90)
            x += step;
        else if (r < 180)
            x -= step;
        else if (r < 270)
            yy += step;
        else
            x += step;
    }
}

// Writes one object on the given layer, and the members of a group by calling itself. Types
// without a case write nothing and count as no error.
void Writer::object(const VectorObject *o, const char *layer) {
    const double z = z_of(o);
    switch (o->type) {
    case VOBJ_POLY:
        if (o->poly.npts >= 2)
            polyline(o, layer, o->poly.pts, o->poly.npts, false, false);
        break;
    case VOBJ_POLYGON:
        if (o->poly.npts >= 2)
            polyline(o, layer, o->poly.pts, o->poly.npts, true, false);
        break;
    // The fifth corner repeats the first, so the outline is already closed and polyline() is told
    // not to close it again.
    case VOBJ_BOX: {
        const KSVDPoint corners[] = {
            {o->x1, o->y1}, {o->x2, o->y1}, {o->x2, o->y2}, {o->x1, o->y2}, {o->x1, o->y1}};
        polyline(o, layer, corners, 5, false, true);
        break;
    }
    // An oval becomes a circle about the middle of its box, with half the box's width as radius: a
    // box 10 wide and 4 high gives radius 5.
    case VOBJ_OVAL:
        put("  0\nCIRCLE\n8\n%s\n", layer);
        put("  10\n%lf\n", o->x1 + (o->x2 - o->x1) / 2);
        put(flip_ ? " 20\n%lf\n" : "  20\n%lf\n", y(o->y1 + (o->y2 - o->y1) / 2));
        put(" 30\n%lf\n", z);
        put("  40\n%lf\n", (o->x2 - o->x1) / 2);
        put("  62\n%d\n", dxf_colour_index(o->oval.clr[0], o->oval.clr[1], o->oval.clr[2]));
        break;
    case VOBJ_TEXT:
    case VOBJ_VTEXT:
        text(o, layer, z);
        break;
    case VOBJ_POINT:
        put("  0\nPOINT\n8\n%s\n", layer);
        put("  10\n%lf\n", o->x);
        put("  20\n%lf\n", y(o->y));
        put(" 30\n%lf\n", z);
        put("  62\n%d\n", dxf_colour_index(o->point.clr[0], o->point.clr[1], o->point.clr[2]));
        break;
    // A member with its own text goes to that layer; one without stays on the group's. When the
    // group is on the default layer, all its members stay there, whatever their text.
    case VOBJ_GROUP:
        for (const VectorObject *m = o->group.first; m; m = m->next)
            object(m, layer == kDefaultLayer || !has_text(m->attrib) ? layer : m->attrib);
        break;
    default: // symbols, icons, map boxes and map polygons
        break;
    }
}

void write_header(Writer &w, const DatasetHeader *h) {
    const Dscoord &tl = h->vectorinfo.extents.TopLeftCorner;
    const Dscoord &br = h->vectorinfo.extents.BottomRightCorner;
    w.put("  0\nSECTION\n  2\nHEADER\n");
    const int type = h->coordspace.coordinate_type;
    // The corners swap their y by coordinate type: in type 1 the top left corner holds the smaller
    // y, in types 2 and 3 the bottom right one. Any other type gets a header without extents.
    if (type == 1) {
        w.put("  9\n$EXTMIN\n 10\n%lf\n 20\n%lf\n", tl.x, tl.y);
        w.put("  9\n$EXTMAX\n 10\n%lf\n 20\n%lf\n", br.x, br.y);
    } else if (type == 2 || type == 3) {
        w.put("  9\n$EXTMIN\n 10\n%lf\n 20\n%lf\n", tl.x, br.y);
        w.put("  9\n$EXTMAX\n 10\n%lf\n 20\n%lf\n", br.x, tl.y);
    }
    w.put("  0\nENDSEC\n");
    w.put("  0\nSECTION\n  2\nENTITIES\n");
}

// The layers of the list (distinct attribute texts, without regard to case, in the order first
// seen) and the names of those the user selects.
std::vector<std::string> choose_layers(const VectorObject *first) {
    std::vector<std::string> layers;
    for (const VectorObject *o = first; o; o = o->next) {
        // An object without text adds an entry with a blank name. Choosing it or not changes
        // nothing, because selected() passes objects without text in either case.
        const char *name = o->attrib ? o->attrib : "";
        bool seen = false;
        for (const std::string &l : layers)
            seen = seen || strcasecmp(l.c_str(), name) == 0;
        if (!seen)
            layers.push_back(name);
    }
    ix_verbose_text("   Export DXF Layer Selection:");
    ix_verbose_text("\n ------------------------------");
    ix_verbose_text("\n LAYER:      NAME:\n");
    ix_verbose_text(" ------------------------------\n");
    for (size_t i = 0; i < layers.size(); ++i)
        ix_verbose_text(" %-3d :        %-20s\n", int(i + 1), layers[i].c_str());
    ix_verbose_text(" ------------------------------\n");
    char *answer = ix_get_string(" Select The Layers You Want To Export (0=ALL)");
    std::vector<std::string> chosen;
    // The selection returns only numbers from 1 to the size of the list, so n - 1 is a valid
    // index. No answer counts as an empty one, which selects no layer.
    for (int n : dxf_layer_selection(answer ? answer : "", int(layers.size())))
        chosen.push_back(layers[size_t(n - 1)]);
    safe_free(answer);
    return chosen;
}

// Compares without regard to case, like the list in choose_layers, so one entry there stands for
// every spelling of its name.
bool selected(const VectorObject *o, const std::vector<std::string> &chosen) {
    if (!has_text(o->attrib))
        return true;
    for (const std::string &c : chosen)
        if (strcasecmp(c.c_str(), o->attrib) == 0)
            return true;
    return false;
}

} // namespace

int exp_dxflayers_main(int argc, char **argv) {
    const char *program = argc > 0 && argv[0] ? argv[0] : "exp_dxflayers";
    progname = program;
    import_signal_set_trap();
    if (argc < 3)
        return ksv_usage(program);
    // The mode hangs on the name the program was started by: the part after the last slash, its
    // first 13 characters, in any case. A name that goes on after "exp_dxflayers" still selects
    // layer mode.
    const char *base = std::strrchr(program, '/') ? std::strrchr(program, '/') + 1 : program;
    const bool layer_mode = strncasecmp(base, "exp_dxflayers", 13) == 0;
    ksm_optind = 1;
    ksm_opterr = 0;
    int c;
    // The switches w, v and t are accepted and change nothing here. An unknown switch is reported,
    // but the run goes on.
    while ((c = ksm_getopt(argc, argv, "xwvt")) != -1) {
        if (c == 'x')
            ix_set_selected_gui();
        else if (c == '?')
            std::fprintf(ksm_ReturnStdErr(), "Illegal switch.\n");
    }
    // Counted again because switches may have used up the arguments that passed the first test.
    if (argc - ksm_optind < 2)
        return ksv_usage(program);
    const char *input = argv[ksm_optind], *output = argv[ksm_optind + 1];
    KsvRecords r;
    ExportFile out;
    if (const int rc = ksv_open(program, input, output, &r.header, out); rc >= 0)
        return rc;
    Writer w(out.stream(), r.header);
    // Goes first: it also opens the ENTITIES section that the objects are written into and that
    // the last put() ends.
    write_header(w, r.header);
    if (!layer_mode) {
        if (eo_vector(&r.file, r.header, "r") != 0) {
            // Cleared so that r keeps no handle from the failed open.
            r.file = nullptr;
            std::fprintf(ksm_ReturnStdErr(), "%s: Error: %s\n", program, KSS_error_text());
            return 1;
        }
        VectorObject *o = nullptr;
        int seq = 0, clean = 1;
        char *message = nullptr;
        // Objects are read, written and freed one at a time, as no list of layers is needed. Both
        // o and message go back to null before the next call; the one after the loop frees a
        // message left by the call that ended it.
        while (vg_obj(r.file, &o, &seq, &clean, &message) == 1) {
            safe_free(message);
            message = nullptr;
            w.object(o, kDefaultLayer);
            vf_obj(o);
            o = nullptr;
        }
        safe_free(message);
    } else {
        int seq = 0;
        // Layer mode needs the whole list in memory, since the user must see every name before the
        // first object is written. Both 0 and 140 let it go on.
        const int read = eg_ksvec(&r.last, &r.first, r.header, &seq);
        if (read != 0 && read != 140) {
            std::fprintf(ksm_ReturnStdErr(), "%s: Could not read data file\n", program);
            return 1;
        }
        const std::vector<std::string> chosen = choose_layers(r.first);
        // Selection looks at top-level objects only; a group that passes brings all its members.
        // The layer is written as the object spells it, so "Road" and "ROAD" share an entry in the
        // list but keep their own names in the drawing.
        for (const VectorObject *o = r.first; o; o = o->next)
            if (selected(o, chosen))
                w.object(o, has_text(o->attrib) ? o->attrib : kDefaultLayer);
    }
    w.put("  0\nENDSEC\n  0\nEOF\n");
    // The writer is asked before the file is closed, because ok() still reads the stream.
    if (!w.ok() || !out.close()) {
        std::fprintf(ksm_ReturnStdErr(), "%s: Could not write '%s'\n", program, output);
        return 1;
    }
    return 0;
}

} // namespace kestrum::exp
