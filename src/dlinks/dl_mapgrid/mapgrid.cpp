/*
 * Turns one link command line into PostScript text for a grid. run parses and checks the arguments
 * into a Link, role_of_name picks the role, and a Grid does the drawing: canvas_header first
 * settles the coordinate space and a raster header, then cell_grid or map_grid converts positions
 * through that header and appends to out. spacing gives both axes a common step. Errors below run
 * travel as a thrown Failure, which run turns into a message and status 1. The text uses WidthI,
 * HeightI and from72pt without defining them, so they must exist before it is executed.
 */
#include "mapgrid.h"

#include "dlinks/dlink_common.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace dlinks::mapgrid {
namespace {

constexpr double kDegrees = 57.29577951308232;
// Reciprocal of kDegrees, so the scale kDegrees * angle in map_grid comes to 1 when coordinates
// are already degrees.
constexpr double kRadiansPerDegree = 0.017453292519943295;

// Carries an error text from fail to the catch in run, which puts the program name in front;
// throwers leave the name out.
struct Failure {
    std::string message;
};

[[noreturn]] void fail(const std::string &message) {
    throw Failure{message};
}

// roundnum makes whole values integers so they print without a decimal point, but leaves those of
// 2147483647 and beyond real, as cvi would fail on them. setntextclip shuts out an inch at the top
// and bottom and setetextclip an inch at the left and right, which keeps the two sets of labels
// apart in the corners. imagetoxy scales fractions of the canvas to its size.
const char *const kDefinitions =
    "% various handy postscript definitions for testing\n"
    "/inch { 72 mul } def\n"
    "/MARGIN 0.5 inch def\n"
    "/buff 256 string def\n"
    "/newline { currentpoint exch pop 15 from72pt sub MARGIN exch moveto } def\n"
    "/roundnum { dup dup round eq { dup abs 2147483647 lt { cvi } if } if } def\n"
    "/printnum { roundnum buff cvs show } def\n"
    "/printnumright { roundnum buff cvs dup stringwidth pop neg 0 rmoveto show } def\n"
    "/PS { newpath moveto } def\n"
    "/PM { lineto } def\n"
    "/PE { stroke } def\n"
    "/imagetoxy { HeightI mul exch WidthI mul exch } def\n"
    "/setntextclip { newpath 0 1 inch from72pt moveto WidthI 0 rlineto\n"
    "  0 HeightI 2 inch from72pt sub rlineto WidthI neg 0 rlineto closepath clip newpath } def\n"
    "/setetextclip { newpath 1 inch from72pt 0 moveto WidthI 2 inch from72pt sub 0 rlineto\n"
    "  0 HeightI rlineto WidthI 2 inch from72pt sub neg 0 rlineto closepath clip newpath } def\n"
    "/settickclip { from72pt /tick_margin exch def newpath tick_margin tick_margin moveto\n"
    "  WidthI tick_margin 2 mul sub 0 rlineto 0 HeightI tick_margin 2 mul sub rlineto\n"
    "  WidthI tick_margin 2 mul sub neg 0 rlineto closepath clip newpath } def\n"
    "/drawtick { gsave 2 from72pt setlinewidth newpath moveto 0 5 from72pt rmoveto\n"
    "  0 -10 from72pt rlineto -5 from72pt 5 from72pt rmoveto 10 from72pt 0 rlineto stroke\n"
    "  grestore } def\n";

// Must follow kDefinitions, since its last line uses MARGIN at once. printen shows whole thousands
// with small raised zeros: 4250000 becomes 4250 and a half-size 000. printangle takes degrees and
// rounds to whole seconds before splitting, so a part can't round up to 60; 12.5 gives 45000
// seconds, printed as 12 and 30 with the zero seconds left out. The sign shows just as the letter
// that printlat or printlong puts in front.
const char *const kLabels =
    "0 setgray\n"
    "/printen { roundnum dup type /integertype eq { dup 1000 mod 0 eq } { false } ifelse\n"
    "  { 1000 idiv printnum gsave currentfont 0.5 scalefont setfont 0 4 from72pt rmoveto\n"
    "    (000) show currentpoint grestore exch pop currentpoint exch pop moveto }\n"
    "  { printnum } ifelse } def\n"
    "/printangle { abs 3600 mul round cvi /angle_s exch def\n"
    "  angle_s 3600 idiv printnum (\\312) show angle_s 3600 mod 60 idiv printnum (\\302) show\n"
    "  angle_s 60 mod dup 0 ne { printnum (\\315) show } { pop } ifelse } def\n"
    "/printlat { dup 0 lt { (S) } { (N) } ifelse show printangle } def\n"
    "/printlong { dup 0 lt { (W) } { (E) } ifelse show printangle } def\n"
    "/Courier findfont 15 from72pt scalefont setfont\n"
    "MARGIN HeightI 2 div moveto\n";

// The loop that reads data lines up to "%%EOF": each line's numbers, then `body`.
std::string data_loop(const std::string &head, const std::string &body) {
    // The leading newline matters: each head passed in ends in a % comment, which would otherwise
    // swallow the loop. The head also supplies the opening brace that "} loop" closes. Executing a
    // data line pushes its numbers, and body must consume them all. Callers append the data lines
    // directly after this text and end them with %%EOF, or the loop would go on to read the
    // program as data.
    return head +
           "\ncurrentfile buff readline pop dup length 0 eq { pop } {\n"
           "(%%EOF) anchorsearch { pop pop exit } if cvx exec " +
           body + " } ifelse } loop\n";
}

// One parsed request. tl and br are in the space named by type, in radians for CoordSys_LL; width
// and height are in canvas cells. What parameters means depends on the role: the cell roles pass
// it to eg_dshdr, the easting/northing and latitude/longitude roles read a spacing from it, and
// the image roles ignore it.
struct Link {
    std::string datum, projection, units, parameters;
    int type = CoordSys_RAW;
    double rotation = 0;
    Dscoord tl{}, br{};
    int width = 0, height = 0;
    double xdpi = 0, ydpi = 0;
};

// Grid positions of one axis are base + i * step for i from 0 to ticks. base is a multiple of step
// at or below the axis minimum, so the first position may lie outside the extent.
struct Axis {
    double step = 0, base = 0;
    int ticks = 0;
};

// The format may take up to three doubles and nothing else; surplus arguments are ignored by
// snprintf. A result is held to 127 characters, which also fits the 256-byte buff that the
// PostScript reads data lines into.
std::string text(const char *format, double a, double b = 0, double c = 0) {
    char t[128];
    std::snprintf(t, sizeof t, format, a, b, c);
    return t;
}

// Steps 1 to 3 of the spacing for one extent; the caller makes both axes agree.
double auto_step(double extent, bool seconds, double canvas_cells, double minimum) {
    double d = std::fabs(extent);
    // Angles are stepped in seconds of arc, so that round steps are round in seconds, and go back
    // to radians on return.
    if (seconds)
        d *= kDegrees * 3600;
    // A zero extent has no logarithm, so it counts as 1.
    if (d <= 0)
        d = 1;
    // A tenth of the extent's power of ten gives 10 to 100 intervals, and the two doublings below
    // bring that to 25 at most. An extent of 6000 starts at step 100 with 60 intervals, goes to
    // 200 with 30, then to 400 with 15.
    double step = std::pow(10.0, std::floor(std::log10(d)) - 1);
    if (d / step > 50)
        step *= 2;
    if (d / step > 25)
        step *= 2;
    // Doubles further while intervals are narrower on the canvas than minimum, but stops at five
    // intervals or fewer. With 800 cells and a minimum of 75, the 15 intervals of 53 cells become
    // 7.5 of about 107. Passing 0 for canvas_cells skips this test.
    if (canvas_cells > 0)
        while (d / step > 5 && canvas_cells / (d / step) < minimum)
            step *= 2;
    return seconds ? step / 3600 * kRadiansPerDegree : step;
}

// `angle` is the radians a coordinate unit of a latitude/longitude grid is worth: 1 where the
// conversions give radians, a degree's worth on a GEODETIC map, whose eastings and northings are
// degrees.
void spacing(int role, const Link &link, double angle, double dx, double dy, double minx,
             double miny, Axis *x, Axis *y) {
    const bool ll = role == kLatLongGrid || role == kLatLongTicks;
    const double unit = ll ? angle : 1;
    // This comparison, like those in spacing's last override and in draw, relies on the role
    // constants being ordered: cell and image roles first, then easting/northing, then
    // latitude/longitude.
    const double minimum = (role <= kImageTicks ? 0.75 : 0.5) * link.xdpi;
    // auto_step wants radians for angles, so the extent is multiplied by unit going in and the
    // step divided by it coming out. On a GEODETIC map the step is therefore in degrees again.
    double sx = auto_step(dx * unit, ll, link.width, minimum) / unit;
    double sy = auto_step(dy * unit, ll, 0, minimum) / unit;
    // The coarser step serves both axes, which keeps the grid square in coordinate units and the
    // labels no denser than either axis allows.
    if (sx != sy)
        sx = sy = std::max(sx, sy);
    if (role >= kEastingNorthingGrid) {
        const double given = parameter_spacing(link.parameters);
        // A spacing in the parameters replaces the automatic one. For angles it is in degrees:
        // dividing by unit leaves it in degrees on a GEODETIC map and gives radians otherwise.
        if (given > 0)
            sx = sy = ll ? given * kRadiansPerDegree / unit : given;
    }
    x->step = sx;
    y->step = sy;
    // Counts beyond any the grid draws are kept at a million, within the integers.
    x->ticks = static_cast<int>(std::fmin(std::ceil(std::fabs(dx) / sx) + 1, 1e6));
    y->ticks = static_cast<int>(std::fmin(std::ceil(std::fabs(dy) / sy) + 1, 1e6));
    // Rounding down puts base on a multiple of the step, below zero too: -130 with step 100 gives
    // -200. The extra tick counted above makes up for this: from 130 over an extent of 1000 there
    // are 11 ticks, and 100 + 11 * 100 passes the end at 1130.
    x->base = std::floor(minx / sx) * sx;
    y->base = std::floor(miny / sy) * sy;
}

// Draws one grid into out. It owns header_, which canvas_header obtains and the destructor
// releases, so an instance must not be copied. space_ holds pointers into link_'s strings, which
// therefore must stay unchanged after canvas_header has run.
class Grid {
  public:
    Grid(int role, Link link) : role_(role), link_(std::move(link)) {}
    ~Grid() {
        if (header_ != nullptr)
            ef_dshdr(header_);
    }
    void draw();
    std::string out;

