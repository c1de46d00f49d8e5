// The contour link's parameter string, level choice, contour follower, label placing and
// PostScript writer.
#include "contour.h"

#include "dlinks/dlink_common.h"
#include "kestrum/util/numbers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace contour {

namespace {

// Slightly above 180/pi (57.29578), so an exact 45 degree step comes to 45.00004 and truncates to
// 45 instead of risking 44.
constexpr double kDegrees = 57.295827908797776;

// compare() clips to the field's own length, so a field shorter than the key simply differs. The
// match is anchored at the start, so "vectorfile=x" is not taken for "file=".
bool starts(const std::string &field, const char *key) {
    return field.compare(0, std::strlen(key), key) == 0;
}

void colour_from(const char *text, double *rgb) {
    double v[3] = {0, 0, 0};
    if (std::sscanf(text, "%lf,%lf,%lf", &v[0], &v[1], &v[2]) == 3)
        for (int i = 0; i < 3; ++i)
            rgb[i] = v[i] / 256.0;
}

// The tests are negated so that NaN, which fails every comparison, leaves at the first one as
// INT_MIN, a count choose_levels rejects. The bounds also keep the cast within int; converting a
// double outside it is undefined behaviour.
int clamp_count(double v) {
    if (!(v > -2e9))
        return INT_MIN;
    if (!(v < 2e9))
        return INT_MAX;
    return static_cast<int>(v);
}

} // namespace

// Splits the string at '|' and takes each value from after the field's first '='. Unknown fields
// are passed over and a repeated key overwrites the earlier one. p is filled as the scan goes, so
// after a false return it holds the fields read so far.
bool parse_params(const char *spec, const char *overlay, Params *p, std::string *message) {
    std::string s = spec != nullptr ? spec : "";
    size_t pos = 0;
    bool line_given = false;
    while (pos <= s.size()) {
        const size_t bar = s.find('|', pos);
        const std::string f =
            s.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos);
        // One past the end stops the loop; an empty string or a trailing bar still gives one empty
        // field, which matches no key.
        pos = bar == std::string::npos ? s.size() + 1 : bar + 1;
        const char *v = f.c_str() + (f.find('=') == std::string::npos ? 0 : f.find('=') + 1);
        if (starts(f, "file="))
            p->file = v;
        else if (starts(f, "band="))
            p->band = std::atoi(v) < 1 ? 1 : std::atoi(v);
        else if (starts(f, "cfirst=")) {
            p->first = std::strtod(v, nullptr);
            p->first_given = true;
        } else if (starts(f, "clast=")) {
            p->last = std::strtod(v, nullptr);
            p->last_given = true;
        } else if (starts(f, "cstep="))
            p->step = std::strtod(v, nullptr);
        else if (starts(f, "multicolor="))
            p->multicolour = std::atoi(v) != 0;
        else if (starts(f, "labels="))
            p->labels = std::atoi(v) != 0;
        else if (starts(f, "linewidth="))
            p->line_width = std::strtod(v, nullptr);
        else if (starts(f, "secondstyle=")) {
            const int n = std::atoi(v);
            // The parameter counts from 1 and the patterns from 0: 22 becomes 21, while 0 or 23
            // falls back to pattern 0.
            p->second_style = (n < 1 || n > 22 ? 1 : n) - 1;
        } else if (starts(f, "textsize=")) {
            const int n = std::atoi(v);
            p->text_size = n < 2 || n > 128 ? 10 : n;
        } else if (starts(f, "debug=")) {
        } else if (starts(f, "lut="))
            p->lut = v;
        else if (starts(f, "textfont=")) {
            // PostScriptOutput::header writes the font bare after a slash, so text that is not a
            // PostScript name would break the program there.
            if (!dlinks::is_ps_name(v)) {
                *message = std::string("Invalid text font name: ") + v + "\n";
                return false;
            }
            p->text_font = v;
        } else if (starts(f, "vectorfile="))
            p->vector_file = v;
        else if (starts(f, "textcolor=")) {
            colour_from(v, p->text_colour);
            p->text_colour_given = true;
        } else if (starts(f, "linecolor=")) {
            if (overlay == nullptr) {
                colour_from(v, p->line_colour);
                line_given = true;
            }
        } else if (starts(f, "primarynth="))
            p->primary_nth = std::max(1, std::atoi(v));
        else if (starts(f, "labelnth="))
            p->label_nth = std::max(1, std::atoi(v));
        else if (starts(f, "wideprimary="))
            p->wide_primary = std::atoi(v) != 0;
    }
    (void)line_given;
    // Read as hexadecimal with red in the high byte: ff8000 gives 0.996, 0.5 and 0. It replaces
    // the line colour, which is why linecolor is passed over above.
    if (overlay != nullptr) {
        const unsigned long c = std::strtoul(overlay, nullptr, 16);
        p->line_colour[0] = static_cast<double>((c >> 16) & 0xff) / 256.0;
        p->line_colour[1] = static_cast<double>((c >> 8) & 0xff) / 256.0;
        p->line_colour[2] = static_cast<double>(c & 0xff) / 256.0;
    }
    // Has to follow both the loop and the overlay, so that the labels inherit the final line
    // colour wherever linecolor stood in the string.
    if (!p->text_colour_given)
        std::memcpy(p->text_colour, p->line_colour, sizeof p->text_colour);
    return true;
}

