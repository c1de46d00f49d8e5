// ksmps_dxf: draws the entities of a DXF drawing as a dynamic link's PostScript ("postscript"),
// or reports the drawing's extents from its HEADER section ("mapinfo"). The parameter string is
// the DXF file.
#include "dxf_drawing.h"

#include "dlinks/dlink_common.h"
#include "kestrum/platform/text.h"
#include "kestrum/vector/dxf.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// entity is a callback without a context argument, so it reaches the output text, the transform,
// the page size and the default colour through these globals. ksmps_dxf_main must set them before
// any section is read.
std::string g_name;
std::string g_out;
double g_x0 = 0, g_y0 = 0, g_sx = 1, g_sy = 1;
int g_w = 0, g_h = 0;
int g_default[3] = {128, 128, 128};

int px(double x) {
    return dlinks::page_int((x - g_x0) * g_sx);
}
int py(double y) {
    return dlinks::page_int((y - g_y0) * g_sy);
}

void put(const char *format, ...) __attribute__((format(printf, 1, 2)));
void put(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    g_out += kestrum::text::vformat_text(format, ap);
    va_end(ap);
}

// A null colour or a first component of -1 selects g_default. Components are divided by 256, so
// 128 gives exactly 0.5000 and 255 gives 0.9961.
void colour_line(const int16_t *clr) {
    const bool own = clr != nullptr && clr[0] != -1;
    put("%4.4f %4.4f %4.4f SC\n", (own ? clr[0] : g_default[0]) / 256.0,
        (own ? clr[1] : g_default[1]) / 256.0, (own ? clr[2] : g_default[2]) / 256.0);
}

// The corners may come in either order, so they are sorted first. Only an object wholly beyond one
// edge counts as off the page; touching the edge does not.
bool off_page(const VectorObject *o) {
    const int l = px(std::min(o->x1, o->x2)), r = px(std::max(o->x1, o->x2));
    const int b = py(std::min(o->y1, o->y2)), t = py(std::max(o->y1, o->y2));
    return r < 0 || l > g_w || t < 0 || b > g_h;
}

// Handed to proc_ENTITIES, and appends one entity to g_out. A non-null arc is drawn and o is then
// ignored; otherwise the type of o picks the operators, and types not listed are skipped. Arcs and
// texts are written without the off_page test.
void entity(VectorObject *o, const DxfArc *arc) {
    if (arc != nullptr) {
        const int16_t clr[3] = {static_cast<int16_t>(arc->red), static_cast<int16_t>(arc->green),
                                static_cast<int16_t>(arc->blue)};
        colour_line(clr);
        put("%d %d ", px(arc->x), py(arc->y));
        // The radius uses the horizontal scale alone, so an arc stays circular when g_sx and g_sy
        // differ. The angles go out unscaled, as the degrees PostScript's arc takes.
        put("%d %f %f AR\n", dlinks::page_int(arc->radius * g_sx), arc->start, arc->end);
        return;
    }
    if (o == nullptr)
        return;
    switch (o->type) {
    case VOBJ_POLY:
    case VOBJ_POLYGON: {
        // The empty case has to leave here, since pts[0] is read below.
        if (off_page(o) || o->poly.npts < 1)
            return;
        colour_line(o->poly.clr);
        put("%d %d PS\n", px(o->poly.pts[0].x), py(o->poly.pts[0].y));
        for (int i = 1; i < o->poly.npts; ++i)
            put("%d %d  LT\n", px(o->poly.pts[i].x), py(o->poly.pts[i].y));
        // CPF closes and fills the path; ST strokes it as it stands and adds no closing segment.
        put(o->type == VOBJ_POLYGON && o->poly.fill == 1 ? "CPF\n" : "ST\n");
        return;
    }
    case VOBJ_OVAL: {
        if (off_page(o))
            return;
        colour_line(o->oval.clr);
        // Drawn as a circle whose diameter is the width of the box, set against its lower left
        // corner: left 10, bottom 20 and width 6 give centre (13, 23) and radius 3.
        const double left = std::min(o->x1, o->x2), bottom = std::min(o->y1, o->y2);
        const double w = std::max(o->x1, o->x2) - left;
        put("%d %d ", px(left + w / 2), py(bottom + w / 2));
        put("%d CR\n", dlinks::page_int(w / 2 * g_sx));
        return;
    }
    case VOBJ_POINT:
        if (off_page(o))
            return;
        colour_line(o->point.clr);
        put("%d %d P\n", px(o->x), py(o->y));
        return;
    case VOBJ_TEXT:
    case VOBJ_VTEXT: {
        // The size is held at 1 or more, so a small scale never selects a font of size zero.
        const int size = dlinks::page_int(o->text.size * g_sx);
        if (size >= 1)
            put("%d TS ", size);
        else
            put("1 TS ");
        colour_line(o->text.clr);
        std::string text;
        // Only the first line of the text is drawn; without one the string is empty.
        for (const char *c = o->text.first_line != nullptr ? o->text.first_line->text : ""; *c;
             ++c) {
            // Brackets and backslashes have a meaning inside a PostScript string, so "a(b" is
            // written as "a\(b".
            if (*c == '(' || *c == ')' || *c == '\\')
                text += '\\';
            text += *c;
        }
        // T rotates the coordinate system, so GS and GR must enclose it or every later entity
        // would be turned too.
        put("GS (%s) %d ", text.c_str(), dlinks::page_int(o->text.rotation));
        put("%d %d T GR\n", px(o->x), py(o->y));
        return;
    }
    default:
        return;
    }
}

