// XYZ text grids. Lines are read up to 512 characters; the rest of a longer line is skipped.

#include "xyz_lines.h"

#include "classic_run.h"
#include "import_common.h"

#include <cctype>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kestrum::imp {

namespace {

constexpr double kEqual = 1e-7;

// A count from a grid's extent and spacing, 0 when it is not one.
int32_t count(double span, double step) {
    double n = (span + step) / step + 0.5;
    if (!std::isfinite(n) || n < 1 || n > static_cast<double>(kMaxCells))
        return 0;
    return static_cast<int32_t>(n);
}

int64_t whole(double value) {
    return std::isfinite(value) && std::fabs(value) < 9e18 ? static_cast<int64_t>(value) : -1;
}

// The powers of ten a double holds exactly.
constexpr double kExactTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Whether the C library reads numbers with a decimal point, as the quick reading does.
bool point_is_decimal() {
    const char *point = std::localeconv()->decimal_point;
    return point != nullptr && point[0] == '.' && point[1] == '\0';
}

// strtod's number and end for a plain decimal such as "-12.25", where `point` says the library's
// decimal point is ".": its digits, at most 2^53 as a whole number, divided by an exact power of
// ten is the nearest double, as strtod's is (one correctly rounded operation on two exact
// operands). Anything else (an exponent, hexadecimal, infinity, more digits, another decimal
// point) is strtod's to read.
double read_number(const char *text, char **end, bool point) {
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    uint64_t digits = 0;
    int count = 0, decimals = 0;
    const char *const first = p;
    for (; *p >= '0' && *p <= '9' && count < 19; ++p, ++count)
        digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    const bool whole_digits = p > first;
    if (*p == '.') {
        ++p;
        for (; *p >= '0' && *p <= '9' && count < 19; ++p, ++count, ++decimals)
            digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    }
    const bool any = whole_digits || decimals > 0;
    const unsigned char next = static_cast<unsigned char>(*p);
    if (!any || (next >= '0' && next <= '9') || next == '.' ||
        static_cast<unsigned>((next | 0x20) - 'a') < 26u || digits > (uint64_t{1} << 53) ||
        decimals > 22 || !point)
        return std::strtod(text, end);
    *end = const_cast<char *>(p);
    const double value = static_cast<double>(digits) / kExactTens[decimals];
    return negative ? -value : value;
}

// A line's numbers, `point` saying whether the library's decimal point is ".".
XyzLine parse_line(const char *line, double *x, double *y, double *z, bool point) {
    const char *p = line;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)) && *p != '+' && *p != '-' && *p != '.')
        return XyzLine::skipped;
    char *end = nullptr;
    *x = read_number(p, &end, point);
    if (end == p || !*end)
        return XyzLine::bad;
    p = end + 1;
    *y = read_number(p, &end, point);
    if (end == p || !*end)
        return XyzLine::bad;
    p = end + 1;
    *z = read_number(p, &end, point);
    if (end == p)
        return XyzLine::bad;
    return std::isfinite(*x) && std::isfinite(*y) ? XyzLine::triple : XyzLine::bad;
}

} // namespace

XyzLine parse_xyz_line(const char *line, double *x, double *y, double *z) {
    return parse_line(line, x, y, z, point_is_decimal());
}

XyzStatus find_xyz_extent(FILE *in, XyzGrid *g) {
    char line[513];
    const bool point = point_is_decimal();
    double x, y, z;
    g->x_min = g->y_min = DBL_MAX;
    g->x_max = g->y_max = -DBL_MAX;
    bool any = false;
    int64_t number = 0;
    while (read_text_line(in, line, sizeof line)) {
        ++number;
        const XyzLine kind = parse_line(line, &x, &y, &z, point);
        if (kind == XyzLine::bad) {
            g->bad_line = number;
            std::rewind(in);
            return XyzStatus::bad_line;
        }
        if (kind == XyzLine::skipped)
            continue;
        any = true;
        g->x_min = std::fmin(g->x_min, x);
        g->x_max = std::fmax(g->x_max, x);
        g->y_min = std::fmin(g->y_min, y);
        g->y_max = std::fmax(g->y_max, y);
    }
    std::rewind(in);
    if (!any)
        return XyzStatus::zero_step;
    double x_next = DBL_MAX, x_before = -DBL_MAX, y_next = DBL_MAX, y_before = -DBL_MAX;
    while (read_text_line(in, line, sizeof line)) {
        if (parse_line(line, &x, &y, &z, point) != XyzLine::triple)
            continue;
        if (x > g->x_min && x < x_next)
            x_next = x;
        if (x < g->x_max && x > x_before)
            x_before = x;
        if (y > g->y_min && y < y_next)
            y_next = y;
        if (y < g->y_max && y > y_before)
            y_before = y;
    }
    std::rewind(in);
    g->dx = x_next - g->x_min;
    g->dy = y_next - g->y_min;
    // One column or row has no neighbour: its spacing is zero.
    if (x_next == DBL_MAX || y_next == DBL_MAX || std::fabs(g->dx) < kEqual ||
        std::fabs(g->dy) < kEqual)
        return XyzStatus::zero_step;
    if (!(std::fabs(g->dx - (g->x_max - x_before)) <= kEqual))
        return XyzStatus::x_step;
    if (!(std::fabs(g->dy - (g->y_max - y_before)) <= kEqual))
        return XyzStatus::y_step;
    g->cells = count(g->x_max - g->x_min, g->dx);
    g->lines = count(g->y_max - g->y_min, g->dy);
    if (!cells_fit(g->lines, g->cells))
        return XyzStatus::too_large;
    return XyzStatus::ok;
}