// A canvas of 800 by 600 is kept, while 4000 by 1000 becomes 2000 by 500. A single zero side stays
// zero and the other becomes 2000; contour_grid then rejects such a grid.
void grid_size(int cw, int ch, int *width, int *height) {
    int w = cw, h = ch;
    if (w == 0 || h == 0 || w > 2000 || h > 2000) {
        if (h < w) {
            h = static_cast<int>(static_cast<double>(h) / w * 2000);
            w = 2000;
        } else if (h > 0) {
            w = static_cast<int>(static_cast<double>(w) / h * 2000);
            h = 2000;
        } else {
            w = h = 0;
        }
    }
    *width = w;
    *height = h;
}

// Rounds to the nearest multiple of the value's power of ten: 37 has scale 10, 3.7 + 0.5 truncates
// to 4, giving 40; 0.037 has scale 0.01 and gives 0.04. Values within 1e-8 of zero and non-finite
// ones come back unchanged, as their logarithm is of no use.
double nice(double v) {
    if (std::fabs(v) < 1e-8 || !std::isfinite(v))
        return v;
    const double p = std::log10(std::fabs(v));
    const double e = p > 1e-8 ? std::trunc(p) : std::trunc(p) - 1;
    const double scale = std::pow(10.0, e);
    if (v > -1e-8)
        return std::trunc(v / scale + 0.50000001) * scale;
    return std::trunc(v / scale - 0.5 + 1e-8) * scale;
}

// Takes the given step, or about a tenth of the range, then counts the levels from first up to
// last. The fields of out are set before the final count check, so they are filled even when that
// check fails; the earlier errors leave out untouched.
bool choose_levels(double zmin, double zmax, const Params &p, Levels *out, std::string *messages) {
    const double range = zmax - zmin;
    if (zmax < zmin) {
        *messages = "   ***Error: zmax < zmin!\n";
        return false;
    }
    if (std::fabs(range) < 1e-10) {
        *messages = "   ***Error: zmax = zmin - Cannot take contours of a horizontal plane.\n";
        return false;
    }
    // NaN limits get past both comparisons above and are caught here, as are infinite ones.
    if (!std::isfinite(range)) {
        *messages = "   ***Error - too few steps (0)!\nToo few steps\n";
        return false;
    }
    const bool step_given = p.step >= 1e-10;
    double step = step_given ? p.step : nice(range / 10);
    double first = p.first_given ? p.first : 0;
    int count = 0;
    bool done = false;
    if (step > 1e-10) {
        // Without a given first level, the start is a multiple of the step beyond zmin: zmin 12
        // and step 5 give 15. The 1e-10 keeps a quotient just under a whole number from truncating
        // one too low.
        if (!p.first_given)
            first = (std::trunc(zmin / step + 1e-10) + 1) * step;
        // A given last level counts only if it lies within the data range and not below first;
        // otherwise zmax ends the series.
        const double last =
            p.last_given && zmin <= p.last && p.last <= zmax && p.last >= first ? p.last : zmax;
        // Adding one step makes both ends count: 15 to 40 by 5 is 30 / 5 = 6 levels.
        count = clamp_count(std::trunc((last - first + step) / step));
        if (count >= 1 && count <= kMaxLevels)
            done = true;
        else if (count > kMaxLevels && step_given) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "***Error - Number of contour levels (%d), exceeds maximum number of "
                          "contour levels (%d).\n",
                          count, kMaxLevels);
            *messages = std::string(text) + "Adjust Contour Interval or First Contour value.\n";
            return false;
        } else {
            // Reached when the step gives no level, or too many without having been given. For a
            // range of 0 to 10 and a given step of 50 the count is 0, so the step becomes nice(1)
            // = 1 with 10 levels.
            step = nice(range / 10);
            count = step > 0 ? clamp_count(std::trunc(range / step)) : 0;
        }
    }
    (void)done;
    // The step may just have been replaced, so a derived first level is worked out again from it;
    // in the example above it moves from 50 to 1.
    if (step <= 1e-10)
        count = 0;
    else if (!p.first_given)
        first = (std::trunc(zmin / step + 1e-10) + 1) * step;
    out->contour_nothing = step_given && step != p.step;
    out->first = first;
    out->step = step;
    out->count = count;
    if (count < 1 || count > kMaxLevels || step < 1e-10) {
        char text[100];
        std::snprintf(text, sizeof text, "   ***Error - too few steps (%d)!\n", count);
        *messages = std::string(text) + "Too few steps\n";
        return false;
    }
    return true;
}

