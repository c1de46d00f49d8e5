/*
 * Turns decoded DGN elements into PostScript drawn on a map canvas. parse_link reads the arguments
 * describing the map window, canvas size and output file, and derives the scales that canvas()
 * uses to convert map points. The prologue defines the short operators that everything else
 * writes, so it has to come first in the output. element() then takes one element at a time: it
 * converts the points, skips lines and curves that miss the window, sets the style and writes the
 * path, leaving splines to two helpers. The converter remembers the last dash pattern and weight
 * it wrote, so its output must stay one unbroken stream.
 */
#include "dgn_link.h"

#include "dgn_objects.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/records/coordspace.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace kestrum::imp::dgn {

namespace {

// An argument that begins with a double quote loses it and ends at its next one.
std::string unquoted(const char *arg) {
    if (arg[0] != '"')
        return arg;
    const char *end = std::strchr(arg + 1, '"');
    // Without a closing quote, everything after the first one is kept.
    return end ? std::string(arg + 1, end) : std::string(arg + 1);
}

// The whole text must be one finite number, so "", "12x" and "inf" are refused.
bool real(const std::string &text, double &value) {
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && std::isfinite(value);
}

// Truncated toward zero; values no canvas holds (and NaN) are held to its bounds.
long whole(double v) {
    // The limit keeps the cast to long defined, and with a 64-bit long leaves room for the spline
    // sums of up to six times a coordinate. NaN is tested apart because clamp would pass it
    // through.
    constexpr double kLimit = 1e15;
    return std::isnan(v) ? 0 : long(std::clamp(v, -kLimit, kLimit));
}

} // namespace

// Reads degrees with optional minutes and seconds: "12:30:36" gives 12 + 0.5 + 0.01 = 12.51. On
// failure degrees is left untouched.
bool parse_rotation(const std::string &text, double &degrees) {
    std::string t = text;
    // The sign is taken off first so that it covers all parts: "-0:30" gives -0.5, where a sign
    // read with the 0 would be lost.
    const bool negative = !t.empty() && t[0] == '-';
    if (negative)
        t.erase(0, 1);
    double parts[3] = {0, 0, 0};
    size_t at = 0;
    for (int k = 0; k < 3; ++k) {
        const size_t colon = t.find(':', at);
        const std::string part = t.substr(at, colon == std::string::npos ? colon : colon - at);
        if (part.empty() || part[0] == '-' || !real(part, parts[k]))
            return false;
        if (colon == std::string::npos)
            break;
        // A colon after the third part would start a fourth.
        if (k == 2)
            return false;
        at = colon + 1;
    }
    degrees = parts[0] + parts[1] / 60 + parts[2] / 3600;
    if (negative)
        degrees = -degrees;
    return true;
}

// Returns 0 on success or the code of the reported error, in which case link may be partly filled.
// The minimum of 16 counts the program name plus 15 arguments.
int parse_link(int argc, char **argv, const char *command, Link &link) {
    if (argc < 16)
        return kss_error::link_init_too_few_parameters(argc, "");
    std::string a[16];
    for (int k = 1; k < 16; ++k)
        a[k] = unquoted(argv[k]);
    if (strcasecmp(a[1].c_str(), command) != 0)
        return kss_error::link_init_message(
            ((std::strcmp(command, "mapinfo") == 0
                  ? "Calling program does not Initialize the link ("
                  : "Calling program does not want PostScript output (") +
             a[1] + ")")
                .c_str());
    // The names must match in case, unlike the command. Since 0 marks an unknown name, none of the
    // three constants may be 0.
    link.coordtype = a[4] == "RAW"  ? CoordSys_RAW
                     : a[4] == "EN" ? CoordSys_EN
                     : a[4] == "LL" ? CoordSys_LL
                                    : 0;
    if (link.coordtype == 0)
        return kss_error::unknown_coordinate_system_type();
    // Raw coordinates have no map system, so the datum and projection arguments are ignored for
    // them.
    link.datum = link.coordtype == CoordSys_RAW ? "WGS84" : a[2];
    link.projection = link.coordtype == CoordSys_RAW ? "LOCAL" : a[3];
    link.units = a[5];
    // An unreadable rotation and one other than zero end in the same error.
    if (!parse_rotation(a[6], link.rotation) || link.rotation != 0)
        return kss_error::link_init_message(
            ("Only map projections with 0 rotation are supported\n (" + a[1] + ")").c_str());
    double *reals[4] = {&link.tl_x, &link.tl_y, &link.br_x, &link.br_y};
    // Text that is not a number reads as 0 here, and trailing characters are ignored.
    for (int k = 0; k < 4; ++k)
        *reals[k] = std::strtod(a[7 + k].c_str(), nullptr);
    link.width = std::atoi(a[11].c_str());
    link.height = std::atoi(a[12].c_str());
    link.x_dpi = std::strtod(a[13].c_str(), nullptr);
    link.y_dpi = std::strtod(a[14].c_str(), nullptr);
    link.file = a[15];
    const double w = std::fabs(link.br_x - link.tl_x), h = std::fabs(link.tl_y - link.br_y);
    // Canvas units per map unit: 800 over a map width of 400 gives 2. An empty window gives 0
    // instead of a division by zero.
    link.x_scale = w > 0 ? link.width / w : 0;
    link.y_scale = h > 0 ? link.height / h : 0;
    return 0;
}