  private:
    void canvas_header();
    void cell_grid();
    void map_grid();
    // A map position as the fractions written on data lines.
    bool fraction(const Dscoord &p, double *fx, double *fy, const char *failure);
    int role_;
    Link link_;
    CoordSpace space_{};
    DatasetHeader *header_ = nullptr;
};

// Prepares space_ and header_, on which the drawing methods depend. The cell roles take the header
// from the dataset named in parameters; the others build one that describes the canvas itself.
void Grid::canvas_header() {
    space_.datum = link_.datum.data();
    space_.projection = link_.projection.data();
    space_.units = link_.units.data();
    space_.coordinate_type = link_.type;
    space_.rotation = link_.rotation;
    // Units matter just for eastings and northings; the other coordinate types get a factor of 1.
    auto factor = [](const CoordSpace &s) {
        return s.coordinate_type == CoordSys_EN
                   ? get_meter_factor_from_datum_proj(s.datum, s.projection, s.units)
                   : 1.0;
    };
    space_.unit_factor = factor(space_);
    if (role_ == kCellGrid || role_ == kCellTicks) {
        if (eg_dshdr(&header_, link_.parameters.c_str()) != 0)
            fail(KSS_error_text());
        return;
    }
    // Zero means no change of type, which is what the image roles get. A latitude/longitude grid
    // on a GEODETIC map is drawn in CoordSys_EN, whose values there are degrees.
    int wanted = 0;
    if (role_ == kEastingNorthingGrid || role_ == kEastingNorthingTicks)
        wanted = CoordSys_EN;
    else if (role_ == kLatLongGrid || role_ == kLatLongTicks)
        wanted = strcasecmp(link_.projection.c_str(), "GEODETIC") == 0 ? CoordSys_EN : CoordSys_LL;
    if (wanted != 0 && wanted != link_.type) {
        CoordSpace target = space_;
        target.coordinate_type = wanted;
        target.unit_factor = factor(target);
        // Both corners are converted from the old space before anything is stored, since space_ is
        // the source of both conversions and must not change between them.
        Dscoord tl = link_.tl, br = link_.br;
        if (cvt_any_coord_to_coord(&space_, &link_.tl, &target, &tl) != 0 ||
            cvt_any_coord_to_coord(&space_, &link_.br, &target, &br) != 0)
            fail("Unable to set cspace to desired type.");
        link_.tl = tl;
        link_.br = br;
        space_ = target;
        link_.type = wanted;
    }
    if (df_raster_dshdr(&header_, "canvas", link_.width, link_.height, 1,
                        CellType_Unsigned8BitInteger) != 0)
        fail(KSS_error_text());
    CoordSpace &cs = header_->coordspace;
    // The header's own strings are released and replaced with strsave results, not with space_'s
    // pointers, which refer to std::string buffers that the header must not free.
    safe_free(cs.datum);
    safe_free(cs.projection);
    safe_free(cs.units);
    cs.datum = strsave(space_.datum);
    cs.projection = strsave(space_.projection);
    cs.units = strsave(space_.units);
    cs.coordinate_type = space_.coordinate_type;
    cs.rotation = space_.rotation;
    cs.unit_factor = space_.unit_factor;
    header_->DataSetType = DataSetType_KSStorage;
    header_->rasterinfo.RegistrationCoord = link_.tl;
    header_->rasterinfo.RegistrationCellX = 0;
    header_->rasterinfo.RegistrationCellY = 0;
    // Cell size is measured by trial: with a size of 1, the bottom-right corner's cell position is
    // its distance in coordinate units. Dividing by the canvas size gives the real cell size, so
    // 1000 units over 500 cells gives 2. Registration and coordinate space must be set before this
    // conversion.
    header_->rasterinfo.cellinfo.Xdimension = 1;
    header_->rasterinfo.cellinfo.Ydimension = 1;
    double x = 0, y = 0;
    if (cvt_coord_to_cell(header_, &link_.br, &x, &y) != 0)
        fail("Unable to get theoretical canvas(x,y) from bottom-right coordinate");
    header_->rasterinfo.cellinfo.Xdimension = x / link_.width;
    header_->rasterinfo.cellinfo.Ydimension = y / link_.height;
}

// Cell rows count down from the top and PostScript counts up from the bottom, hence 1 minus the
// row fraction. Results aren't clamped, so a position off the canvas gives a value outside 0 to 1.
// A failed conversion throws with the caller's text.
bool Grid::fraction(const Dscoord &p, double *fx, double *fy, const char *failure) {
    double x = 0, y = 0;
    if (cvt_coord_to_cell(header_, &p, &x, &y) != 0)
        fail(failure);
    *fx = x / link_.width;
    *fy = 1 - y / link_.height;
    return true;
}

// Numbers the grid in raster cells: those of the dataset for the cell roles, those of the canvas
// for the image roles. The PostScript computes the positions itself from the constants defined
// here, so no data lines are needed.
void Grid::cell_grid() {
    double tl_x = 0, tl_y = 0, br_x = 0, br_y = 0;
    if (cvt_any_coord_to_cell(&space_, &link_.tl, header_, &tl_x, &tl_y) != 0 ||
        cvt_any_coord_to_cell(&space_, &link_.br, header_, &br_x, &br_y) != 0)
        fail("Unable to cvt alg coord space to canvas xy");
    // The differences keep their sign, so cell_to_xy still maps TL to the top left when cell
    // numbers decrease across the canvas; spacing takes absolute values.
    const double dx = br_x - tl_x, dy = br_y - tl_y;
    Axis ax, ay;
    spacing(role_, link_, 1, dx, dy, std::min(tl_x, br_x), std::min(tl_y, br_y), &ax, &ay);
    // With three intervals or fewer on either axis nothing is written, and run still reports
    // success with empty output.
    if (ax.ticks < 5 || ay.ticks < 5)
        return;
    out += "%!PS-Adobe-1.0\ngsave\n%\n";
    out += kDefinitions;
    out += kLabels;
    for (const auto &[name, v] : std::initializer_list<std::pair<const char *, double>>{
             {"TL_X", tl_x},
             {"TL_Y", tl_y},
             {"BR_X", br_x},
             {"BR_Y", br_y},
             {"DELTA_X", dx},
             {"DELTA_Y", dy},
             {"STEP_X", ax.step},
             {"STEP_Y", ay.step},
             {"TICKS_X", static_cast<double>(ax.ticks)},
             {"TICKS_Y", static_cast<double>(ay.ticks)},
             {"BASE_X", ax.base},
             {"BASE_Y", ay.base}})
        out += std::string("/") + name + text(" %lf def\n", v);
    // cell_to_xy takes a column and row and leaves x and y: row BR_Y gives 0 and row TL_Y gives
    // HeightI. XLOOP and YLOOP push the start, step and limit for a PostScript for loop. The loops
    // may run past the canvas, and the clip set before each group cuts off the excess.
    out += "/cell_to_xy { BR_Y exch sub DELTA_Y div HeightI mul exch TL_X sub DELTA_X div\n"
           "  WidthI mul exch } def\n"
           "/XLOOP { BASE_X STEP_X BASE_X STEP_X TICKS_X mul add } def\n"
           "/YLOOP { BASE_Y STEP_Y BASE_Y STEP_Y TICKS_Y mul add } def\n"
           "gsave setetextclip\n"
           "XLOOP { dup BR_Y cell_to_xy gsave translate 90 rotate 2 from72pt 2 from72pt neg\n"
           "  moveto printnum grestore } for\n"
           "XLOOP { dup TL_Y cell_to_xy gsave translate 90 rotate -2 from72pt 2 from72pt neg\n"
           "  moveto printnumright grestore } for\n"
           "grestore\n"
           "gsave setntextclip\n"
           "YLOOP { dup TL_X exch cell_to_xy moveto 2 from72pt 2 from72pt rmoveto printnum }\n"
           "  for\n"
           "YLOOP { dup BR_X exch cell_to_xy moveto -2 from72pt 2 from72pt rmoveto\n"
           "  printnumright } for\n"
           "grestore\n"
           "gsave 1 settickclip\n"
           "XLOOP { YLOOP { 1 index exch cell_to_xy drawtick } for pop } for\n"
           "grestore\n";
    if (role_ == kCellGrid || role_ == kImageGrid)
        out += "gsave 1 settickclip 0 setlinewidth\n"
               "XLOOP { dup TL_Y cell_to_xy PS BR_Y cell_to_xy PM PE } for\n"
               "YLOOP { dup TL_X exch cell_to_xy PS BR_X exch cell_to_xy PM PE } for\n"
               "grestore\n";
    out += "grestore\n%% End of Postscript\n";
}

// Draws in map coordinates. Positions are converted here and written as data lines after each
// data_loop, in contrast to cell_grid.
void Grid::map_grid() {
    const bool ll = role_ == kLatLongGrid || role_ == kLatLongTicks;
    const bool lines = role_ == kEastingNorthingGrid || role_ == kLatLongGrid;
    const bool rotated = link_.rotation != 0;
    std::vector<Dscoord> corners;
    // The first two entries are opposite corners, enough to bound an unrotated canvas. With
    // rotation the extremes can fall on any corner, so all four are taken.
    const double cells[4][2] = {
        {0, 0},
        {static_cast<double>(link_.width), static_cast<double>(link_.height)},
        {0, static_cast<double>(link_.height)},
        {static_cast<double>(link_.width), 0}};
    for (int i = 0; i < (rotated ? 4 : 2); ++i) {
        Dscoord c{};
        if (cvt_cell_to_coord(header_, cells[i][0], cells[i][1], &c) != 0)
            fail(i == 0 ? "Unable to cvt canvas(0,0) to coord space"
                        : "Unable to cvt canvas(maxx,maxy) to coord space");
        corners.push_back(c);
    }
    double minx = corners[0].x, maxx = minx, miny = corners[0].y, maxy = miny;
    for (const Dscoord &c : corners) {
        minx = std::min(minx, c.x);
        maxx = std::max(maxx, c.x);
        miny = std::min(miny, c.y);
        maxy = std::max(maxy, c.y);
    }
    // Latitude/longitude grids are drawn in the LL form (radians) or, on a GEODETIC map, in its
    // eastings and northings, which are degrees.
    const double angle = space_.coordinate_type == CoordSys_LL ? 1 : kRadiansPerDegree;
    Axis ax, ay;
    spacing(role_, link_, angle, maxx - minx, maxy - miny, minx, miny, &ax, &ay);
    const int fewest = ll ? 3 : 2;
    // Too few ticks make no useful grid, and the cap of 500 bounds the tick loop at 501 * 501
    // positions. Either way out stays empty and the run succeeds.
    if (ax.ticks < fewest || ay.ticks < fewest || ax.ticks > 500 || ay.ticks > 500)
        return;
    out += "%!PS-Adobe-1.0\ngsave\n%\n";
    out += kDefinitions;
    out += kLabels;
    // Labels need degrees: radians are multiplied by about 57.3, while GEODETIC values pass with a
    // factor of 1.
    const double scale = ll ? kDegrees * angle : 1;
    double fx = 0, fy = 0;
    // Labels sit along the lines x = minx and y = miny, which are the left and bottom canvas edges
    // just when there is no rotation, so a rotated grid goes without them.
    if (!rotated) {
        out += data_loop(ll ? "gsave\nsetntextclip\n{%loop through x/y Latitude pairs"
                            : "gsave\nsetntextclip\n{%loop through x/y Easting pairs",
                         std::string("3 1 roll imagetoxy moveto 2 from72pt 2 from72pt rmoveto ") +
                             (ll ? "printlat" : "printen"));
        // No more labels than ticks: where a coordinate's last digit is worth more than half
        // a step, adding the step never moves it.
        int labels = 0;
        for (double y = ay.base; y < maxy && labels++ <= ay.ticks; y += ay.step) {
            fraction({minx, y, 0}, &fx, &fy, "Unable to cvt Ntext coord space to canvas xy");
            out += text("%f %f %f\n", fx, fy, y * scale);
        }
        out += "%%EOF\ngrestore\n";
        out += data_loop(ll ? "gsave\nsetetextclip\n{%loop through x/y Longitude pairs"
                            : "gsave\nsetetextclip\n{%loop through x/y Easting pairs",
                         std::string("3 1 roll imagetoxy gsave translate 90 rotate 2 from72pt 2 "
                                     "from72pt neg moveto ") +
                             (ll ? "printlong" : "printen") + " grestore");
        labels = 0;
        // Starts one step after base, since base lies on or before the left edge.
        for (double x = ax.base + ax.step; x < maxx && labels++ <= ax.ticks; x += ax.step) {
            fraction({x, miny, 0}, &fx, &fy, "Unable to cvt Etext coord space to canvas xy");
            out += text("%f %f %f\n", fx, fy, x * scale);
        }
        out += "%%EOF\ngrestore\n";
    }
    out += data_loop(rotated ? "gsave\n{%loop through x/y pairs"
                             : "gsave\n1 settickclip\n{%loop through x/y pairs",
                     "imagetoxy drawtick");
    // Each position is computed from its index instead of by repeated addition, so rounding errors
    // don't build up. Positions outside the extent are dropped here.
    for (int i = 0; i <= ax.ticks; ++i)
        for (int j = 0; j <= ay.ticks; ++j) {
            const double x = ax.base + i * ax.step, y = ay.base + j * ay.step;
            if (x < minx || x > maxx || y < miny || y > maxy)
                continue;
            fraction({x, y, 0}, &fx, &fy, "Unable to cvt EN coord space to canvas xy");
            out += text("%f %f\n", fx, fy);
        }
    out += "%%EOF\ngrestore\n";
    if (lines) {
        out += rotated ? "gsave\n1 from72pt setlinewidth\n"
                       : "gsave\n1 settickclip\n1 from72pt setlinewidth\n";
        // Appends one vertex as whole canvas cells, with the row flipped: height 600 and cy 150.7
        // give 450. Unlike the fractions on tick lines, these go to PS or PM without scaling. The
        // first vertex of a line must use PS, which starts a new path.
        auto point = [&](double x, double y, bool first) {
            double cx = 0, cy = 0;
            const Dscoord p{x, y, 0};
            if (cvt_coord_to_cell(header_, &p, &cx, &cy) != 0)
                fail("Unable to cvt Map coord space to canvas xy");
            char t[96];
            std::snprintf(t, sizeof t, "%d %d %s ", static_cast<int>(cx),
                          link_.height - static_cast<int>(cy), first ? "PS" : "PM");
            out += t;
        };
        const double x0 = ax.base, y0 = ay.base;
        // Each line of constant x passes through the crossings below maxy and is stroked by PE;
        // the second loop does the same for constant y.
        for (int k = 1; x0 + k * ax.step < maxx; ++k) {
            bool first = true;
            for (int j = 0; y0 + j * ay.step < maxy; ++j, first = false)
                point(x0 + k * ax.step, y0 + j * ay.step, first);
            out += "PE\n";
        }
        for (int k = 0; y0 + k * ay.step < maxy; ++k) {
            bool first = true;
            for (int j = 1; x0 + j * ax.step < maxx; ++j, first = false)
                point(x0 + j * ax.step, y0 + k * ay.step, first);
            out += "PE\n";
        }
        out += "%\ngrestore\n";
    }
    out += "grestore\n%% End of Postscript\n";
}

// canvas_header must come first, as both drawing methods convert through header_ and space_.
void Grid::draw() {
    canvas_header();
    if (role_ <= kImageTicks)
        cell_grid();
    else
        map_grid();
}

} // namespace