std::string level_text(double value) {
    char buffer[KSM_FLOAT_TEXT_SIZE];
    format_float2(buffer, value, 4);
    return buffer;
}

// ---- Drawing state ----

bool Drawer::begin_level(int i, double value, int level_count, const std::vector<uint16_t> &lut) {
    // The previous level's line must be stroked first, because the output's pen, width and colour
    // are about to change.
    if (!end_line())
        return false;
    value_ = value;
    // Index 0 counts as primary: with primary_nth 5, levels 0, 5 and 10 get the wide line and
    // pattern 0, the others the second style.
    const double width = p_.primary_nth >= 2 && p_.wide_primary && i % p_.primary_nth == 0
                             ? 2 * p_.line_width
                             : p_.line_width;
    labelled_ = i % p_.label_nth == 0;
    const int pen = p_.primary_nth < 2 || i % p_.primary_nth == 0 ? 0 : p_.second_style;
    // Half the estimated label width in inches, taking each character as wide as the text is high:
    // seven characters at size 10 give 10 / 72 * 7 * 0.5, about 0.49.
    half_width_ =
        p_.labels ? p_.text_size / 72.0 * static_cast<double>(level_text(value).size()) * 0.5 : 0;
    const uint16_t *colour = nullptr;
    if (p_.multicolour && !lut.empty() && level_count > 0) {
        const size_t entries = lut.size() / 3;
        // lut holds three values an entry. The levels are spread over the whole table: with 256
        // entries and 10 levels, level 3 takes entry 76. The min keeps an index at or beyond
        // level_count on the last entry.
        const size_t e = std::min(entries - 1, entries * static_cast<size_t>(i) /
                                                   static_cast<size_t>(level_count));
        colour = &lut[e * 3];
    }
    return out_->begin_level(i, value, pen, width, colour);
}

bool Drawer::move(double x, double y) {
    if (!end_line() || !out_->start_line(x, y))
        return false;
    open_ = true;
    pending_ = false;
    lx_ = x;
    ly_ = y;
    // 1000 lies outside what atan2 can give in degrees and means that no direction is known yet.
    // The countdown asks for an inch of line before the first label.
    last_dir_ = 1000;
    countdown_ = 1.0;
    length_ = 0;
    turn_ = 0;
    ax_ = x;
    ay_ = y;
    return true;
}

// Uses the extent of the new label alone as the minimum distance, and compares both of its ends
// with both ends of each label already placed.
bool Drawer::collides(double ax, double ay, double x, double y) const {
    const double sx = std::fabs(ax - x), sy = std::fabs(ay - y);
    auto near = [sx, sy](double x1, double y1, double x2, double y2) {
        return std::fabs(x1 - x2) < sx && std::fabs(y1 - y2) < sy;
    };
    for (const Label &l : labels_)
        if (near(ax, ay, l.x0, l.y0) || near(x, y, l.x1, l.y1) || near(ax, ay, l.x1, l.y1) ||
            near(x, y, l.x0, l.y0))
            return true;
    return false;
}