// The DASH numbers must cover each pen that style() can print, since an undefined name stops the
// PostScript job.
void write_prologue(FILE *out) {
    std::fprintf(out, "%%!\n");
    static const char *const kLines[] = {"/M {moveto} def",
                                         "/L {lineto} def",
                                         "/E {stroke} def",
                                         "/C {curveto} def",
                                         "/S {scale} def",
                                         "/A {arc} def",
                                         "/AN {arcn} def",
                                         "/CLP {closepath} def",
                                         "/R {rotate} def",
                                         "/T {translate} def",
                                         "/GS {gsave} def",
                                         "/GR {grestore} def",
                                         "/SLW {setlinewidth} def",
                                         "/DASH0 {[] 0 setdash} def",
                                         "/DASH1 {[2 3] 0 setdash} def",
                                         "/DASH11 {[3] 0 setdash} def",
                                         "/DASH13 {[4] 0 setdash} def",
                                         "/DASH18 {[6 3 1 3] 0 setdash} def",
                                         "/DASH10 {[2] 0 setdash} def",
                                         "/DASH16 {[6 2 2 2] 0 setdash} def",
                                         "/DASH22 {[6 3 1 3 1 3] 0 setdash} def"};
    for (const char *line : kLines)
        std::fprintf(out, "%s\n", line);
    std::fprintf(out, "/cour {/%s findfont} def\n", "Courier");
    // The closing bare SW runs the definition before it, so drawing starts in black.
    for (const char *line : {"/scf {scalefont} def", "/stf {setfont} def", "/SC {setrgbcolor} def",
                             "/SW {0 0 0 setrgbcolor} def", "SW"})
        std::fprintf(out, "%s\n", line);
}

// Measures from the left and bottom edges, because y grows upward in PostScript. With tl_x at 100
// and a scale of 2, x = 150 gives 100.
PostScriptConverter::Point PostScriptConverter::canvas(double x, double y) const {
    return {whole((x - link_.tl_x) * link_.x_scale), whole((y - link_.br_y) * link_.y_scale)};
}

// Tests map coordinates, not canvas ones. A point inside is enough; failing that, a segment counts
// unless both ends lie beyond the same edge.
bool PostScriptConverter::in_window(const std::vector<double> &p) const {
    const auto side = [this](double x, double y) {
        // One bit per edge the point lies beyond; 0 means inside.
        return (x < link_.tl_x ? 1 : 0) | (x > link_.br_x ? 2 : 0) | (y > link_.tl_y ? 4 : 0) |
               (y < link_.br_y ? 8 : 0);
    };
    for (size_t k = 0; k + 1 < p.size(); k += 2)
        if (side(p[k], p[k + 1]) == 0)
            return true;
    // This may keep a segment that passes a corner outside: left of the window (1) and above it
    // (4) share no bit. Keeping one too many does no harm, as it merely draws off the canvas.
    for (size_t k = 0; k + 3 < p.size(); k += 2)
        if ((side(p[k], p[k + 1]) & side(p[k + 2], p[k + 3])) == 0)
            return true;
    return false;
}