// The operators that entity and colour_line write are defined here, with their operands in the
// order shown; a change on one side needs the same change on the other.
const char *const kPrologue = "%!PS-Adobe-1.0\ngsave\n% hide Kestrum variable device height...\n"
                              "% DXF definitions\n"
                              "/P {\t% point: x y P\n\t4 setlinewidth\n\tnewpath\n\tmoveto\n"
                              "\t-2 0 rlineto\n\t4 0 rlineto\n\tstroke\n} bind def\n"
                              "/L {\t% line: x2 y2 x1 y1 L\n\t1 setlinewidth\n\tnewpath\n"
                              "\tmoveto\n\tlineto\n\tstroke\n} bind def\n"
                              "/PS {\t% polyline start: x y PS\n\t1 setlinewidth\n\tnewpath\n"
                              "\tmoveto\n} bind def\n"
                              "/LT {\t% x y LT\n\tlineto\n} bind def\n"
                              "/ST {\t% stroke\n\tstroke\n} bind def\n"
                              "/SC {\t% red green blue SC\n\tsetrgbcolor\n} bind def\n"
                              "/T {\t% text: string rotation x y T\n\tmoveto\n\trotate\n"
                              "\tshow\n} bind def\n"
                              "/TS {\t% text size: size TS\n\t/Courier findfont exch scalefont\n"
                              "\tsetfont\n} bind def\n"
                              "/CPF {\t% closed and filled\n\tclosepath\n\tfill\n} bind def\n"
                              "/GS {\t% gsave\n\tgsave\n} bind def\n"
                              "/GR {\t% grestore\n\tgrestore\n} bind def\n"
                              "/CR {\t% circle: x y radius CR\n\tnewpath\n\t0 360 arc\n"
                              "\tstroke\n} bind def\n"
                              "/AR {\t% arc: x y radius angle1 angle2 AR\n\tnewpath\n\tarc\n"
                              "\tstroke\n} bind def\n"
                              "/Helvetica findfont 16 scalefont setfont\n%\n";

// Reads the sections; 0, or 1 when a section routine failed.
int read_sections(int mode) {
    // Ends when find_SECTION finds no further section or a section routine fails. Sections with
    // other names match no branch, and the search simply goes on from there.
    int rc = 0;
    while (rc == 0 && find_SECTION(0) == 0) {
        // In DXF the section's name follows its start as group code 2; without it the section
        // can't be identified.
        if (next_group() != 2)
            continue;
        const std::string name = dxf_group.value;
        if (name == "HEADER")
            rc = proc_HEADER();
        else if (name == "TABLES")
            rc = proc_TABLES(1);
        else if (name == "BLOCKS")
            rc = proc_BLOCK();
        else if (name == "ENTITIES")
            rc = proc_ENTITIES(entity, mode);
    }
    return rc;
}

int fail(const std::string &message) {
    std::fprintf(stderr, "%s: %s\n", g_name.c_str(), message.c_str());
    return 1;
}

} // namespace