// Holds the newest point back and hands on the previous one only when the direction, in whole
// degrees, changes. A straight run thus reaches the output as its two ends; end_line must be
// called to send the last point.
bool Drawer::draw(double x, double y) {
    if (!open_)
        return move(x, y);
    const double x0 = lx_, y0 = ly_;
    if (x == x0 && y == y0)
        return true;
    const int dir = static_cast<int>(std::trunc(std::atan2(y - y0, x - x0) * kDegrees));
    if (last_dir_ != 1000 && std::abs(dir - last_dir_) > 0) {
        if (!out_->add_point(x0, y0))
            return false;
        if (p_.labels) {
            // A label needs a fairly straight stretch. Turns add up with their sign, so 20, 20 and
            // 10 degrees make 50 and restart the stretch at the current point, while a wiggle
            // cancels out.
            turn_ += dir - last_dir_;
            if (std::fabs(turn_) > 45) {
                turn_ = 0;
                length_ = 0;
                ax_ = x;
                ay_ = y;
            }
        }
    }
    last_dir_ = dir;
    if (p_.labels && labelled_) {
        if (countdown_ <= 0 && length_ >= half_width_) {
            // Rows grow downwards, so y is taken the other way round from x to get a
            // counterclockwise page angle: a stretch to the right gives 360, to the left 180 and
            // down the page 270.
            const int angle =
                static_cast<int>(std::trunc(std::atan2(y - ay_, ax_ - x) * kDegrees + 180));
            if (!collides(ax_, ay_, x, y)) {
                try {
                    if (labels_.size() == labels_.capacity())
                        labels_.reserve(labels_.size() + 100);
                    labels_.push_back({ax_, ay_, x, y, value_, angle});
                } catch (const std::bad_alloc &) {
                    // Running out of memory costs the labels gathered so far, but the contour
                    // lines go on.
                    labels_.clear();
                }
                // The countdown must run off four inches before this line gets another label.
                // After a collision it is only half a label width, so a new place is tried soon.
                countdown_ = 4.0;
                turn_ = 0;
                length_ = 0;
            } else {
                countdown_ = half_width_;
            }
            ax_ = x;
            ay_ = y;
        }
        if (x - x0 != 0 && y - y0 != 0) {
            // Distance is the larger of the two axis changes, in inches: a step of 0.3 by 0.8
            // columns at 0.01 inch a column adds 0.008.
            const double step = std::max(std::fabs(x - x0), std::fabs(y - y0)) * inches_per_column_;
            countdown_ -= step;
            length_ += step;
        }
    }
    lx_ = x;
    ly_ = y;
    pending_ = true;
    return true;
}

// Does nothing without an open line, so move, begin_level and contour_grid may each call it
// freely. open_ is cleared before writing, so a failed line is not ended twice.
bool Drawer::end_line() {
    if (!open_)
        return true;
    open_ = false;
    if (pending_ && !out_->add_point(lx_, ly_))
        return false;
    pending_ = false;
    return out_->end_line();
}

bool Drawer::write_labels() {
    for (const Label &l : labels_) {
        int angle = l.angle;
        double x = l.x0, y = l.y0;
        // Text between 90 and 270 degrees would read upside down or downwards, so it starts from
        // the stretch's other end, turned by 180: 180 becomes 0 and 270 becomes 90.
        if (angle > 89 && angle < 271) {
            angle -= 180;
            x = l.x1;
            y = l.y1;
        }
        if (!out_->label(x, y, angle, l.value))
            return false;
    }
    return true;
}

// ---- Contour following ----

namespace {

// Follows one level's line by keeping a low cell (below the level) and turning around it through
// its eight neighbours. scan marks the low cells of the current row that a line has already used,
// and store keeps those of later rows until the scan gets there.
struct Follower {
    const Grid &g;
    double level;
    Drawer *drawer;
    std::vector<char> scan;
    std::vector<std::vector<int32_t>> store; // the columns of pending starts, by row
    size_t stored = 0;
    int row = 0;
    size_t limit = 0;
    bool failed = false;
    std::string message;

