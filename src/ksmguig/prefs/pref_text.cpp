// Preference and start-up texts: rectangles, the last-path table, geometry strings, integers.
#include "pref_text.h"

#include "ksmguig/prefs.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ksmguig {

namespace {

// Converts between stored texts and values without touching the store. Rectangle and geometry
// numbers are read by read_number into a wide type and narrowed by clamp_short at the end, so
// 40000 becomes 32767 instead of wrapping. pref_parse_rect writes its result only once all six
// numbers are read, while geometry_apply applies whatever leading fields it found.
short clamp_short(long long v) {
    return short(v < SHRT_MIN ? SHRT_MIN : v > SHRT_MAX ? SHRT_MAX : v);
}

// Reads one signed decimal number (blanks before it skipped), kept within +-10^9 so that sums
// of a few of them cannot overflow.
bool read_number(const char *&p, long long *out) {
    char *end = nullptr;
    long long v = std::strtoll(p, &end, 10);
    if (end == p)
        return false;
    *out = v < -1000000000LL ? -1000000000LL : v > 1000000000LL ? 1000000000LL : v;
    p = end;
    return true;
}

// A -1 means unknown and passes through; otherwise the fraction is cut toward zero, so 101 at a
// factor of 1.5 gives 151.
short scaled(short v, double f) {
    if (v == -1)
        return v;
    double s = std::trunc(double(v) * f);
    // The product is bounded before the cast because converting an out-of-range double to an
    // integer is undefined; a non-finite one gives 0.
    return clamp_short(std::isfinite(s) ? (long long)(std::fmax(-1e9, std::fmin(1e9, s))) : 0);
}

} // namespace

std::string pref_format_rect(const vrect &r, int screen_w, int screen_h) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%ld,%ld,%ld,%ld,%ld,%ld", long(r.w), long(r.h), long(r.x),
                  long(r.y), long(screen_w), long(screen_h));
    return buf;
}

bool pref_parse_rect(const char *text, vrect *rect, int screen_w, int screen_h) {
    if (!text)
        return false;
    long long v[6];
    const char *p = text;
    for (int k = 0; k < 6; ++k) {
        if (k > 0) {
            while (*p == ' ' || *p == '\t')
                ++p;
            if (*p != ',')
                return false;
            ++p;
        }
        if (!read_number(p, &v[k]))
            return false;
    }
    // The text has width and height first, while vrect starts with x and y.
    vrect r{clamp_short(v[2]), clamp_short(v[3]), clamp_short(v[0]), clamp_short(v[1])};
    // A saved or current size that is unknown (0) or nonsense leaves the rectangle unscaled.
    if (v[4] > 0 && screen_w > 0 && v[4] != screen_w) {
        // For "200,100,640,300,1280,1024" on a 1920 x 1024 screen the factor is 1.5: width 300, x
        // 960, with height and y unchanged.
        double f = double(screen_w) / double(v[4]);
        r.w = scaled(r.w, f);
        r.x = scaled(r.x, f);
    }
    if (v[5] > 0 && screen_h > 0 && v[5] != screen_h) {
        double f = double(screen_h) / double(v[5]);
        r.h = scaled(r.h, f);
        r.y = scaled(r.y, f);
    }
    *rect = r;
    return true;
}

int pref_parse_int(const char *text) {
    if (!text)
        return 0;
    long long v = std::strtoll(text, nullptr, 10);
    // "4294967295" comes back as -1; a text without digits gives 0.
    return int(std::uint32_t(static_cast<unsigned long long>(v)));
}

LastPathTable lastdir_parse(const char *text) {
    LastPathTable table;
    if (!text)
        return table;
    std::vector<std::string> lines;
    for (const char *p = text; *p;) {
        const char *nl = std::strchr(p, '\n');
        std::size_t n = nl ? std::size_t(nl - p) : std::strlen(p);
        if (n > 0)
            lines.emplace_back(p, n);
        p += n;
        if (*p == '\n')
            ++p;
    }
    // Testing k + 1 rather than size() - 1 keeps an empty list from wrapping around in unsigned
    // arithmetic.
    for (std::size_t k = 0; k + 1 < lines.size(); k += 2)
        table.emplace_back(lines[k], lines[k + 1]);
    return table;
}

// Neither half of a pair may be empty or hold a line feed: lastdir_parse drops empty lines, so
// every later pair would shift.
std::string lastdir_format(const LastPathTable &table) {
    std::string s;
    for (const auto &[ext, path] : table) {
        s += ext;
        s += '\n';
        s += path;
        s += '\n';
    }
    return s;
}

int geometry_apply(const char *geometry, vrect *rect, int root_h) {
    if (!geometry)
        return 0;
    // As sscanf reads "%dx%d+%d+%d", with numbers out of range clamped instead of undefined.
    long long v[4] = {rect->w, rect->h, rect->x, rect->y};
    const char separators[3] = {'x', '+', '+'};
    const char *p = geometry;
    int n = 0;
    while (n < 4) {
        if (n > 0) {
            if (*p != separators[n - 1])
                break;
            ++p;
        }
        while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
            ++p;
        if (!read_number(p, &v[n]))
            break;
        ++n;
    }
    if (n >= 1)
        rect->w = clamp_short(v[0]);
    if (n >= 2)
        rect->h = clamp_short(v[1]);
    if (n >= 3)
        rect->x = clamp_short(v[2]);
    // The offset counts up from the bottom edge: "800x600+10+20" with root_h 1080 gives y = 1080 -
    // 20 - 600 = 460.
    if (n >= 4)
        rect->y = clamp_short((long long)root_h - v[3] - v[1]);
    return n;
}

} // namespace ksmguig