// Pen and weight are written only when they change, the colour every time.
void PostScriptConverter::style(const Display &d) {
    const int pen = pen_of_style(d.style);
    if (pen != pen_)
        std::fprintf(out_, "DASH%d\n", pen_ = pen);
    if (d.weight != weight_)
        std::fprintf(out_, "%d SLW\n", weight_ = d.weight);
    const Rgb c = colour_of(reader_.colour_table(), d.colour);
    // White alone is divided by 256 and comes out as 0.996 in each part.
    const double div = c.r == 255 && c.g == 255 && c.b == 255 ? 256 : 255;
    std::fprintf(out_, "%1.3f %1.3f %1.3f SC\n", c.r / div, c.g / div, c.b / div);
}

// Draws a smooth curve from the first pole to the last as Bezier pieces, passing near the poles
// between. Needs at least one point. From four poles on there are n - 2 pieces, so six poles give
// four.
void PostScriptConverter::open_spline(const std::vector<Point> &p) {
    const size_t n = p.size();
    std::fprintf(out_, "%ld %ld M\n", p[0].x, p[0].y);
    const auto mix = [](Point a, long ka, Point b, long kb, long div) {
        return Point{(ka * a.x + kb * b.x) / div, (ka * a.y + kb * b.y) / div};
    };
    if (n <= 2) {
        std::fprintf(out_, "%ld %ld L\n", p[n - 1].x, p[n - 1].y);
    } else if (n == 3) {
        // A quadratic curve with p[1] as its control point, rewritten as a cubic: from (0,0) with
        // p[1] at (30,60), the first control point is (20,40).
        const Point a = mix(p[0], 1, p[1], 2, 3), b = mix(p[2], 1, p[1], 2, 3);
        std::fprintf(out_, "%ld %ld %ld %ld ", a.x, a.y, b.x, b.y);
        std::fprintf(out_, "%ld %ld C\n", p[2].x, p[2].y);
    } else {
        Point a = mix(p[0], 1, p[1], 2, 3), b = mix(p[2], 1, p[1], 5, 6),
              c = mix(p[1], 1, p[2], 1, 2);
        std::fprintf(out_, "%ld %ld %ld %ld %ld %ld C\n", a.x, a.y, b.x, b.y, c.x, c.y);
        // Each piece bends around p[i] and ends midway to the next pole. The control points on
        // both sides of that midpoint lie on the line between the two poles, so the pieces join
        // without a corner. Four poles skip this loop.
        for (size_t i = 2; i + 3 <= n; ++i) {
            a = mix(p[i - 1], 1, p[i], 5, 6), b = mix(p[i + 1], 1, p[i], 5, 6),
            c = mix(p[i], 1, p[i + 1], 1, 2);
            std::fprintf(out_, "%ld %ld %ld %ld %ld %ld C\n", a.x, a.y, b.x, b.y, c.x, c.y);
        }
        a = mix(p[n - 3], 1, p[n - 2], 5, 6), b = mix(p[n - 1], 1, p[n - 2], 2, 3);
        std::fprintf(out_, "%ld %ld %ld %ld \n", a.x, a.y, b.x, b.y);
        std::fprintf(out_, "%ld %ld C\n", p[n - 1].x, p[n - 1].y);
    }
    std::fprintf(out_, "E\n");
}

// Runs from the midpoint of the first two poles around all n and back to it, wrapping the index.
// Needs two poles, which the caller checks.
void PostScriptConverter::closed_spline(const std::vector<Point> &p) {
    const size_t n = p.size();
    const auto at = [&](size_t k) { return p[k % n]; };
    std::fprintf(out_, "%ld %ld M\n", (p[0].x + p[1].x) / 2, (p[0].y + p[1].y) / 2);
    for (size_t s = 2; s < n + 2; ++s) {
        const Point k = at(s), j = at(s - 1), i = at(s + n - 2);
        std::fprintf(out_, "%ld %ld %ld %ld %ld %ld C\n", (i.x + 5 * j.x) / 6, (i.y + 5 * j.y) / 6,
                     (k.x + 5 * j.x) / 6, (k.y + 5 * j.y) / 6, (j.x + k.x) / 2, (j.y + k.y) / 2);
    }
    std::fprintf(out_, "E\n");
}

