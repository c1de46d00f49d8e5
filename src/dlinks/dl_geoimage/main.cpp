// dl_geoimage: the polylines and labels of a GeoImage vector file over a map in easting and
// northing; for "mapinfo" the file's coordinate space and the extents of its points.
#include "geoimage_file.h"

#include "dlinks/dlink_common.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Each double quote, line feed and carriage return becomes one space, so a value cannot end its
// quoted field or the reply line early. The length stays the same: A"B gives A B.
std::string field(const std::string &s) {
    std::string out = s;
    for (char &c : out)
        if (c == '"' || c == '\n' || c == '\r')
            c = ' ';
    return out;
}

} // namespace

int main(int argc, char **argv) {
    const char *name = argc > 0 ? argv[0] : "dl_geoimage";
    std::vector<std::string> a;
    if (!dlinks::link_arguments(argc, argv, &a))
        return 1;
    const double tlx = std::atof(a[7].c_str()), tly = std::atof(a[8].c_str());
    const double brx = std::atof(a[9].c_str()), bry = std::atof(a[10].c_str());
    int canvas[4];
    if (!dlinks::canvas_arguments(a, name, canvas))
        return 1;
    const int cw = canvas[0], ch = canvas[1], xdpi = canvas[2], ydpi = canvas[3];
    const bool drawing = dlinks::same_word(a[1], "postscript");
    if (drawing) {
        if (!dlinks::same_word(a[4], "EN")) {
            std::fprintf(stderr, "%s: Only Easting / Northing map projections are supported\n",
                         name);
            return 1;
        }
        if (std::atof(a[6].c_str()) != 0) {
            std::fprintf(stderr, "%s: Only map projections with 0 rotation are supported\n", name);
            return 1;
        }
        // These differences are the divisors that scale the points below, so neither may be zero.
        // Only exact equality is refused; corners in reversed order pass and mirror the drawing.
        if (tlx == brx || tly == bry) {
            std::fprintf(stderr, "%s: The Top-Left and Bottom-Right corners must be different\n",
                         name);
            return 1;
        }
    } else if (dlinks::same_word(a[1], "mapinfo")) {
        // The reply to "mapinfo" has a fixed type and unit whatever the caller gave. Only the
        // exact capitals RAW get the substitute datum and projection; other names go back as
        // received.
        a[4] = "EN";
        a[5] = "METERS";
        if (a[2] == "RAW") {
            a[2] = "AGD66";
            a[3] = "TMAMG54";
        }
    } else {
        std::fprintf(stderr, "%s: unknown link command: %s", name, a[1].c_str());
        return 1;
    }
    std::ifstream in(a[15], std::ios::binary);
    if (!in.is_open()) {
        std::fprintf(stderr, "%s: %s\n", name, std::strerror(errno));
        std::fprintf(stderr, "%s: Could not open input dataset '%s'\n", name, a[15].c_str());
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    bool truncated = false;
    const std::vector<geoimage::Block> blocks = geoimage::parse(text.str(), &truncated);
    // A cut-off file is not fatal: the warning goes to stderr and the blocks that were parsed are
    // still reported or drawn.
    if (truncated)
        std::fprintf(stderr, "Block record: Unexpected end of file.\n");
    if (!drawing) {
        double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
        // The first point seeds all four bounds, so the initial zeros never mix with real
        // coordinates: x values 300000 and 300500 give a minimum of 300000, not 0. A file without
        // points reports zeros.
        bool first = true;
        for (const geoimage::Block &b : blocks)
            for (const geoimage::Point &p : b.points) {
                if (first) {
                    min_x = max_x = p.x;
                    min_y = max_y = p.y;
                    first = false;
                }
                min_x = std::fmin(min_x, p.x);
                max_x = std::fmax(max_x, p.x);
                min_y = std::fmin(min_y, p.y);
                max_y = std::fmax(max_y, p.y);
            }
        std::printf("\"mapinfo\" \"%s\" \"%s\" \"EN\" \"%s\" 0 ", field(a[2]).c_str(),
                    field(a[3]).c_str(), field(a[5]).c_str());
        // The maximum y comes before the minimum y because the corners go out as top-left, then
        // bottom-right.
        std::printf("%f %f %f %f %d %d %d %d \"%s\"\n", min_x, max_y, max_x, min_y, cw, ch, xdpi,
                    ydpi, field(a[15]).c_str());
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // The surrounding PostScript has to define WidthI and HeightI. imagetoxy scales y, swaps,
    // scales x and swaps back, so x and y leave the stack in the order they came. fputs takes the
    // percent signs literally; printf would need them doubled.
    std::fputs(
        "%!PS-Adobe-1.0\ngsave\n% hide Kestrum variable device height...\n"
        "% imagetoxy: x y from 0..1 to the item's device units\n"
        "/imagetoxy { HeightI mul exch WidthI mul exch } def\n"
        "% P: a point\n"
        "/P { imagetoxy newpath 4 setlinewidth moveto -2 0 rmoveto 4 0 rlineto stroke } def\n"
        "% L: a line between two points\n"
        "/L { imagetoxy 4 2 roll imagetoxy newpath 1 setlinewidth moveto lineto stroke } def\n"
        "% PS: a polyline's start\n"
        "/PS { imagetoxy 1 setlinewidth newpath moveto } def\n"
        "% PM: a polyline's next point\n"
        "/PM { imagetoxy lineto } def\n"
        "% PE: a polyline's end\n"
        "/PE { stroke } def\n"
        "% T: a label at the current point\n"
        "/T { gsave show grestore } def\n"
        "/Helvetica findfont 16 scalefont setfont\n%\n",
        stdout);
    for (const geoimage::Block &b : blocks) {
        bool first = true;
        for (const geoimage::Point &p : b.points) {
            // Both values are fractions of the view, x from its left edge and y from its bottom.
            // With tlx 1000 and brx 3000, x 1500 gives 0.25; with tly 5000 and bry 4000, y 4750
            // gives 0.75. Points outside the view fall outside 0..1 and are not clipped here.
            std::printf("%g %g %s\n", (p.x - tlx) / (brx - tlx), (p.y - bry) / (tly - bry),
                        first ? "PS" : "PM");
            // The label starts at the current point that PS or PM has just left. T shows it
            // between gsave and grestore, so the unfinished path and its current point are still
            // there for the next PM.
            if (p.has_label)
                std::printf("(%s) T\n", dlinks::ps_escape(p.label).c_str());
            first = false;
        }
        // The stroke also clears the path, so consecutive blocks are not joined. A block without
        // points writes just this line.
        std::fputs("PE\n", stdout);
    }
    std::fputs("grestore\n%% End of Postscript\n", stdout);
    // The flush result decides the exit status, so output that could not be written is reported as
    // a failure.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
