// dl_gridding: the input of one grid layer of a gridding project over an image: the data points
// its extractors deliver, each as a small filled square, or the triangulated network built from
// them; for "mapinfo" the grid's coordinate space and the union of its data sources' extents.
#include "dlinks/dlink_common.h"
#include "kestrum/platform/error.h"
#include "kestrum/postscript/link_initdata.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/extents.h"
#include "kestrum/rectify/gridding.h"
#include "kestrum/rectify/gridproject.h"
#include "kestrum/rectify/point_extractor.h"
#include "kestrum/rectify/tin.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The message is a complete string before the extractors are unloaded, so callers can build it
// from KSS_error_text() without the unload changing it. std::exit does not unwind main, so the
// project and link data are not released on this path.
[[noreturn]] void fatal(const std::string &message) {
    ksm_point_extractor_unload_symbols();
    std::fputs(message.c_str(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(1);
}

// The initial values double as "not given": an empty project or a layer of -1 is refused in main,
// while clipping and point display stay on unless the parameters turn them off.
struct Settings {
    std::string project, algorithm;
    int layer = -1;
    bool clip = true, points = true;
};

// Splits the parameter string at each bar and matches every piece by its key prefix. Unknown
// pieces are ignored and a repeated key overrides the earlier one. For example,
// file=a|gridlayer=2|mode=tin gives project a, layer 2 and points false, which selects the
// triangles.
Settings parse(const std::string &s) {
    Settings p;
    size_t pos = 0;
    while (pos <= s.size()) {
        const size_t bar = s.find('|', pos);
        const std::string f =
            s.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos);
        // After the last piece pos becomes size + 1, which ends the loop. A string ending in a bar
        // leaves pos equal to size, so one more, empty, piece is read; substr allows that
        // position.
        pos = bar == std::string::npos ? s.size() + 1 : bar + 1;
        // The result points into f and is valid only during this pass of the loop, so the strings
        // in p take copies.
        auto value = [&f](const char *key) -> const char * {
            return f.compare(0, std::strlen(key), key) == 0 ? f.c_str() + std::strlen(key)
                                                            : nullptr;
        };
        const char *v = nullptr;
        if ((v = value("file=")))
            p.project = v;
        else if ((v = value("gridlayer=")))
            p.layer = std::atoi(v);
        else if ((v = value("clip=")))
            p.clip = *v != '0';
        else if ((v = value("alg= ")))
            p.algorithm = v;
        else if ((v = value("mode=")))
            p.points = std::strncmp(v, "points", 6) == 0;
    }
    return p;
}

// Any type other than EN or LL is reported as RAW.
const char *type_word(int32_t type) {
    return type == CoordSys_EN ? "EN" : type == CoordSys_LL ? "LL" : "RAW";
}

// A null text counts as empty. Quotes and line breaks become spaces so that they cannot break the
// quoted reply.
std::string field(const char *text) {
    std::string s = text != nullptr ? text : "";
    for (char &c : s)
        if (c == '"' || c == '\n' || c == '\r')
            c = ' ';
    return s;
}

// The end of a run: the output flushed, the project and the link's data freed, the point
// extractors unloaded. 0.
int finish(KSMProjectinfo *project, LinkInitData *link) {
    std::fflush(stdout);
    ef_KSMProjectinfo(project);
    free_link_initdata(link);
    // This failure ends the run with status 1 even though the complete output has already been
    // flushed.
    if (ksm_point_extractor_unload_symbols() != 0)
        fatal(std::string(KSS_error_text()) + "\n");
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < dlinks::kLinkArgc) {
        std::fprintf(stderr, "Expected 16 args, received %d, exiting.\n", argc);
        return 1;
    }
    LinkInitData link{};
    if (grid_get_link_initdata(&link, argc, argv) != 0)
        fatal(std::string(KSS_error_text()) + "\n");
    // Equal corners are moved one unit apart because the device scaling divides by both
    // differences. For y this makes tly - bry equal to -1.
    if (link.BottomRightCorner.x == link.TopLeftCorner.x)
        link.BottomRightCorner.x += 1;
    if (link.BottomRightCorner.y == link.TopLeftCorner.y)
        link.BottomRightCorner.y += 1;
    const std::string params = link.params != nullptr ? link.params : "";
    const Settings set = parse(params);
    if (set.project.empty())
        fatal("Could not interpret filename: " + params + "\n");
    // Only a missing number is caught here. Zero, which atoi also returns for text without digits,
    // and other negative numbers are refused after the layer search.
    if (set.layer == -1)
        fatal("No grid layer specified: " + params + "\n");
    KSMProjectinfo *project = nullptr;
    if (eg_KSMProjectinfo(&project, set.project.c_str()) != 0 || project == nullptr)
        fatal(std::string(KSS_error_text()) + "\n");
    KSMProjectgridinfo *grid = project->grids;
    if (grid == nullptr)
        fatal("No grid info in project file: " + set.project + "\n");
    // Layers count from 1 in list order: gridlayer=3 follows next twice. A number below 1 would
    // leave the pointer on the first layer, so the check after the loop tests the number as well
    // as the pointer.
    KSMProjectgridlayerinfo *layer = grid->layers;
    for (int i = 1; layer != nullptr && i < set.layer; ++i)
        layer = layer->next;
    if (set.layer < 1 || layer == nullptr)
        fatal("No grid layer info in project file: " + set.project + "\n");
    if (KSMgrid_setup_output(project, grid) != 0)
        fatal(std::string("Could not setup grid details:\n") + KSS_error_text() + "\n");

    if (dlinks::same_word(argv[1], "mapinfo")) {
        Extents e{};
        if (KSMgrid_get_extents_of_inputs(project, grid, &e) != 0)
            fatal(std::string("Could not get extents of data points for display:\n") +
                  KSS_error_text() + "\n");
        // A grid without a coordinate space is reported with empty names, type RAW and rotation 0.
        const CoordSpace *s = grid->coordspace;
        // Seventeen significant digits are enough for a reader to recover the same double.
        std::printf(" \"mapinfo\" \"%s\" \"%s\" \"%s\" \"%s\" \"%.17g\" %.17g  %.17g  %.17g  %.17g "
                    " MULTI\n ",
                    field(s != nullptr ? s->datum : "").c_str(),
                    field(s != nullptr ? s->projection : "").c_str(),
                    type_word(s != nullptr ? s->coordinate_type : CoordSys_RAW),
                    field(s != nullptr ? s->units : "").c_str(), s != nullptr ? s->rotation : 0.0,
                    e.TopLeftCorner.x, e.TopLeftCorner.y, e.BottomRightCorner.x,
                    e.BottomRightCorner.y);
        return finish(project, &link);
    }

    // The algorithm is required for both displays, even with clipping off; only "mapinfo",
    // answered above, does without it.
    Algorithm *a = nullptr;
    if (set.algorithm.empty() || eg_algorithm(&a, set.algorithm.c_str()) != 0 || a == nullptr) {
        // The error text is copied before the record is freed, so that freeing cannot alter it.
        const std::string text = KSS_error_text();
        ef_algorithm(a); // a failed read leaves what it read
        fatal("Error reading temp algorithm: " + set.algorithm + "\n" + text);
    }
    // With clipping off, the grid's extents stay as they are after the output set-up.
    if (set.clip) {
        // The view's corners bound the points read (and are the grid's output extents).
        for (Extents **e : {&grid->output_extents, &grid->input_extents}) {
            // A project may leave either extents record out, so it is allocated before the corners
            // are stored.
            if (*e == nullptr)
                ea_extents(e);
            (*e)->TopLeftCorner = a->TopLeftCorner;
            (*e)->BottomRightCorner = a->BottomRightCorner;
        }
    }
    // The corners were copied by value, so nothing below depends on the algorithm any more.
    ef_algorithm(a);
    const double W = link.WidthI, H = link.HeightI;
    const double tlx = link.TopLeftCorner.x, tly = link.TopLeftCorner.y;
    const double brx = link.BottomRightCorner.x, bry = link.BottomRightCorner.y;
    const double theta = grid->coordspace != nullptr ? grid->coordspace->rotation : 0.0;
    // U and V are the height and the negated width of the view along axes turned by theta, hence
    // the fabs where they divide. With theta 0, a view 200 wide and 100 high gives U = 100 and V =
    // -200.
    const double U = (brx - tlx) * std::sin(-theta) + (tly - bry) * std::cos(-theta);
    const double V = (tly - bry) * std::sin(-theta) - (brx - tlx) * std::cos(-theta);
    // Maps a ground position to whole page units with y growing upwards; the top-left corner goes
    // to (0, H) and the bottom-right to (W, 0). Unrotated, with W 500, H 400 and a view from (0,
    // 100) to (100, 0), the point (25, 75) gives fx 125 and fy 400 - 100 = 300.
    auto device = [&](double x, double y, int *X, int *Y) {
        double fx, fy;
        if (theta == 0) {
            fx = (x - tlx) * W / (brx - tlx);
            fy = H - (tly - y) * H / (tly - bry);
        } else {
            // dy is measured downwards from the top edge, so the turned offset is subtracted from
            // H to get the page's upward y.
            const double dx = x - tlx, dy = tly - y;
            fx = (dy * std::sin(theta) + dx * std::cos(theta)) * W / std::fabs(V);
            fy = H - (dy * std::cos(theta) - dx * std::sin(theta)) * H / std::fabs(U);
        }
        *X = dlinks::page_int(fx);
        *Y = dlinks::page_int(fy);
    };
    if (set.points) {
        // This call has to come before the loop, which reads the layer's points and point_count.
        if (KSMgrid_get_layer_xyz(project, grid, layer) != 0)
            fatal(std::string("Could not read data points for display:\n") + KSS_error_text() +
                  "\n");
        // PT starts 2 units left of and below the point and draws sides of 4, so the square is
        // centred on it. from72pt must come from the surrounding PostScript.
        std::fputs("%!PostScript\n% Kestrum grid input display\ngsave\n/F72 {from72pt} def\n"
                   "/MT {moveto} def\n/RM {rmoveto} def\n/RL {rlineto} def\n"
                   "/CP  { closepath } def\n/FL  { fill } def\n/NP  { newpath } def\n"
                   "/PT { \n/Y exch def\n/X exch def\nNP\nX Y MT\n2 neg F72 2 neg F72 RM\n"
                   "0 2 F72 2 mul RL\n2 F72 2 mul 0 RL\n0 2 F72 2 mul neg RL\nCP FL } def\n",
                   stdout);
        // Each point takes three consecutive values; the first two are its x and y, and the third
        // is not needed for drawing.
        for (int32_t i = 0; i < layer->point_count; ++i) {
            int X, Y;
            device(layer->points[3 * i], layer->points[3 * i + 1], &X, &Y);
            std::printf("%d %d PT\n", X, Y);
            // Flushing after every 200 points, first at i = 199, hands a long display to the
            // reader in parts.
            if ((i + 1) % 200 == 0)
                std::fflush(stdout);
        }
        std::fputs("showpage\ngrestore\n", stdout);
    } else {
        TinTriangle *triangles = nullptr;
        int32_t count = 0;
        if (KSMgrid_build_tin(project, grid, layer, &triangles, &count) != 0)
            fatal(std::string("Could not build tin for display: \n") + KSS_error_text() + "\n");
        std::fputs("%!PostScript\n% Kestrum tin display\ngsave\n/MT {moveto} def\n"
                   "/LT {lineto} def\n/CP  {closepath} def\n/ST  {stroke} def\n"
                   "/NP  { newpath } def\n",
                   stdout);
        // Each triangle is a closed path of its own, so an edge shared by two triangles is stroked
        // twice.
        for (int32_t i = 0; i < count; ++i) {
            const TinTriangle &t = triangles[i];
            int x1, y1, x2, y2, x3, y3;
            device(t.x1, t.y1, &x1, &y1);
            device(t.x2, t.y2, &x2, &y2);
            device(t.x3, t.y3, &x3, &y3);
            std::printf("NP\n%d %d MT\n%d %d LT\n%d %d LT\nCP ST\n", x1, y1, x2, y2, x3, y3);
        }
        // The array from KSMgrid_build_tin belongs to this function, which frees it after the last
        // triangle is written.
        std::free(triangles);
        std::fputs("showpage\ngrestore\n", stdout);
    }
    return finish(project, &link);
}