    bool inside(int c, int r) const { return c >= 0 && r >= 0 && c < g.width && r < g.height; }
    bool usable(int c, int r) const { return inside(c, r) && g.value(c, r) != kNull; }

    // The crossing on the edge from (ix, iy) in direction (dx, dy), or -1.
    double crossing(int ix, int iy, int dx, int dy) const {
        // On a diagonal these are the four corners of a grid square; on a straight edge they
        // collapse to its two ends. One null corner is enough to give no crossing.
        if (!usable(ix, iy) || !usable(ix + dx, iy) || !usable(ix, iy + dy) ||
            !usable(ix + dx, iy + dy))
            return -1;
        const double f0 = g.value(ix, iy), fe = g.value(ix + dx, iy + dy);
        double d = 0.5;
        if (dx == 0 || dy == 0) {
            // Linear between the ends: 2 and 10 at level 5 give 3 / 8 = 0.375. Equal ends keep the
            // middle, 0.5.
            if (fe - f0 != 0)
                d = (level - f0) / (fe - f0);
        } else {
            const double a = g.value(ix + dx, iy), b = g.value(ix, iy + dy);
            // A diagonal is taken as two straight pieces meeting at the mean of the corners. With
            // ends 2 and 8 and the others 4 and 6 the mean is 5: level 4 falls in the first half
            // at 0.333, level 6 in the second at 0.667.
            const double m = (f0 + a + b + fe) / 4;
            if ((f0 - level) * (fe - level) > 0) {
                const double den = f0 + fe - (a + b);
                if (den != 0)
                    d = 1 - (fe - level) / den;
            } else if (level <= m) {
                if (m - f0 != 0)
                    d = 0.5 * (level - f0) / (m - f0);
            } else if (m - fe != 0) {
                d = 1 - 0.5 * (level - fe) / (m - fe);
            }
        }
        return d > 1 ? 1 : d;
    }

    // Turns the direction by 45 degrees, with sense choosing the side: for sense 1, (1,0) goes to
    // (1,1) and then to (0,1). The division brings a component of 2 back to 1.
    static void rotate(int *dx, int *dy, int sense) {
        const int nx = *dx - sense * *dy, ny = *dx * sense + *dy;
        *dx = nx / std::max(1, std::abs(nx));
        *dy = ny / std::max(1, std::abs(ny));
    }

    // Rows above the current one have been scanned already and need no mark. A column may be
    // stored twice; that sets the same flag again but does count towards the limit.
    void record(int c, int r) {
        if (r == row)
            scan[static_cast<size_t>(c)] = 1;
        else if (r > row) {
            if (stored >= limit) {
                failed = true;
                message = "plfcont: heap exhausted";
                return;
            }
            store[static_cast<size_t>(r)].push_back(c);
            ++stored;
        }
    }