void PostScriptConverter::element(const Element &e, const Decoded *d) {
    if (d == nullptr)
        return;
    std::vector<Point> p;
    for (size_t k = 0; k + 1 < d->points.size(); k += 2)
        p.push_back(canvas(d->points[k], d->points[k + 1]));
    switch (d->kind) {
    case Kind::line:
    case Kind::line_string:
    case Kind::shape:
    case Kind::point_string:
        if (p.empty() || !in_window(d->points))
            break;
        style(e.display);
        // Solid point strings become separate dots, each a line of no length with its own stroke;
        // others are joined like a line string. A shape's outline closes only if its points end
        // where they began.
        if (d->kind == Kind::point_string && e.display.solid) {
            for (const Point &q : p)
                std::fprintf(out_, "%ld %ld M\n%ld %ld L\nE\n", q.x, q.y, q.x, q.y);
        } else {
            std::fprintf(out_, "%ld %ld M\n", p[0].x, p[0].y);
            for (size_t k = 1; k < p.size(); ++k)
                std::fprintf(out_, "%ld %ld L\n", p[k].x, p[k].y);
            std::fprintf(out_, "E\n");
        }
        break;
    case Kind::curve:
    case Kind::pole:
        if (p.empty() || !in_window(d->points))
            break;
        if (d->kind == Kind::pole && d->closed) {
            if (p.size() < 2)
                break; // a closed spline needs two poles
            style(e.display);
            closed_spline(p);
        } else {
            style(e.display);
            open_spline(p);
        }
        break;
    case Kind::text: {
        if (d->text.empty()) {
            std::fprintf(stderr, "WARNING: No characters for text string; Element ignored\n");
            break;
        }
        // Text less than one canvas unit high is skipped: 0.4 at a scale of 2 gives 0.8, cut to 0.
        const long size = whole(std::fabs(d->size * link_.y_scale));
        if (size <= 0)
            break;
        // Angles are stored in 360000ths of a degree, so 32400000 is 90. Beyond 360 the fraction
        // is dropped with the full turns: 450.5 gives 90.
        float a = float(d->rotation) / 360000.0f;
        if (a > 360)
            a = float(long(a) % 360);
        style(e.display);
        const Point o = canvas(d->x, d->y);
        std::string s;
        for (char c : d->text) {
            // A bare parenthesis or backslash would change where the PostScript string ends or
            // what it holds.
            if (c == '\\' || c == '(' || c == ')')
                s += '\\';
            s += c;
        }
        // The move comes before the rotation so that the anchor stays put, and GS and GR confine
        // the rotation to this text.
        std::fprintf(out_, "cour %ld scf stf\nGS\n%ld %ld M\n%1.3f R\n(%s) show\nGR\n", size, o.x,
                     o.y, double(a), s.c_str());
        break;
    }
    case Kind::arc:
    case Kind::ellipse: {
        // Set before GS: the matching GR would undo a dash or weight written after it, while the
        // converter would still remember it as current. The text case keeps the same order.
        style(e.display);
        const Point o = canvas(d->x, d->y);
        const auto deg = [](int32_t v) {
            double x = v / 360000.0;
            return x > 360 ? std::fmod(std::floor(x), 360.0) : x;
        };
        const double r_deg = deg(d->rotation);
        double from = 0, to = 360;
        if (d->kind == Kind::arc) {
            double s = deg(d->start);
            const double w = deg(d->sweep);
            // The A operator runs counterclockwise, so a clockwise arc is drawn from its end back
            // to its start. A start of 0 counts as 360 to avoid negative angles: a sweep of 90
            // gives 270 to 360.
            if (d->clockwise) {
                if (s == 0)
                    s = 360;
                from = s - w, to = s;
            } else {
                from = s, to = s + w;
            }
        }
        // An ellipse is a circle of radius a with its y axis scaled by b / a, so 40 and 20 give
        // 0.5. The scale is written after the rotation, so it acts along the ellipse's own axes.
        const double q = d->a != 0 ? d->b / d->a : 1;
        const long r = whole(std::floor(d->a * link_.x_scale));
        std::fprintf(out_, "GS \n%ld %ld T\n", o.x, o.y);
        if (r_deg != 0)
            std::fprintf(out_, "%1.3f R\n", r_deg);
        if (q != 1)
            std::fprintf(out_, "1 %1.3f S\n", q);
        std::fprintf(out_, "%d %d %ld %1.3f %1.3f A\nE\nGR\n", 0, 0, r, from, to);
        break;
    }
    case Kind::complex_chain:
    case Kind::complex_shape:
        break;
    }
    std::fflush(out_);
}

} // namespace kestrum::imp::dgn
