// The writer's drawing operations beyond frames and labels: attributes, fills, circles, ellipses,
// wedges, arcs, rectangles, polygons (through the splitter when they outgrow the polygon buffer),
// curves, centred symbols, text, numbers, axes, lines with markers, pen grids and value lists.

#include "writer_state.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace kestrum::hpgl2::HPGL2_VARIANT {

namespace {

constexpr double kPi = 3.14159265358979323846;

double reduce(double degrees) {
    return degrees - 360 * std::floor(degrees / 360);
}

long plotter(double v) {
    return to_units(v * static_cast<double>(g.factor) * static_cast<double>(g.scale));
}

void put_pair(long a, long b) {
    hpb_put_int(a);
    put(',');
    hpb_put_int(b);
}

bool pen_switch() {
    return g.polygon_pen >= 0 && g.polygon_pen != g.current_pen;
}

void polygon_end() {
    pe_close();
    put_text("PM2");
    const bool sw = pen_switch();
    if (sw) {
        put_text("PUSP");
        hpb_put_int(g.polygon_pen);
        put_text("FPSP");
        hpb_put_int(g.current_pen);
        if (g.polygon_mode == 3)
            put_text("EP");
    } else {
        put_text(g.polygon_mode == 3 ? "PUFPEP" : "PUFP");
    }
}

// The built-in palette: white, black, the primaries, a grey ramp, then colour shades.
struct Palette {
    uint8_t rgb[407][3];
    Palette() {
        static const uint8_t first[9][3] = {{255, 255, 255}, {0, 0, 0},     {255, 0, 0},
                                            {0, 255, 0},     {255, 255, 0}, {0, 0, 255},
                                            {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};
        static const uint8_t greys[19] = {234, 216, 201, 187, 174, 162, 150, 140, 130, 121,
                                          113, 105, 98,  90,  80,  69,  53,  31,  0};
        memcpy(rgb, first, sizeof first);
        for (int i = 0; i < 19; ++i)
            rgb[9 + i][0] = rgb[9 + i][1] = rgb[9 + i][2] = greys[i];
        static const uint8_t pinks[3][3] = {{255, 212, 229}, {255, 182, 198}, {255, 161, 180}};
        memcpy(rgb[28], pinks, sizeof pinks);
        // Then 126 hues in three shades each, light to dark.
        for (int k = 3; k < 379; ++k) {
            const double hue = (k / 3) * (360.0 / 126), value = 1.0 - 0.18 * (k % 3);
            const double sat = 0.25 + 0.25 * (k % 3), c = value * sat;
            const double h = hue / 60, xx = c * (1 - std::fabs(std::fmod(h, 2) - 1));
            double r = 0, gr = 0, b = 0;
            switch (static_cast<int>(h) % 6) {
            case 0:
                r = c, gr = xx;
                break;
            case 1:
                r = xx, gr = c;
                break;
            case 2:
                gr = c, b = xx;
                break;
            case 3:
                gr = xx, b = c;
                break;
            case 4:
                r = xx, b = c;
                break;
            default:
                r = c, b = xx;
            }
            const double mm = value - c;
            rgb[28 + k][0] = static_cast<uint8_t>(std::lround(255 * (r + mm)));
            rgb[28 + k][1] = static_cast<uint8_t>(std::lround(255 * (gr + mm)));
            rgb[28 + k][2] = static_cast<uint8_t>(std::lround(255 * (b + mm)));
        }
    }
};

void pen_colour_prefix(int pen) {
    pe_close();
    put_text(pen == g.current_pen ? "PUPC" : "PC");
}

// Direction and size of text or markers, as the label does it.
void text_setup(double height, double angle, bool marker) {
    if (std::fabs(angle) > 360) {
        g.direction_written = g.direction_requested + 1; // re-send
    } else {
        g.direction_requested = reduce(angle) * kPi / 180;
    }
    if (std::fabs(g.direction_requested - g.direction_written) > 0.00001) {
        put_text("DI");
        hpb_put_real(static_cast<float>(std::cos(g.direction_requested)));
        put(',');
        hpb_put_real(static_cast<float>(std::sin(g.direction_requested)));
        g.direction_written = g.direction_requested;
    }
    const char *command = g.scaled_mode ? "SR" : "SI";
    float w, h;
    if (height <= 0.00001) {
        w = g.size_requested[0];
        h = g.size_requested[1];
        if (w <= 0.00001 || h <= 0.00001) {
            put_text(command);
            g.size_written[0] = g.size_written[1] = 0;
            return;
        }
    } else {
        const double width = marker ? height : height / 1.44;
        if (g.scaled_mode) {
            w = static_cast<float>(width * 100 / g.window_width * g.factor);
            h = static_cast<float>(height * 100 / g.window_height * g.factor);
        } else {
            w = static_cast<float>(width * g.units * g.factor / 400);
            h = static_cast<float>(height * g.units * g.factor / 400);
        }
    }
    if (std::fabs(w - g.size_written[0]) > 0.00001 || std::fabs(h - g.size_written[1]) > 0.00001) {
        put_text(command);
        hpb_put_real(w);
        put(',');
        hpb_put_real(h);
        g.size_written[0] = w;
        g.size_written[1] = h;
    }
}

// The centred markers and line markers, defined once a plot.
void define_marker_font() {
    if (g.marker_font)
        return;
    static const char *const characters[] = {
        "65,16,16,16,32,0,32,0,0,32,0,32,32,16,32",
        "66,16,16,16,31,11,31,1,21,1,11,11,1,21,1,31,11,31,21,21,31,16,31",
        "67,16,16,16,32,0,4,32,4,16,32",
        "68,16,16,16,32,16,0,16,16,0,16,32,16",
        "69,16,16,0,32,32,0,16,16,32,32,0,0",
        "70,16,16,16,32,0,16,16,0,32,16,16,32",
        "71,16,16,16,0,16,32,0,16,32,16,16,32",
        "72,16,16,0,0,32,32,0,32,32,0",
        "73,16,16,8,16,24,16,-128,0,32,32,32,0,0,32,0",
        "74,16,16,0,32,16,16,16,0,16,16,32,32",
        "75,16,16,32,32,24,24,8,24,0,32,8,24,8,8,0,0,8,8,24,8,32,0,24,8,24,24",
        "76,16,16,16,32,16,0,16,16,0,16,32,16,16,16,0,0,32,32,16,16,0,32,32,0",
        "77,16,16,0,32,32,0,0,0,32,32,0,32",
        "78,16,16,16,32,16,0",
        "79,16,16,16,32,2,8,30,8,16,32,-128,2,24,16,0,30,24,2,24",
        "48,0,0,0,16,-16,16,-16,-16,16,-16,16,16,0,16",
        "49,0,0,0,15,-5,15,-15,5,-15,-5,-5,-15,5,-15,15,-5,15,5,5,15,0,15",
        "50,0,0,0,16,-16,-12,16,-12,0,16",
        "51,0,0,0,16,0,-16,0,0,-16,0,16,0",
        "52,0,0,-16,16,16,-16,0,0,16,16,-16,-16",
        "53,0,0,0,16,-16,0,0,-16,16,0,0,16",
        "54,0,0,0,-16,0,16,-16,0,16,0,0,16",
        "55,0,0,-16,-16,16,16,-16,16,16,-16",
        "56,0,0,-8,0,8,0,-128,-16,16,16,16,-16,-16,16,-16",
        "57,0,0,-16,16,0,0,0,-16,0,0,16,16",
        "86,0,0,16,16,8,8,-8,8,-16,16,-8,8,-8,-8,-16,-16,-8,-8,8,-8,16,-16,8,-8,8,8",
        "87,0,0,0,16,0,-16,0,0,-16,0,16,0,0,0,-16,-16,16,16,0,0,-16,16,16,-16",
        "88,0,0,-16,16,16,-16,-16,-16,16,16,-16,16",
        "89,0,0,0,16,0,-16",
        "90,0,0,0,16,-14,-8,14,-8,0,16,-128,-14,8,0,-16,14,8,-14,8",
    };
    pe_close();
    for (const char *c : characters) {
        put_text("DL");
        put_text(c);
    }
    g.marker_font = true;
}

void text_end_add(int characters, double height) {
    const double length = characters * height / 1.44 * 1.5;
    g.text_end_x += length * std::cos(g.direction_written);
    g.text_end_y += length * std::sin(g.direction_written);
    g.text_end_set = true;
}

// The move before text: none when continuing (999), else to the point.
bool text_position(double x, double y, bool down) {
    if (x == 999.0 || y == 999.0)
        return false;
    hpb_move(x, y, down, 0);
    pe_close();
    g.text_end_x = g.text_end_y = 0;
    return true;
}

} // namespace

void hpb_anchor(double x, double y) {
    pe_close();
    put_text("AC");
    put_pair(plotter(x) + to_units(g.origin_x), plotter(y) + to_units(g.origin_y));
}

void hpb_fill_type(int type, int pen, double a, double b) {
    pe_close();
    if (pen >= -1 && pen <= 255)
        g.polygon_pen = pen;
    switch (type) {
    case 2:
        put_text("FT2");
        break;
    case 3:
    case 4:
        put_text(type == 3 ? "FT3," : "FT4,");
        hpb_put_int(plotter(a < 0 ? 0 : a));
        put(',');
        hpb_put_real(b < 0 || b > 360 ? 0 : b);
        break;
    case 10:
        put_text("FT10,");
        hpb_put_real(a < 0 || a > 100 ? 50 : a);
        break;
    case 11:
        put_text("FT11,");
        hpb_put_int(static_cast<long>(a));
        put_text(b != 0 ? ",1" : ",0");
        break;
    default:
        put_text("FT1");
    }
}

void hpb_set_polygon_limit(int limit) {
    g.polygon_limit = limit < 0 ? 512 : limit;
}

void hpb_set_fill_mode(int mode) {
    if (mode >= 1 && mode <= 3)
        g.polygon_mode = mode;
}

void hpb_circle(double x, double y, double radius) {
    hpb_move(x, y, 0, 0);
    pe_close();
    put_text(g.polygon_mode == 1 ? "CI" : "PMCI");
    hpb_put_int(plotter(radius));
    if (g.polygon_mode != 1)
        polygon_end();
}

void hpb_raster_fill(int index, int width, int height, const int *pens) {
    pe_close();
    put_text("RF");
    if (index <= 0)
        return;
    hpb_put_int(index);
    if (width >= 2 && height >= 2 && pens) {
        put(',');
        put_pair(width, height);
        for (long i = 0; i < static_cast<long>(width) * height; ++i) {
            put(',');
            hpb_put_int(pens[i]);
        }
    }
}

void hpb_polygon(const float *x, const float *y, const int *counts, int subs) {
    long total = 0;
    for (int s = 0; s < subs; ++s)
        total += std::max(counts[s], 0);
    const auto outline = [&] {
        for (int s = 0, at = 0; s < subs; at += std::max(counts[s], 0), ++s) {
            if (counts[s] <= 0)
                continue;
            hpb_move(x[at], y[at], 0, 0);
            for (int i = 1; i < counts[s]; ++i)
                hpb_move(x[at + i], y[at + i], 1, 0);
            const int last = at + counts[s] - 1;
            if (x[last] != x[at] || y[last] != y[at])
                hpb_move(x[at], y[at], 1, 0);
        }
        pe_close();
    };
    if (total > g.polygon_limit) {
        if (g.polygon_mode == 1) {
            outline();
            return;
        }
        const bool sw = pen_switch();
        if (sw) {
            pe_close();
            put_text("PUSP");
            hpb_put_int(g.polygon_pen);
        }
        if (!split_polygon(x, y, counts, subs))
            say("Insufficient memory for polygon splitter!\n");
        if (sw) {
            pe_close();
            put_text("PUSP");
            hpb_put_int(g.current_pen);
        }
        if (g.polygon_mode == 3)
            outline();
        return;
    }
    if (total < 2)
        return;
    int first = 0;
    while (counts[first] <= 0)
        ++first;
    int at = 0;
    for (int s = 0; s < first; ++s)
        at += std::max(counts[s], 0);
    hpb_move(x[at], y[at], 0, 0);
    pe_close();
    put_text("PUPAPM0PM1");
    const long ox = to_units(g.origin_x), oy = to_units(g.origin_y);
    for (int s = first; s < subs; at += std::max(counts[s], 0), ++s) {
        if (counts[s] <= 0)
            continue;
        const long px = plotter(x[at]) + ox, py = plotter(y[at]) + oy;
        put_text("PD");
        put_pair(px, py);
        g.pen_x = static_cast<int32_t>(px);
        g.pen_y = static_cast<int32_t>(py);
        g.absolute_next = false;
        for (int i = 1; i < counts[s]; ++i)
            hpb_move(x[at + i], y[at + i], 1, 0);
        pe_close();
        put_text("PM1");
    }
    if (g.polygon_mode == 1)
        put_text("PUPM2EP");
    else
        polygon_end();
}

void hpb_rectangle(double x1, double y1, double x2, double y2) {
    hpb_move(x1, y1, 0, 0);
    if (g.polygon_mode == 1) {
        hpb_move(x1, y2, 1, 0);
        hpb_move(x2, y2, 1, 0);
        hpb_move(x2, y1, 1, 0);
        hpb_move(x1, y1, 1, 0);
    } else {
        pe_close();
        const bool sw = pen_switch();
        if (sw) {
            put_text("PUSP");
            hpb_put_int(g.polygon_pen);
        }
        put_text("RA");
        put_pair(plotter(x2) + to_units(g.origin_x), plotter(y2) + to_units(g.origin_y));
        if (sw) {
            put_text("PUSP");
            hpb_put_int(g.current_pen);
        }
        if (g.polygon_mode == 3)
            put_text("EP");
    }
    pe_close();
    put_text("PU");
}

void hpb_wedge(double x, double y, double radius, double start, double end) {
    hpb_move(x, y, 0, 0);
    pe_close();
    start = reduce(start);
    if (end != 360)
        end = reduce(end);
    const double sweep = start > end ? end + 360 - start : end - start;
    const bool sw = g.polygon_mode != 1 && pen_switch();
    if (sw) {
        put_text("PUSP");
        hpb_put_int(g.polygon_pen);
    }
    put_text(g.polygon_mode == 1 ? "EW" : "WG");
    hpb_put_int(plotter(radius));
    put(',');
    hpb_put_real(start);
    put(',');
    hpb_put_real(sweep);
    if (sw) {
        put_text("PUSP");
        hpb_put_int(g.current_pen);
    }
    if (g.polygon_mode == 3)
        put_text("EP");
    put_text("PU");
}

void hpb_line_attributes(int cap, int join, int type) {
    pe_close();
    if (cap >= 1 && cap <= 4) {
        put_text("LA1,");
        hpb_put_int(cap);
    }
    if (join >= 1 && join <= 6) {
        put_text("LA2,");
        hpb_put_int(join);
    }
    if (type >= 0 && type <= 8) {
        put_text("LT");
        hpb_put_int(type);
    } else if (type == 9) {
        put_text("LT");
    }
}

void hpb_pen_colour_index(int pen, int index) {
    static const Palette palette;
    if (pen < 0 || pen > 255 || index < 0 || index > 406)
        return;
    hpb_pen_colour(pen, palette.rgb[index][0], palette.rgb[index][1], palette.rgb[index][2]);
}

void hpb_pen_colour(int pen, int red, int green, int blue) {
    if (pen < 0 || pen > 255)
        return;
    pen_colour_prefix(pen);
    hpb_put_int(pen);
    for (int v : {red, green, blue}) {
        put(',');
        hpb_put_int(v);
    }
}

void hpb_screened_vectors(int type, double a, double b) {
    pe_close();
    put_text("PU");
    if (type == 0) {
        put_text("SV0");
    } else if (type == 1) {
        put_text("SV1,");
        hpb_put_real(a < 0 || a > 100 ? 50 : a);
    } else if (type == 2 && a >= 0) {
        put_text("SV2,");
        put_pair(static_cast<long>(a), static_cast<long>(b));
    }
}

void hpb_velocity(int pen, double velocity) {
    pe_close();
    put_text("VS");
    hpb_put_real(velocity);
    if (pen >= 0) {
        put(',');
        hpb_put_int(pen);
    }
}

void hpb_pen_width(int pen, double width, int kind) {
    pe_close();
    if (pen == g.current_pen || pen < 1)
        put_text("PU");
    if (kind > 0)
        width *= g.factor;
    double w = width;
    if (kind == 1)
        w = g.scaled_mode ? width / 10 : width;
    else if (kind == 2)
        w = g.scaled_mode ? width / 100 : width * 0.0625;
    else if (kind == 3)
        w = g.scaled_mode ? width * 100 / std::hypot(g.window_width, g.window_height)
                          : width * g.units / 40;
    put_text("PW");
    hpb_put_real(w);
    if (pen >= 0) {
        put(',');
        hpb_put_int(pen);
    }
}

void hpb_window(double x1, double y1, double x2, double y2) {
    pe_close();
    put_text("IW");
    const long ox = to_units(g.origin_x), oy = to_units(g.origin_y);
    put_pair(plotter(x1) + ox, plotter(y1) + oy);
    put(',');
    put_pair(plotter(x2) + ox, plotter(y2) + oy);
}

void hpb_arc(double x, double y, double radius, double start, double end) {
    const double a = reduce(start) * kPi / 180;
    hpb_move(x + radius * std::cos(a), y + radius * std::sin(a), 0, 0);
    pe_close();
    start = reduce(start);
    const double reduced_end = reduce(end);
    double sweep;
    if (start == reduced_end)
        sweep = start == 0 && end == 360 ? 360 : 0;
    else
        sweep = start > reduced_end ? reduced_end + 360 - start : reduced_end - start;
    put_text("PDAA");
    put_pair(plotter(x) + to_units(g.origin_x), plotter(y) + to_units(g.origin_y));
    put(',');
    hpb_put_real(sweep);
    put_text("PU");
}

void hpb_rectangle_fill(double x1, double y1, double x2, double y2) {
    hpb_move(x1, y1, 0, 0);
    pe_close();
    put_text("RA");
    put_pair(plotter(x2) + to_units(g.origin_x), plotter(y2) + to_units(g.origin_y));
}

void hpb_symbol(double x, double y, double height, const char *text, int symbol, double angle,
                int n) {
    pe_close();
    const bool placed = text_position(x, y, n < -1);
    const bool marker = n < 0;
    text_setup(height, angle, marker);
    if (marker) {
        define_marker_font();
        put_text("SA");
    }
    const int count = n == 0 ? 1 : std::abs(n);
    if (g.fill + count > 505)
        write_buffer();
    put_text("LB");
    if (!marker) {
        int written = 0;
        for (int i = 0; i < count && text && text[i]; ++i) {
            const auto b = static_cast<uint8_t>(text[i]);
            if (b == 8 || b == 9 || b == 10 || b == 13 || (b >= 32 && b <= 127)) {
                put(b);
                ++written;
            }
        }
        put(3);
        text_end_add(written, height > 0.00001 ? height : g.size_requested[1]);
    } else {
        const char c = symbol >= 0 && symbol <= 9     ? static_cast<char>('0' + symbol)
                       : symbol >= 10 && symbol <= 14 ? static_cast<char>('V' + symbol - 10)
                                                      : '0';
        put(static_cast<uint8_t>(c));
        put(3);
        put_text("SS");
        if (placed) {
            hpb_move(x, y, 0, 0);
            pe_close();
        }
    }
    g.absolute_next = true;
}

std::string hpb_number_text(double value, int decimals) {
    char text[64];
    if (decimals == 0) {
        snprintf(text, sizeof text, "%.0f.", std::floor(value + 0.5));
    } else if (decimals == -1) {
        snprintf(text, sizeof text, "%.0f", std::floor(value + 0.5));
    } else if (decimals < -1) {
        snprintf(text, sizeof text, "%.0f",
                 std::floor(value / std::pow(10.0, -decimals - 1) + 0.5));
    } else {
        const int d = std::min(decimals, 5);
        const double scale = std::pow(10.0, d), magnitude = std::fabs(value);
        double whole = std::floor(magnitude);
        double fraction = std::floor((magnitude - whole) * scale + 0.5);
        if (fraction >= scale) {
            whole += 1;
            fraction = 0;
        }
        snprintf(text, sizeof text, "%s%.0f.%0*.0f", value < 0 ? "-" : "", whole, d, fraction);
    }
    return text;
}

void hpb_number(double x, double y, double height, double value, double angle, int decimals) {
    pe_close();
    text_position(x, y, false);
    text_setup(height, angle, false);
    if (g.fill > 490)
        write_buffer();
    const std::string text = hpb_number_text(value, decimals);
    put_text("LB");
    put_text(text.c_str());
    put(3);
    text_end_add(static_cast<int>(text.size()), height > 0.00001 ? height : g.size_requested[1]);
    g.absolute_next = true;
}

namespace {

// The point of parameter t (degrees) of an ellipse turned by r (degrees).
void ellipse_point(double x, double y, double r, double a, double b, double t, double *px,
                   double *py) {
    const double tr = t * kPi / 180, rr = r * kPi / 180;
    *px = x + a * std::cos(tr) * std::cos(rr) - b * std::sin(tr) * std::sin(rr);
    *py = y + a * std::cos(tr) * std::sin(rr) + b * std::sin(tr) * std::cos(rr);
}

// The parameter (degrees, 0 to 360) of the point at a polar angle from the first axis.
double parameter_of(double polar, double a, double b) {
    const double p = polar * kPi / 180;
    return reduce(std::atan2(a * std::sin(p), b * std::cos(p)) * 180 / kPi);
}

void put_size(float w, float h) {
    put_text(g.scaled_mode ? "SR" : "SI");
    if (w > 0.00001f && h > 0.00001f) {
        hpb_put_real(w);
        put(',');
        hpb_put_real(h);
    }
}

} // namespace

void hpb_ellipse(double x, double y, double rotation, double a, double b) {
    if (!(a > 0 && b > 0))
        return;
    double px, py;
    ellipse_point(x, y, rotation, a, b, 0, &px, &py);
    hpb_move(px, py, 0, 0);
    if (g.polygon_mode != 1) {
        pe_close();
        put_text("PM0");
    }
    for (int k = 1; k < 144; ++k) {
        double qx, qy;
        ellipse_point(x, y, rotation, a, b, 2.5 * k, &qx, &qy);
        hpb_move(qx, qy, 1, 0);
    }
    hpb_move(px, py, 1, 0);
    if (g.polygon_mode != 1) {
        polygon_end();
    } else {
        pe_close();
        put_text("PU");
    }
}

void hpb_elliptic_arc(double x, double y, double rotation, double a, double b, double start,
                      double end) {
    if (!(a > 0 && b > 0))
        return;
    const double from = parameter_of(reduce(start), a, b);
    double to = parameter_of(reduce(end), a, b);
    if (reduce(start) == reduce(end) && end == 360)
        to = from + 360;
    else if (to < from)
        to += 360;
    double px, py;
    ellipse_point(x, y, rotation, a, b, from, &px, &py);
    hpb_move(px, py, 0, 0);
    for (double t = from + 2.5; t < to; t += 2.5) {
        ellipse_point(x, y, rotation, a, b, t, &px, &py);
        hpb_move(px, py, 1, 0);
    }
    ellipse_point(x, y, rotation, a, b, to, &px, &py);
    hpb_move(px, py, 1, 0);
    pe_close();
    put_text("PU");
}

void hpb_curve(const float *x, const float *y, int count) {
    pe_close();
    std::vector<double> px, py;
    try {
        for (int i = 0; i < count; ++i)
            if (px.empty() || x[i] != px.back() || y[i] != py.back()) {
                px.push_back(x[i]);
                py.push_back(y[i]);
            }
    } catch (const std::bad_alloc &) {
        return;
    }
    const size_t n = px.size();
    if (n == 0)
        return;
    hpb_move(px[0], py[0], 0, 0);
    if (n == 1) {
        pe_close();
        put_text("PDPU");
        return;
    }
    if (n == 2) {
        hpb_move(px[1], py[1], 1, 0);
        return;
    }
    // Knots at the cumulative chord length; second derivatives with free ends (Thomas's
    // algorithm over the tridiagonal system).
    std::vector<double> s(n, 0), mx(n, 0), my(n, 0), c(n, 0), dx(n, 0), dy(n, 0);
    for (size_t i = 1; i < n; ++i)
        s[i] = s[i - 1] + std::hypot(px[i] - px[i - 1], py[i] - py[i - 1]);
    for (size_t i = 1; i + 1 < n; ++i) {
        const double h0 = s[i] - s[i - 1], h1 = s[i + 1] - s[i];
        const double rx = 6 * ((px[i + 1] - px[i]) / h1 - (px[i] - px[i - 1]) / h0);
        const double ry = 6 * ((py[i + 1] - py[i]) / h1 - (py[i] - py[i - 1]) / h0);
        const double diag = 2 * (h0 + h1) - h0 * c[i - 1];
        c[i] = h1 / diag;
        dx[i] = (rx - h0 * dx[i - 1]) / diag;
        dy[i] = (ry - h0 * dy[i - 1]) / diag;
    }
    for (size_t i = n - 2; i >= 1; --i) {
        mx[i] = dx[i] - c[i] * mx[i + 1];
        my[i] = dy[i] - c[i] * my[i + 1];
    }
    const auto value = [](const std::vector<double> &p, const std::vector<double> &m, size_t i,
                          double h, double u) {
        const double v = 1 - u;
        return v * p[i] + u * p[i + 1] +
               h * h / 6 * ((v * v * v - v) * m[i] + (u * u * u - u) * m[i + 1]);
    };
    for (size_t i = 0; i + 1 < n; ++i) {
        const double h = s[i + 1] - s[i];
        for (int k = 1; k < 50; ++k) {
            const double u = 0.02 * k;
            hpb_move(value(px, mx, i, h, u), value(py, my, i, h, u), 1, 0);
        }
        hpb_move(px[i + 1], py[i + 1], 1, 0);
    }
}

void hpb_axis(double x, double y, const char *label, int n, double length, double angle,
              double first, double step) {
    pe_close();
    const int saved_origin = g.label_origin;
    if (saved_origin != 1)
        put_text("LO1");
    const double r = angle * kPi / 180, ux = std::cos(r), uy = std::sin(r);
    const bool clockwise = n < 0;
    // The side of the ticks and labels.
    const double sx = clockwise ? uy : -uy, sy = clockwise ? -ux : ux;
    const auto at = [&](double along, double out, double *px, double *py) {
        *px = x + along * ux + out * sx;
        *py = y + along * uy + out * sy;
    };
    int exponent = 0;
    const double magnitude = std::fabs(step);
    if (magnitude != 0 && std::isfinite(magnitude) && (magnitude > 100 || magnitude < 0.01))
        exponent = static_cast<int>(std::floor(std::log10(magnitude)));
    const double divisor = std::pow(10.0, exponent);

    const int ticks = length > 0 ? static_cast<int>(std::floor(length + 0.00001)) : 0;
    double px, py;
    hpb_move(x, y, 0, 0);
    for (int k = 0; k <= ticks; ++k) {
        at(k, 0, &px, &py);
        hpb_move(px, py, 1, 0);
        at(k, 0.125, &px, &py);
        hpb_move(px, py, 1, 0);
        at(k, 0, &px, &py);
        hpb_move(px, py, 1, 0);
    }
    if (length > ticks) {
        at(length, 0, &px, &py);
        hpb_move(px, py, 1, 0);
    }
    for (int k = 0; k <= ticks; ++k) {
        at(k - 0.25, clockwise ? 0.37 : 0.25, &px, &py);
        hpb_number(px, py, 0.12, (first + k * step) / divisor, angle, 2);
    }
    const int characters =
        label ? static_cast<int>(strnlen(label, static_cast<size_t>(std::abs(n)))) : 0;
    const double out = clockwise ? 0.64 : 0.5, letter = 0.14 / 1.44 * 1.5;
    double along = length / 2 - characters * letter / 2;
    if (characters > 0) {
        at(along, out, &px, &py);
        hpb_symbol(px, py, 0.14, label, 0, angle, characters);
        along += characters * letter;
    }
    if (exponent != 0) {
        at(along, out, &px, &py);
        hpb_symbol(px, py, 0.14, "* 10", 0, angle, 4);
        along += 4 * letter;
        at(along, out, &px, &py);
        hpb_number(px - 0.07 * uy, py + 0.07 * ux, 0.07, exponent, angle, -1);
    }
    if (saved_origin != 1) {
        pe_close();
        put_text("LO");
        hpb_put_int(saved_origin);
    }
}

void hpb_axis_scale(float *values, double length, int count, int increment) {
    const int stride = std::abs(increment);
    if (count <= 0 || stride == 0)
        return;
    float low = values[0], high = values[0];
    for (int i = 1; i < count; ++i) {
        low = std::min(low, values[static_cast<long>(i) * stride]);
        high = std::max(high, values[static_cast<long>(i) * stride]);
    }
    if (length < 1)
        length = 1;
    const double usable = std::max(length / 2, length - 1);
    const double ratio = (static_cast<double>(high) - low) / usable;
    double step = 1;
    if (ratio > 0 && std::isfinite(ratio)) {
        const double l = std::log10(ratio), power = std::floor(l), fraction = l - power;
        constexpr double slack = 1e-6; // data in single precision
        const double multiple = fraction <= slack                     ? 1
                                : fraction <= std::log10(2.0) + slack ? 2
                                : fraction <= std::log10(4.0) + slack ? 4
                                : fraction <= std::log10(5.0) + slack ? 5
                                : fraction <= std::log10(8.0) + slack ? 8
                                                                      : 10;
        step = multiple * std::pow(10.0, power);
    }
    double start;
    if (increment > 0) {
        start = std::floor(low / step) * step;
    } else {
        start = std::ceil(high / step) * step;
        step = -step;
    }
    values[static_cast<long>(count) * stride] = static_cast<float>(start);
    values[static_cast<long>(count + 1) * stride] = static_cast<float>(step);
}

void hpb_line(const float *x, const float *y, int count, int increment, int marker_every,
              int type) {
    pe_close();
    const long stride = std::max(std::abs(increment), 1);
    if (count <= 0)
        return;
    const auto scaled = [&](const float *v, long i) {
        const double first = v[count * stride];
        double step = v[(count + 1) * stride];
        if (std::fabs(step) < 0.00001)
            step = 1;
        return (v[i * stride] - first) / step;
    };
    if (marker_every >= 0)
        for (long i = 0; i < count; ++i)
            hpb_move(scaled(x, i), scaled(y, i), i > 0, 0);
    if (marker_every == 0)
        return;
    define_marker_font();
    put_text("DI1,0");
    put_size(g.size_requested[0], g.size_requested[1]);
    put_text("SASM");
    put(static_cast<uint8_t>(type >= 0 && type <= 14 ? 'A' + type : 'A'));
    for (long i = 0; i < count; i += std::abs(marker_every))
        hpb_move(scaled(x, i), scaled(y, i), 0, 0);
    pe_close();
    put_text("SM;SS");
    put_size(g.size_written[0], g.size_written[1]);
    put_text("DI");
    hpb_put_real(static_cast<float>(std::cos(g.direction_written)));
    put(',');
    hpb_put_real(static_cast<float>(std::sin(g.direction_written)));
}

void hpb_pen_grid(double x, double y, double width, double height, int rows, int columns,
                  const int *pens) {
    pe_close();
    // Steps along a row and from row to row, turned against the page's rotation.
    double cx = width, cy = 0, rx = 0, ry = height;
    switch (g.stored_rotation) {
    case 90:
        cx = 0, cy = -width, rx = height, ry = 0;
        break;
    case 180:
        cx = -width, cy = 0, rx = 0, ry = -height;
        break;
    case 270:
        cx = 0, cy = width, rx = -height, ry = 0;
        break;
    default:
        break;
    }
    for (long r = 0; r < rows; ++r)
        for (long c = 0; c < columns;) {
            const int pen = pens[r * columns + c];
            long end = c + 1;
            while (end < columns && pens[r * columns + end] == pen)
                ++end;
            if (pen != g.current_pen) {
                pe_close();
                put_text("SP");
                hpb_put_int(pen);
                g.current_pen = pen;
            }
            hpb_rectangle_fill(x + c * cx + r * rx, y + c * cy + r * ry,
                               x + end * cx + (r + 1) * rx, y + end * cy + (r + 1) * ry);
            c = end;
        }
}

void hpb_list(int kind, const int *integers, const char *characters, const float *reals, int count,
              int separator) {
    pe_close();
    const bool text = kind == 1 || kind == 2, whole = kind == 4 || kind == 5;
    if (!text && !whole && kind != 6 && kind != 7)
        return;
    if (separator != 1 && separator != 2)
        separator = 0;
    const char after = separator == 1 ? ',' : ';';
    for (int i = 0; i < count; ++i) {
        if (text) {
            put(static_cast<uint8_t>(characters[i]));
            continue;
        }
        if (whole)
            hpb_put_int(integers[i]);
        else
            hpb_put_real(reals[i]);
        if (separator != 0)
            put(static_cast<uint8_t>(after));
    }
    if (separator != 0)
        put(separator == 1 ? ';' : ':');
    if (kind == 2 || kind == 5 || kind == 7)
        write_buffer();
}

} // namespace kestrum::hpgl2::HPGL2_VARIANT