int role_of_name(const std::string &program) {
    static const std::pair<const char *, int> kRoles[] = {
        {"ksmps_cell_grid", kCellGrid},          {"ksmps_cell_tgrid", kCellTicks},
        {"ksmps_image_grid", kImageGrid},        {"ksmps_image_tgrid", kImageTicks},
        {"ksmps_en_grid", kEastingNorthingGrid}, {"ksmps_en_tgrid", kEastingNorthingTicks},
        {"ksmps_ll_grid", kLatLongGrid},         {"ksmps_ll_tgrid", kLatLongTicks}};
    const std::string name = role_of(program.c_str());
    for (const auto &[n, r] : kRoles)
        if (same_word(name, n))
            return r;
    // A name not in the table, such as dl_mapgrid, draws the image grid.
    return kImageGrid;
}

// Returns the spacing in the text, or 0 for none, which makes spacing keep its automatic step.
// Commas are dropped first, so "1,000" reads as 1000. Only the first six letters of the unit are
// compared, without case: "30 Minutes" gives 0.5. Another word leaves the number as it is.
double parameter_spacing(const std::string &parameters) {
    std::string s;
    for (char c : parameters)
        if (c != ',')
            s += c;
    double v = 0;
    char word[256] = "";
    const int n = std::sscanf(s.c_str(), "%lf %255s", &v, word);
    if (n < 1 || !std::isfinite(v) || v <= 0)
        return 0;
    if (n == 2 && strncasecmp(word, "minute", 6) == 0)
        v /= 60;
    else if (n == 2 && strncasecmp(word, "second", 6) == 0)
        v /= 3600;
    return v;
}

