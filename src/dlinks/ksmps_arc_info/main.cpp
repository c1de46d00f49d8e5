// ksmps_arc_info (also ksmps_arc_info_full and ksmps_arc): draws an ARC/INFO coverage's
// polygons, arcs, label points and annotation texts as a dynamic link's PostScript
// ("postscript"), or reports the coverage's bounding box ("mapinfo"). The parameter string is
// "[dir=]workspace|cover|line width".
#include "dlinks/dlink_common.h"
#include "kestrum/arcinfo/arc_cover.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Prefix of the error messages; main sets it before anything can call fatal.
std::string g_name;

// Returns the exit status instead of exiting, so main can still close the cover and the workspace
// after a failure.
int fatal(const std::string &message) {
    std::fprintf(stderr, "%s: %s\n", g_name.c_str(), message.c_str());
    return 1;
}

// draw writes these operators, so the two must change together: a ring is PS, PM and PF, an open
// run is PS, PM and PE. from72pt is used but not defined here, so the surrounding PostScript has
// to supply it.
const char *const kPrologue =
    "%!PS-Adobe-1.0\ngsave\n% ksmps_arc_info definitions\n"
    "/P {\t% x y P: a label point\n\tgsave 1 from72pt setlinewidth newpath moveto\n"
    "\t-4 from72pt 0 rmoveto 8 from72pt 0 rlineto -4 from72pt -4 from72pt rmoveto\n"
    "\t0 8 from72pt rlineto stroke grestore\n} bind def\n"
    "/L {\t% x2 y2 x1 y1 L: a line\n\tnewpath moveto lineto stroke\n} bind def\n"
    "/PS {\t% x y PS: start a path\n\tnewpath moveto\n} bind def\n"
    "/PM {\t% x y PM: extend it\n\tlineto\n} bind def\n"
    "/PE {\t% end an open path\n\tstroke\n} bind def\n"
    "/PF {\t% end a ring\n\tclosepath\n%\tfill\n} bind def\n"
    "/SF {\t% grey SF\n\tsetgray\n} bind def\n"
    "/LW {\t% width LW\n\tfrom72pt setlinewidth\n} bind def\n"
    "/T {\t% string degrees x y T: a text\n\tgsave translate rotate 0 0 moveto show grestore\n"
    "} bind def\n"
    "/ST {\t% size ST: the text size\n\t/Helvetica findfont exch scalefont setfont\n"
    "} bind def\n"
    "% /Helvetica findfont 16 from72pt scalefont setfont\n%\n";

// Maps map coordinates to canvas units, with x0 and y0 at the lower left corner. With x0 = 100 and
// sx = 2, x = 103.7 gives floor(7.4) = 7. Flooring instead of truncating keeps a point just
// outside the left or bottom edge negative (-0.4 becomes -1), which the tests against 0 in draw
// rely on.
struct Page {
    double x0, y0, sx, sy;
    int w, h;
    long px(double x) const { return static_cast<long>(std::floor((x - x0) * sx)); }
    long py(double y) const { return static_cast<long>(std::floor((y - y0) * sy)); }
};

// On failure the message is left in *out and nothing is printed; main decides what to do with it.
bool opened(ArcCoverHandle *c, int kind, const char *label, std::string *out) {
    if (ksmarc_open_cover_file(c, kind, 0) == 0)
        return true;
    *out = std::string("opening the cover file ") + label + " has failed with error:\n\n" +
           KSS_error_text();
    return false;
}

