// Degrees:minutes:seconds texts.
#include "kestrum/util/angles.h"
#include "leading_int.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using kestrum::leading_int;

extern "C" {

// The sign is held apart from the three numbers, so it survives zero degrees: "-0:30" gives -0.5.
// Null gives 0.
double dmsstr_to_d(const char *text) {
    if (!text)
        return 0.0;
    const char *p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    double degrees = atof(p);
    double minutes = 0.0, seconds = 0.0;
    const char *colon = strchr(p, ':');
    if (colon) {
        p = colon + 1;
        // A minus before the minutes or seconds negates the whole angle, so "0:-30" is also -0.5.
        if (*p == '-') {
            negative = true;
            ++p;
        }
        minutes = static_cast<double>(leading_int(p));
        colon = strchr(p, ':');
        if (colon) {
            p = colon + 1;
            if (*p == '-') {
                negative = true;
                ++p;
            }
            seconds = atof(p);
        }
    }
    double value = degrees + minutes / 60.0 + seconds / 3600.0;
    return negative ? -value : value;
}

void d_to_dmsstr_spec(char *buffer, size_t size, double x, int n) {
    if (buffer == nullptr || size == 0)
        return;
    // Degrees and minutes are kept as whole doubles rather than ints so that angles beyond the
    // int range (and NaN) are written instead of overflowing; for ordinary angles "%.0f" of a
    // whole number writes exactly what "%d" would.
    double a = fabs(x);
    double d = trunc(a);
    double m = trunc((a - d) * 60.0);
    double s = ((a - d) * 60.0 - m) * 60.0;
    double scale = pow(10.0, n);
    s = floor(s * scale + 0.5) / scale;
    // Rounding can lift the seconds to 60, so the carry runs from seconds to minutes to degrees:
    // 59.9999 with n = 0 becomes 60:0:0, not 59:59:60.
    if (s >= 60.0) {
        m += 1.0;
        s -= 60.0;
    }
    if (m >= 60.0) {
        d += 1.0;
        m -= 60.0;
    }
    char *p = buffer;
    // The digits come from fabs(x), so the sign is written here; -0.5 would otherwise lose it. A
    // one-byte buffer has room only for the terminator.
    if (x < 0 && size > 1) {
        *p++ = '-';
        --size;
    }
    snprintf(p, size, "%.0f:%.0f:%.*f", d, m, n, s);
    char *point = strrchr(p, '.');
    if (point && !strchr(point, ':')) {
        char *last = p + strlen(p) - 1;
        // One digit stays after the point: 12.5 with n = 9 ends as 12:30:0.0.
        while (last > point + 1 && *last == '0')
            *last-- = '\0';
    }
}

void d_to_dmsstr(char *buffer, size_t size, double x) {
    d_to_dmsstr_spec(buffer, size, x, 9);
}
double degrees_within_turn(double degrees) {
    // The negated test also catches NaN. Larger values go through fmod, which bounds the loops
    // below to a few steps.
    if (!(std::fabs(degrees) <= 3600))
        degrees = std::fmod(degrees, 360.0);
    while (degrees < 0)
        degrees += 360;
    // Must follow the first loop: a tiny negative such as -1e-20 rounds to exactly 360 there and
    // becomes 0 here.
    while (degrees >= 360)
        degrees -= 360;
    return degrees;
}

} // extern "C"