    // One side; true when the contour closed.
    bool side(int sx, int sy, int ex, int ey, int sense) {
        // (ix, iy) is the low cell, (iw, iz) the neighbour looked at and (dx, dy) the direction
        // between them. The point (lx, ly) is drawn one step late, because the next step may put
        // another point before it or swap the two.
        int ix = sx, iy = sy, iw = ex, iz = ey, dx = ex - sx, dy = ey - sy;
        bool first = true, lost = false;
        double lx = 0, ly = 0;
        // Eight directions for every cell bound the walk, should it never come back to its
        // starting edge.
        const size_t max_steps = 8 * static_cast<size_t>(g.width) * g.height + 8;
        for (size_t steps = 0; steps < max_steps && !failed; ++steps) {
            const double d = crossing(ix, iy, dx, dy);
            // Written this way so that NaN ends the line just as a negative result does.
            if (!(d >= 0))
                break;
            double nx = ix + d * dx, ny = iy + d * dy;
            if (lost) {
                if (dx == 0 || dy == 0) {
                    // After a step into a new low cell the line has also crossed the square's
                    // other diagonal, which ends at the same high cell. That crossing goes in
                    // between the previous point and the new one.
                    int cx = dx, cy = dy;
                    rotate(&cx, &cy, sense);
                    const int bx = iw - cx, by = iz - cy;
                    const double dm = crossing(bx, by, cx, cy);
                    if (dm >= 0) {
                        if (!drawer->draw(lx, ly))
                            return fail_output();
                        lx = bx + dm * cx;
                        ly = by + dm * cy;
                    }
                } else if (d > 0.5) {
                    std::swap(nx, lx);
                    std::swap(ny, ly);
                }
            }
            if (first ? !drawer->move(nx, ny) : !drawer->draw(lx, ly))
                return fail_output();
            lx = nx;
            ly = ny;
            // Back on the starting edge, with the same low and high cell: the contour is closed,
            // and the last point joins it up.
            if (!first && ix == sx && iy == sy && iw == ex && iz == ey) {
                if (!drawer->draw(nx, ny))
                    return fail_output();
                return true;
            }
            first = false;
            rotate(&dx, &dy, sense);
            iw = ix + dx;
            iz = iy + dy;
            if (!inside(iw, iz))
                break;
            double probe = g.value(iw, iz);
            // At a saddle the centre decides. With level 5, low corners 4 and 4 and high corners 9
            // and 9, the mean is 6.5, so the opposite low corner counts as high and the line does
            // not cut across to it.
            if (dx != 0 && dy != 0 && usable(iw, iy) && usable(ix, iz) && usable(ix, iy) &&
                probe != kNull)
                probe = std::max(probe,
                                 (g.value(ix, iy) + probe + g.value(ix, iz) + g.value(iw, iy)) / 4);
            // A null neighbour holds the largest double and so never counts as low; the next
            // crossing then fails and ends the line there.
            if (probe < level) {
                lost = true;
                // Moves the low cell into the neighbour, looks back to where it came from and
                // turns on from there, so the high side stays on the same hand.
                ix = iw;
                iy = iz;
                dx = -dx;
                dy = -dy;
                rotate(&dx, &dy, sense);
                iw = ix + dx;
                iz = iy + dy;
                record(ix, iy);
            } else {
                lost = false;
            }
        }
        if (!first && !failed && !drawer->draw(lx, ly))
            return fail_output();
        return false;
    }

    // Returns true although nothing closed, so that contour_grid does not start on the second
    // side; it must look at failed afterwards.
    bool fail_output() {
        failed = true;
        if (message.empty())
            message = "Unable to write the contour lines";
        return true;
    }
};

} // namespace

bool contour_grid(const Grid &g, const Levels &levels, double zmin, double zmax, Drawer *drawer,
                  int level_count, const std::vector<uint16_t> &lut, std::string *message) {
    if (g.width < 2) {
        *message = "plfcont: indices must satisfy  0 <= kx <= lx <= nx";
        return false;
    }
    if (g.height < 2) {
        *message = "plfcont: indices must satisfy  0 <= ky <= ly <= ny";
        return false;
    }
    Follower f{g, 0, drawer, {}, {}, 0, 0, 0, false, {}};
    try {
        f.scan.assign(static_cast<size_t>(g.width), 0);
        f.store.resize(static_cast<size_t>(g.height));
    } catch (const std::bad_alloc &) {
        *message = "plfcont: out of memory in heap allocation";
        return false;
    }
    f.limit = static_cast<size_t>(g.width) * static_cast<size_t>(g.height);
    double value = levels.first;
    for (int i = 0; i < levels.count; ++i, value += levels.step) {
        // Skipped levels still use up their index, so pens, labels and colours of the others do
        // not shift.
        if (value < zmin || value > zmax)
            continue;
        f.level = value;
        if (!drawer->begin_level(i, value, level_count, lut)) {
            *message = "Unable to write the contour lines";
            return false;
        }
        // Marks belong to one level; left over, they would suppress starts of the next one.
        std::fill(f.scan.begin(), f.scan.end(), 0);
        for (auto &row : f.store)
            row.clear();
        f.stored = 0;
        for (int r = 0; r < g.height; ++r) {
            f.row = r;
            const double *line = g.values + static_cast<size_t>(r) * g.width;
            bool was_high = line[0] >= value;
            for (int c = 1; c < g.width; ++c) {
                // A start needs one cell below the level and one at or above it.
                const bool high = line[c] >= value;
                if (high == was_high)
                    continue;
                was_high = high;
                const double a = line[c - 1], b = line[c];
                if (a == kNull || b == kNull)
                    continue;
                int lo, hi;
                if (a < value && value <= b) {
                    lo = c - 1;
                    hi = c;
                } else if (b < value && value <= a) {
                    lo = c;
                    hi = c - 1;
                } else {
                    continue;
                }
                if (f.scan[static_cast<size_t>(lo)])
                    continue;
                // The start's low cell is on the line from here on, as every low cell the
                // follower steps into: an isolated low cell, whose line never steps into it
                // again, is not started a second time from its other side.
                f.record(lo, r);
                // An open line stops at the grid's edge or a null, so the rest is followed from
                // the same start in the other direction. A closed one needs no second pass.
                if (!f.side(lo, r, hi, r, 1) && !f.failed)
                    f.side(lo, r, hi, r, -1);
                if (f.failed) {
                    *message = f.message;
                    return false;
                }
                if (!drawer->end_line()) {
                    *message = "Unable to write the contour lines";
                    return false;
                }
            }
            if (r + 1 < g.height) {
                // The next row begins with the marks that lines from earlier rows left for it, and
                // their share of the limit is given back.
                std::fill(f.scan.begin(), f.scan.end(), 0);
                std::vector<int32_t> &next = f.store[static_cast<size_t>(r + 1)];
                for (int32_t c : next)
                    f.scan[static_cast<size_t>(c)] = 1;
                f.stored -= next.size();
                next.clear();
            }
        }
    }
    if (!drawer->end_line()) {
        *message = "Unable to write the contour lines";
        return false;
    }
    return true;
}