int run(int argc, char **argv, std::string *postscript, std::string *message) {
    const std::string name = role_of(argc > 0 ? argv[0] : "dl_mapgrid");
    std::vector<std::string> a;
    // The count is checked before any argument is read, because the fixed indexes below go up to
    // 15.
    if (argc != kLinkArgc) {
        *message = name + ": Wrong number of arguments, expected 16, received " +
                   std::to_string(argc) + ".";
        return 1;
    }
    for (int i = 0; i < argc; ++i)
        a.push_back(strip_quotes(argv[i] != nullptr ? argv[i] : ""));
    Link l;
    l.datum = a[2];
    l.projection = a[3];
    l.type = same_word(a[4], "EN")   ? CoordSys_EN
             : same_word(a[4], "LL") ? CoordSys_LL
                                     : CoordSys_RAW;
    l.units = a[5];
    l.rotation = std::strtod(a[6].c_str(), nullptr);
    l.tl = {std::strtod(a[7].c_str(), nullptr), std::strtod(a[8].c_str(), nullptr), 0};
    l.br = {std::strtod(a[9].c_str(), nullptr), std::strtod(a[10].c_str(), nullptr), 0};
    // Equal corners would make an extent zero, and the extents are later divisors. The widening
    // comes before the change to radians, so for CoordSys_LL it is one degree.
    if (l.br.x == l.tl.x)
        l.br.x = l.tl.x + 1;
    if (l.br.y == l.tl.y)
        l.br.y = l.tl.y + 1;
    if (l.type == CoordSys_LL) {
        // Latitude and longitude arrive in degrees; the conversions work in radians.
        for (Dscoord *p : {&l.tl, &l.br}) {
            p->x *= kRadiansPerDegree;
            p->y *= kRadiansPerDegree;
        }
    }
    // The canvas size and the resolutions are whole numbers written as reals; one beyond the
    // integers (or no number at all, as "nan") has no whole value to take.
    int whole[4] = {};
    for (int i = 0; i < 4; ++i) {
        const double v = std::strtod(a[11 + static_cast<size_t>(i)].c_str(), nullptr);
        // Written as a negated comparison so that NaN, for which any comparison is false, is
        // refused too. The bound also keeps the cast below within int.
        if (!(std::fabs(v) < 2147483648.0)) {
            *message = name + ": Argument " + std::to_string(11 + i) +
                       " is out of range: " + a[11 + static_cast<size_t>(i)];
            return 1;
        }
        whole[i] = static_cast<int>(v);
    }
    l.width = whole[0];
    l.height = whole[1];
    l.xdpi = whole[2];
    l.ydpi = whole[3];
    l.parameters = a[15];
    const int role = role_of_name(name);
    // Text that isn't a number reads as 0 and is stopped here; the cell size and the fractions
    // divide by these two.
    if (l.width <= 0 || l.height <= 0) {
        *message = name + ": The canvas has no cells";
        return 1;
    }
    Grid grid(role, l);
    try {
        // On failure the caller still gets the PostScript written up to that point, together with
        // the message.
        grid.draw();
    } catch (const Failure &f) {
        *postscript = grid.out;
        *message = name + ": " + f.message;
        return 1;
    }
    *postscript = grid.out;
    return 0;
}

} // namespace dlinks::mapgrid