// Appends polygons, arcs, label points and texts to out, in that order, so later layers paint over
// earlier ones. Each record is read into the shared handle c and used from there; a record that
// can't be read is skipped without a message. The cover's files must have been opened first.
void draw(ArcCoverHandle *c, const Page &pg, double dpi_down, double top, double bottom,
          std::string &out) {
    char t[1024];
    // Polygons 2 onward: their rings, closed but not painted.
    for (int n = 2; n <= c->pal_count; ++n) {
        if (ksmarc_read(c, ARC_KIND_PAL, n) != 0)
            continue;
        // Only a box wholly beyond one edge is skipped; one that touches the edge is still drawn.
        if (pg.px(c->pal_xmax) < 0 || pg.py(c->pal_ymax) < 0 || pg.px(c->pal_xmin) > pg.w ||
            pg.py(c->pal_ymin) > pg.h)
            continue;
        // The arc references, the first of every three values, are copied before the loop reads
        // arcs through the same handle, so those reads can't disturb the list.
        std::vector<int32_t> refs;
        for (int i = 0; i < c->pal_arc_count; ++i)
            refs.push_back(c->pal_arcs[3 * i]);
        bool ring = false;
        long lx = 0, ly = 0;
        for (int32_t ref : refs) {
            // A zero separates rings: references 5, -7, 0, 9 give one ring from arcs 5 and 7 and a
            // second from arc 9.
            if (ref == 0) {
                if (ring)
                    out += "PF\n";
                ring = false;
                continue;
            }
            if (ksmarc_read(c, ARC_KIND_ARC, std::abs(ref)) != 0)
                continue;
            const int count = c->arc_vertex_count;
            for (int k = 0; k < count; ++k) {
                // A negative reference walks the arc backwards so that it joins the end of the one
                // before: with 4 vertices v runs 3, 2, 1, 0.
                const int v = ref > 0 ? k : count - 1 - k;
                const long x = pg.px(c->arc_vertices[2 * v]), y = pg.py(c->arc_vertices[2 * v + 1]);
                if (!ring) {
                    std::snprintf(t, sizeof t, "%ld %ld PS\n", x, y);
                    ring = true;
                } else if (x != lx || y != ly) {
                    std::snprintf(t, sizeof t, "%ld %ld PM\n", x, y);
                } else {
                    // A vertex on the same canvas unit as the last one written adds nothing; this
                    // also drops the point that two consecutive arcs share.
                    continue;
                }
                out += t;
                lx = x;
                ly = y;
            }
        }
        // The last ring has no zero after it to close it.
        if (ring)
            out += "PF\n";
    }
    // Arcs: runs of segments that touch the canvas.
    bool run = false;
    // End of the latest accepted segment, held back and not yet written: either the next segment
    // continues from it or end_run writes it.
    long rx = 0, ry = 0;
    // Writes the pending end point and strokes the path. It does nothing when no run is open, so
    // it can be called before the first segment and after the last.
    auto end_run = [&] {
        if (!run)
            return;
        std::snprintf(t, sizeof t, "%ld %ld PM\nPE\n", rx, ry);
        out += t;
        run = false;
    };
    for (int n = 1; n <= c->arc_count; ++n) {
        if (ksmarc_read(c, ARC_KIND_ARC, n) != 0)
            continue;
        for (int k = 1; k < c->arc_vertex_count; ++k) {
            const long x1 = pg.px(c->arc_vertices[2 * k - 2]),
                       y1 = pg.py(c->arc_vertices[2 * k - 1]);
            const long x2 = pg.px(c->arc_vertices[2 * k]), y2 = pg.py(c->arc_vertices[2 * k + 1]);
            // A segment is dropped only when both ends lie beyond the same edge; one with its ends
            // beyond different edges may still cross the canvas.
            if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 > pg.w && x2 > pg.w) ||
                (y1 > pg.h && y2 > pg.h))
                continue;
            // Skipping a segment that shrinks to a point leaves rx and ry alone, so the run is not
            // broken.
            if (x1 == x2 && y1 == y2)
                continue;
            // Segments (0,0)-(5,0) and (5,0)-(5,5) give "0 0 PS", "5 0 PM", then "5 5 PM" and "PE"
            // from end_run. The run carries over from one arc to the next, so an arc that starts
            // where the previous one ended extends the same path.
            if (!run || x1 != rx || y1 != ry) {
                end_run();
                std::snprintf(t, sizeof t, "%ld %ld PS\n", x1, y1);
                out += t;
                run = true;
            } else {
                std::snprintf(t, sizeof t, "%ld %ld PM\n", rx, ry);
                out += t;
            }
            rx = x2;
            ry = y2;
        }
    }
    end_run();
    for (int n = 1; n <= c->lab_count; ++n) {
        if (ksmarc_read(c, ARC_KIND_LAB, n) != 0)
            continue;
        std::snprintf(t, sizeof t, "%ld %ld P\n", pg.px(c->lab_x), pg.py(c->lab_y));
        out += t;
    }
    // Points per map unit: a canvas 1000 high at 100 dpi showing 5000 map units gives 1000 * 72 /
    // (5000 * 100) = 0.144, so a text 100 units high gets size 14.4.
    const double text_scale = pg.h * 72.0 / ((top - bottom) * dpi_down);
    double last_size = -1;
    std::string last_text;
    long last_x = 0, last_y = 0;
    bool any = false;
    for (int n = 1; n <= c->txt_count; ++n) {
        if (ksmarc_read(c, ARC_KIND_TXT, n) != 0)
            continue;
        const double height = c->txt_height > 0 ? c->txt_height : pg.h * 2.16 / dpi_down;
        const double size = height * text_scale;
        // The upper limit is a quarter of the canvas height in points: 1000 units at 100 dpi are
        // 720 points, so the limit is 180.
        if (size < 6 || size > pg.h * 18 / dpi_down)
            continue;
        if (c->txt_placement_count < 1)
            continue;
        const long x = pg.px(c->txt_placement[0][0]), y = pg.py(c->txt_placement[0][1]);
        // Only the first placement point is tested, so a text that starts outside the canvas is
        // dropped even if it would reach into it.
        if (x < 0 || y < 0 || x > pg.w || y > pg.h)
            continue;
        const std::string text = c->txt_chars != nullptr ? c->txt_chars : "";
        // The comparison is with the last text drawn only, so a copy that follows a different text
        // is drawn again. The flag keeps the initial zeros and empty string from counting as a
        // drawn text.
        if (any && x == last_x && y == last_y && text == last_text)
            continue;
        // The font stays in force between texts because ST runs outside the gsave and grestore in
        // T, so it is written only when the size changes.
        if (size != last_size) {
            std::snprintf(t, sizeof t, "%lf ST\n", size);
            out += t;
            last_size = size;
        }
        double angle = 0;
        // The direction runs from the first placement point to the last, in degrees from 0 up to
        // 360: (0,0) to (0,-5) gives -90, written as 270. With a single point the text stays
        // level.
        if (c->txt_placement_count >= 2) {
            const int l = c->txt_placement_count - 1;
            angle = std::atan2(c->txt_placement[l][1] - c->txt_placement[0][1],
                               c->txt_placement[l][0] - c->txt_placement[0][0]) *
                    180 / M_PI;
            if (angle < 0)
                angle += 360;
        }
        out += "(" + dlinks::ps_escape(text) + ")";
        std::snprintf(t, sizeof t, " %f %ld %ld T\n", angle, x, y);
        out += t;
        any = true;
        last_x = x;
        last_y = y;
        last_text = text;
    }
}

} // namespace