// ---- PostScript ----

const char *const kPrologue =
    "%!PostScript\n"
    "% Kestrum contour file\n"
    "gsave\n"
    "/F72 {from72pt} def\n"
    "/MT {moveto} def\n"
    "/RM {rmoveto} def\n"
    "/LT {lineto} def\n"
    "/RL {rlineto} def\n"
    "/CT {curveto} def\n"
    "/RC {rcurveto} def\n"
    "/ST {stroke} def\n"
    "/SL {setlinewidth} def\n"
    "/RGB {setrgbcolor} def\n"
    "/GS {gsave} def\n"
    "/GR {grestore} def\n"
    "/TR {translate} def\n"
    "/centertext { dup stringwidth pop -2 div -5 rmoveto } def\n"
    "/penpat0 [] def\n/penpat1 [1] def\n/penpat2 [2] def\n/penpat3 [3] def\n"
    "/penpat4 [4] def\n/penpat5 [5] def\n/penpat6 [6] def\n/penpat7 [7] def\n"
    "/penpat8 [8] def\n/penpat9 [2 1] def\n/penpat10 [3 1] def\n/penpat11 [4 1] def\n"
    "/penpat12 [4 2] def\n/penpat13 [6 3] def\n/penpat14 [8 4] def\n"
    "/penpat15 [4 1 1 1] def\n/penpat16 [4 2 2 2] def\n/penpat17 [4 3 3 3] def\n"
    "/penpat18 [4 1 2 1] def\n/penpat19 [4 2 1 2] def\n/penpat20 [4 1 1 1 1 1] def\n"
    "/penpat21 [4 2 1 2 1 2] def\n/penpat22 [6 2 1 2 1 2] def\n/penpat23 [8 2 1 2 1 2] def\n"
    "/penpatall [penpat0 penpat1 penpat2 penpat3 penpat4 penpat5 penpat6 penpat7 penpat8\n"
    "  penpat9 penpat10 penpat11 penpat12 penpat13 penpat14 penpat15 penpat16 penpat17\n"
    "  penpat18 penpat19 penpat20 penpat21 penpat22 penpat23] def\n"
    "/SPP { /SPPscale exch def /SPPindex exch def\n"
    "  SPPscale 0.01 lt { /SPPscale 0.01 def } if\n"
    "  [ penpatall SPPindex get { SPPscale mul } forall ] 0 setdash } def\n"
    "1 setlinejoin\n";

// Must be written first: the later output uses the short operators the prologue defines. The line
// colour set here holds for all levels that bring no colour of their own.
bool PostScriptOutput::header() {
    std::fputs(kPrologue, out_);
    std::fprintf(out_, "%% Default font\n/%s findfont\n%d F72 scalefont setfont\n",
                 p_.text_font.c_str(), p_.text_size);
    std::fprintf(out_, "%.4f %.4f %.4f RGB\n", p_.line_colour[0], p_.line_colour[1],
                 p_.line_colour[2]);
    return !std::ferror(out_);
}