XyzStatus read_helava_header(FILE *in, XyzGrid *g, bool *spacing_missing) {
    char line[513];
    int without_grid = 0;
    while (without_grid < 20 && read_text_line(in, line, sizeof line)) {
        const bool grid = std::strstr(line, "grid") != nullptr;
        if (!grid)
            ++without_grid;
        if (std::strstr(line, "radians"))
            g->radians = true;
        const char *equals = std::strchr(line, '=');
        const bool has_x = std::strchr(line, 'X') != nullptr;
        const bool has_y = std::strchr(line, 'Y') != nullptr;
        if (grid && equals) {
            if (has_x)
                g->dx = std::atof(equals + 1);
            else if (has_y)
                g->dy = std::atof(equals + 1);
        } else if (!grid && std::strstr(line, "or") && equals) {
            if (has_x)
                g->x_min = std::atof(equals + 1);
            else if (has_y)
                g->y_min = std::atof(equals + 1);
        }
        if (!grid && std::strstr(line, "For")) {
            const char *of = std::strstr(line, "of");
            const char *by = std::strchr(line, 'x');
            if (of && by) {
                g->cells = std::atoi(of + 2);
                g->lines = std::atoi(by + 1);
            }
        }
    }
    std::rewind(in);
    *spacing_missing = g->dx == 0 || g->dy == 0 || !std::isfinite(g->dx) || !std::isfinite(g->dy);
    if (g->lines <= 0 || g->cells <= 0)
        return XyzStatus::no_size;
    if (!cells_fit(g->lines, g->cells))
        return XyzStatus::too_large;
    if (g->x_min == 0 || g->y_min == 0 || !std::isfinite(g->x_min) || !std::isfinite(g->y_min))
        return XyzStatus::no_origin;
    return XyzStatus::ok;
}

bool place_xyz(FILE *in, XyzGrid *grid, bool helava, int32_t lines_before, int32_t cells_before,
               GridImage *image, XyzRegistration *reg, void (*progress)(int)) {
    const XyzGrid &g = *grid;
    char line[513];
    const bool point = point_is_decimal();
    double x, y, z;
    int64_t number = 0;
    while (read_text_line(in, line, sizeof line)) {
        ++number;
        const XyzLine kind = parse_line(line, &x, &y, &z, point);
        if (kind == XyzLine::bad) {
            grid->bad_line = number;
            return false;
        }
        if (kind == XyzLine::skipped)
            continue;
        const int64_t row = helava ? whole(g.lines - ((y - g.y_min) / g.dy + 0.5))
                                   : whole((g.y_max - y) / g.dy + 0.5);
        const int64_t cell = whole((x - g.x_min) / g.dx + 0.5);
        if (row < 0 || cell < 0)
            continue;
        const int64_t l = row - lines_before, c = cell - cells_before;
        if (!image->contains(l, c))
            continue;
        if (helava && progress)
            progress(static_cast<int>((g.lines - row + 1) * 100 / g.lines));
        const float value = to_float(z);
        std::memcpy(image->at(static_cast<int32_t>(l), static_cast<int32_t>(c)), &value, 4);
        if (!reg->found && (helava || (x != 0 && y != 0))) {
            reg->found = true;
            reg->x = x;
            reg->y = y;
            reg->line = static_cast<int32_t>(l);
            reg->cell = static_cast<int32_t>(c);
        }
    }
    return true;
}

} // namespace kestrum::imp