int ksmps_dxf_main(int argc, char **argv) {
    // A previous call in the same process may have left text in g_out and an overlay colour in
    // g_default.
    g_out.clear();
    g_default[0] = g_default[1] = g_default[2] = 128;
    g_name = dlinks::role_of(argc > 0 ? argv[0] : "ksmps_dxf");
    std::vector<std::string> a;
    if (!dlinks::link_arguments(argc, argv, &a))
        return 1;
    const bool postscript = dlinks::same_word(a[1], "postscript");
    const bool mapinfo = dlinks::same_word(a[1], "mapinfo");
    double tlx = std::strtod(a[7].c_str(), nullptr), tly = std::strtod(a[8].c_str(), nullptr);
    double brx = std::strtod(a[9].c_str(), nullptr), bry = std::strtod(a[10].c_str(), nullptr);
    int canvas[4];
    if (!dlinks::canvas_arguments(a, g_name, canvas))
        return 1;
    g_w = canvas[0];
    g_h = canvas[1];
    const int xdpi = canvas[2], ydpi = canvas[3];
    std::string datum = a[2], projection = a[3], type = a[4];
    if (postscript) {
        if (std::strtod(a[6].c_str(), nullptr) != 0)
            return fail("Only map projections with 0 rotation are supported");
        if (tlx == brx)
            brx = 12.0;
        if (tly == bry)
            bry = 12.0;
    } else if (mapinfo) {
        if (dlinks::same_word(datum, "RAW")) {
            datum = "WGS84";
            projection = "LOCAL";
            type = "EN";
        }
    } else {
        return fail("unknown link command: " + a[1]);
    }
    // The DXF reader works through globals such as dxf_file, dxf_buffer and hdr, so the lock is
    // held from here until close_file. A return added in between has to release it.
    dxf_lock();
    dxf_reset();
    dxf_file = std::fopen(a[15].c_str(), "re");
    if (dxf_file == nullptr) {
        // Taken before dxf_unlock, which could change errno.
        const std::string reason = std::strerror(errno);
        dxf_unlock();
        std::fprintf(stderr, "%s: %s\nCould not open input dataset '%s'\n", g_name.c_str(),
                     reason.c_str(), a[15].c_str());
        return 1;
    }
    // dxf_buffer borrows this memory, so the vector must outlive all reading; close_file clears
    // the pointer before the vector goes away.
    std::vector<char> buffer(DXF_LINE_SIZE);
    dxf_buffer = buffer.data();
    // The shared pointers are cleared and the reader reset while the lock is still held, so its
    // next holder doesn't find them set.
    auto close_file = [&] {
        std::fclose(dxf_file);
        dxf_file = nullptr;
        dxf_buffer = nullptr;
        dxf_reset();
        dxf_unlock();
    };
    // A probe for any section at all, made before output is built, so a file of another format
    // ends with a message and no PostScript.
    if (find_SECTION(1000) != 0) {
        close_file();
        return fail("Input file '" + a[15] + "' is not in .dxf format");
    }
    g_x0 = tlx;
    g_y0 = bry;
    g_sx = g_w / (brx - tlx);
    g_sy = g_h / (tly - bry);
    // The section routines get the same origin, page size and horizontal scale through hdr.
    hdr.x_offset = g_x0;
    hdr.y_offset = g_y0;
    hdr.scale = g_sx;
    hdr.page_width = g_w;
    hdr.page_height = g_h;
    hdr.dots_per_inch = xdpi;
    if (const char *colour = std::getenv("KSM_OVERLAY_COLOR")) {
        // The value is read as hexadecimal red, green and blue: "FF8000" gives 255, 128 and 0.
        // Without the variable the grey of 128 stays.
        const unsigned long v = std::strtoul(colour, nullptr, 16);
        g_default[0] = static_cast<int>(v / 65536);
        g_default[1] = static_cast<int>((v / 256) % 256);
        g_default[2] = static_cast<int>(v % 256);
    }
    // The probe has moved past the start of the first section, so reading begins again at the top.
    std::rewind(dxf_file);
    int rc = 0;
    if (postscript) {
        g_out = kPrologue;
        rc = read_sections(0);
        if (rc == 0)
            g_out += "grestore\n%% End of Postscript\n";
    } else {
        rc = read_sections(2);
        char line[4096];
        // The extents come from hdr, which the sections fill in, so this follows read_sections and
        // precedes close_file, while the lock is still held.
        std::snprintf(line, sizeof line,
                      "\"mapinfo\" \"%s\" \"%s\" \"%s\" \"%s\" 0 %f %f %f %f %d %d %d %d \"%s\" "
                      "MULTI\n",
                      datum.c_str(), projection.c_str(), type.c_str(), "METERS", hdr.min_x,
                      hdr.max_y, hdr.max_x, hdr.min_y, g_w, g_h, xdpi, ydpi, a[15].c_str());
        // Assigned and not appended, so anything entity added while the sections were read is
        // dropped and only the report line remains.
        g_out = line;
    }
    close_file();
    std::fwrite(g_out.data(), 1, g_out.size(), stdout);
    // A failed section is only a warning: what was collected has already been written, and the
    // exit status depends on the flush alone.
    if (rc != 0)
        std::fprintf(stderr, "%s: Warning: Errors encounted in the DXF file\n", g_name.c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}