// Spreads columns 0 to w_ - 1 over the canvas width and turns the rows over, since PostScript's y
// grows upwards: row 0 lands at ch_, the last row at 0. Both grid sides must be at least 2, or the
// division is by zero.
void PostScriptOutput::device(double x, double y, int *X, int *Y) const {
    *X = static_cast<int>(x * cw_ / (w_ - 1));
    *Y = static_cast<int>(ch_ - y * ch_ / (h_ - 1));
}

bool PostScriptOutput::begin_level(int index, double value, int pen, double width,
                                   const uint16_t *colour) {
    std::fprintf(out_, "%% Contour: number %d, line style %d, level %lf\n", index, pen, value);
    // SPP takes its scale from the top of the stack and the pattern index from below it, hence
    // this order.
    std::fprintf(out_, "%d 0.75 F72 SPP\n", pen);
    std::fprintf(out_, "%f F72 SL\n", width);
    if (colour != nullptr)
        std::fprintf(out_, "%lf %lf %lf RGB\n", colour[0] / 65536.0, colour[1] / 65536.0,
                     colour[2] / 65536.0);
    return !std::ferror(out_);
}

bool PostScriptOutput::start_line(double x, double y) {
    // Keeps the point as written, in whole units, because add_point measures its relative moves
    // from it.
    device(x, y, &px_, &py_);
    has_pending_ = false;
    std::fprintf(out_, "%d %d MT\n", px_, py_);
    return !std::ferror(out_);
}

void PostScriptOutput::flush_pending() {
    if (has_pending_)
        std::fprintf(out_, "%d %d RL\n", rx_, ry_);
    has_pending_ = false;
}

bool PostScriptOutput::add_point(double x, double y) {
    int X, Y;
    device(x, y, &X, &Y);
    const int dx = X - px_, dy = Y - py_;
    // Grid points closer than a device unit fall together and are dropped; px_ and py_ stay put,
    // so small steps add up until they show.
    if (dx == 0 && dy == 0)
        return true;
    px_ = X;
    py_ = Y;
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    if (!has_pending_) {
        rx_ = dx;
        ry_ = dy;
        // Moves are joined when they go the same way along one axis, repeat the pending move, or
        // follow one of at most a unit: (3,0) and (4,0) make (7,0), (1,1) and (5,2) make (6,3).
        // The sum is kept, so the end point stays exact.
        has_pending_ = true;
    } else if ((dy == 0 && ry_ == 0 && sign(dx) == sign(rx_)) ||
               (dx == 0 && rx_ == 0 && sign(dy) == sign(ry_)) || (dx == rx_ && dy == ry_) ||
               (std::abs(rx_) <= 1 && std::abs(ry_) <= 1)) {
        rx_ += dx;
        ry_ += dy;
    } else {
        flush_pending();
        rx_ = dx;
        ry_ = dy;
        has_pending_ = true;
    }
    return !std::ferror(out_);
}

bool PostScriptOutput::end_line() {
    // The pending move has to come before the stroke, or the line would lose its last piece.
    flush_pending();
    std::fputs("ST\n", out_);
    return !std::ferror(out_);
}

bool PostScriptOutput::text_colour() {
    std::fprintf(out_, "%.4f %.4f %.4f RGB\n", p_.text_colour[0], p_.text_colour[1],
                 p_.text_colour[2]);
    return !std::ferror(out_);
}

bool PostScriptOutput::label(double x, double y, int angle, double value) {
    int X, Y;
    device(x, y, &X, &Y);
    // The gsave and grestore pair keeps the shift and rotation to this one label. Starting a third
    // of the text size lower, 3 points for size 10, sets the text roughly centred on the line.
    std::fprintf(out_, "GS\n%d %d TR\n%d rotate\n0 -%d F72 MT\n(%s) show\nGR\n", X, Y, angle,
                 p_.text_size / 3, dlinks::ps_escape(level_text(value)).c_str());
    return !std::ferror(out_);
}

bool PostScriptOutput::trailer() {
    // The grestore matches the gsave in the prologue.
    std::fputs("showpage\ngrestore\n", out_);
    return std::fflush(out_) == 0 && !std::ferror(out_);
}

} // namespace contour