int main(int argc, char **argv) {
    g_name = dlinks::role_of(argc > 0 ? argv[0] : "ksmps_arc_info");
    std::vector<std::string> a;
    for (int i = 0; i < argc; ++i)
        a.push_back(dlinks::strip_quotes(argv[i] != nullptr ? argv[i] : ""));
    const bool mapinfo = argc >= 2 && dlinks::same_word(a[1], "mapinfo");
    if (argc != 16 && !(argc == 15 && mapinfo))
        return fatal("Wrong number of arguments, expected 16, received " + std::to_string(argc) +
                     ".");
    // Gives a[15] an empty value so that it can be read below; mapinfo then reports the corners it
    // was given.
    if (argc == 15)
        a.emplace_back();
    const bool postscript = dlinks::same_word(a[1], "postscript");
    const double tlx = std::strtod(a[7].c_str(), nullptr), tly = std::strtod(a[8].c_str(), nullptr);
    const double brx = std::strtod(a[9].c_str(), nullptr),
                 bry = std::strtod(a[10].c_str(), nullptr);
    int canvas[4];
    if (!dlinks::canvas_arguments(a, g_name, canvas))
        return 1;
    const int w = canvas[0], h = canvas[1], xdpi = canvas[2], ydpi = canvas[3];
    const double rotation = std::strtod(a[6].c_str(), nullptr);
    std::string datum = a[2], projection = a[3];
    if (postscript) {
        if (!dlinks::same_word(a[4], "EN"))
            return fatal("Only Easting / Northing map projections are supported");
        if (rotation != 0) {
            char t[128];
            std::snprintf(t, sizeof t, "(%f rotation was specified)", rotation);
            return fatal(std::string("Only map projections with 0 rotation are supported\n") + t);
        }
        // The scales of Page divide by these differences.
        if (tlx == brx || tly == bry)
            return fatal("The Top-Left and Bottom-Right corners must be different");
    } else if (mapinfo) {
        if (dlinks::same_word(datum, "RAW")) {
            datum = "AGD66";
            projection = "TMAMG54";
        }
    } else {
        return fatal("unknown link command: " + a[1]);
    }
    ArcWorkspace *ws = nullptr;
    ArcCoverHandle *cover = nullptr;
    // A failure is recorded, not returned at once, because mapinfo ignores it and falls back to
    // the request's own corners; only the drawing command turns it into an error.
    std::string failure;
    char *wsname = nullptr, *covername = nullptr, *third = nullptr;
    double width = 1.0;
    if (a[15].empty()) {
        failure = "a null workspace path was given";
    } else if (arcinfo_unpack_fspec(a[15].c_str(), &wsname, &covername, &third) != 0 ||
               wsname == nullptr || covername == nullptr) {
        failure = "a bad workspace path, cover name was given";
    } else {
        // A missing, unreadable, zero or negative width leaves the default of 1.
        if (third != nullptr && std::strtod(third, nullptr) > 0)
            width = std::strtod(third, nullptr);
        if (ksmarc_open_ws(wsname, &ws) != 0)
            failure = std::string("opening the workspace '") + wsname +
                      "' has failed with error:\n\n" + KSS_error_text();
        else if (ksmarc_open_cover(covername, ws, &cover) != 0)
            failure = std::string("opening the cover '") + covername +
                      "' has failed with error:\n\n" + KSS_error_text();
    }
    int rc = 0;
    if (mapinfo) {
        double x1 = tlx, y1 = tly, x2 = brx, y2 = bry;
        if (cover != nullptr) {
            x1 = cover->xmin;
            y1 = cover->ymax;
            x2 = cover->xmax;
            y2 = cover->ymin;
        }
        std::printf("\"mapinfo\" \"%s\" \"%s\" \"EN\" \"%s\" 0 %f %f %f %f %d %d %d %d \"%s\"\n",
                    datum.c_str(), projection.c_str(), a[5].c_str(), x1, y1, x2, y2, w, h, xdpi,
                    ydpi, a[15].c_str());
    } else if (!failure.empty()) {
        rc = fatal(failure);
    } else {
        // The drawing is collected here and written in one go, so a file that fails to open leaves
        // no partial PostScript on the output.
        std::string out;
        const struct {
            int kind;
            const char *label;
            const ArcCoverFile *file;
        } files[] = {{ARC_KIND_PAL, "POLYGON", &cover->pal_file},
                     {ARC_KIND_ARC, "ARC", &cover->arc_file},
                     {ARC_KIND_LAB, "POINT", &cover->lab_file},
                     {ARC_KIND_TXT, "TEXT", &cover->txt_file}};
        // Files the cover doesn't have are passed over; the first one that is present but fails to
        // open ends the loop.
        for (const auto &f : files)
            if (f.file->present && !opened(cover, f.kind, f.label, &failure))
                break;
        if (!failure.empty()) {
            rc = fatal(failure);
        } else {
            out += kPrologue;
            char t[64];
            std::snprintf(t, sizeof t, "%f LW\n", width);
            out += t;
            // The origin is the bottom right corner's y with the top left corner's x, so y grows
            // upwards as in PostScript. A canvas 800 wide over 400 map units gives sx = 2.
            const Page pg{tlx, bry, w / (brx - tlx), h / (tly - bry), w, h};
            draw(cover, pg, ydpi, tly, bry, out);
            out += "grestore\n%% End of Postscript\n";
            std::fwrite(out.data(), 1, out.size(), stdout);
        }
    }
    // The cover was opened through the workspace, so it is closed first.
    if (cover != nullptr)
        ksmarc_close_cover(&cover);
    if (ws != nullptr)
        ksmarc_close_ws(&ws);
    safe_free(wsname);
    safe_free(covername);
    safe_free(third);
    if (std::fflush(stdout) != 0)
        return 1;
    return rc;
}
