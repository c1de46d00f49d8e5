// The 4.2 layout's codes for line widths, text sizes, fonts and quarter-turn rotations.

#include "kestrum/platform/memory.h"
#include "kestrum/vector/old_vector.h"

#include <cmath>

namespace {

// Maps widths, sizes, fonts and angles to the small codes of the 4.2 layout and back. Each pair of
// functions must keep to the same numbering; for fonts the code is the index in this table, which
// font_name_to_old repeats by hand.
const char *const kOldFonts[] = {"Times", "Courier", "Helvetica", "NewCenturySchlbk", "Symbols"};

} // namespace

extern "C" {

int line_size_to_old(double width) {
    if (width < 3)
        return 0;
    if (width < 5)
        return 1;
    if (width < 7)
        return 2;
    if (width < 9)
        return 3;
    if (width < 11)
        return 4;
    return 5;
}

double old_line_size(double value) {
    double code = std::trunc(value);
    // Code 2 gives 1 + 2 * 2 = 5, which line_size_to_old turns back into 2. A value outside 0 to 6
    // is taken as a width already and returned unchanged.
    return code >= 0 && code <= 6 ? 1 + 2 * code : value;
}

int font_size_to_old(double size) {
    if (size < 10)
        return 0;
    if (size < 12)
        return 1;
    if (size < 14)
        return 2;
    if (size < 18)
        return 3;
    if (size < 22)
        return 4;
    return 5;
}

double old_font_size(double value) {
    static const double sizes[] = {8, 10, 12, 14, 18, 24};
    double code = std::trunc(value);
    // The fraction is cut first, so 3.7 gives 14; an unknown code gives 8.
    return code >= 0 && code <= 5 ? sizes[static_cast<int>(code)] : 8;
}

int font_name_to_old(const char *font) {
    if (font) {
        if (KSS_strcasecmp(font, "Times") == 0)
            return 0;
        if (KSS_strcasecmp(font, "Helvetica") == 0)
            return 2;
        if (KSS_strcasecmp(font, "NewCenturySchlbk") == 0)
            return 3;
        if (KSS_strcasecmp(font, "Symbols") == 0)
            return 4;
    }
    // A null or unlisted name becomes Courier.
    return 1;
}

const char *old_font_name(int code) {
    return code >= 0 && code <= 4 ? kOldFonts[code] : nullptr;
}

int degrees_to_old_rotate(double degrees) {
    if (degrees > 45 && degrees < 135)
        return 1;
    if (degrees > 134 && degrees < 225)
        return 2;
    if (degrees > 224 && degrees < 315)
        return 3;
    // Angles up to 45, from 315 on, and negative ones count as unturned.
    return 0;
}

int old_rotate_to_degrees(int code) {
    switch (code) {
    case 1:
        return 90;
    case 2:
        return 180;
    case 3:
        return 270;
    default:
        return 0;
    }
}

// Old elements hold their angles in radians.
float convert_rad_to_degrees(double angle) {
    return static_cast<float>(angle * (180.0 / 3.141592653589793));
}

} // extern "C"
