// The -Q option string of the shape-file import.

#include "shape_options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <strings.h>

namespace kestrum::imp {

namespace {

// Limits in bytes, tested with ">": an attribute name of exactly 12 passes, one of 13 is refused.
constexpr size_t kNameWidth = 12;
constexpr size_t kFontWidth = 258;
constexpr size_t kValueWidth = 256;

// Ignores case: "Color=1,2,3" with the prefix "color=" leaves "1,2,3". Without a match rest is not
// touched.
bool starts_with(const std::string &s, const char *prefix, std::string *rest) {
    const size_t n = std::char_traits<char>::length(prefix);
    if (s.size() < n || strncasecmp(s.c_str(), prefix, n) != 0)
        return false;
    *rest = s.substr(n);
    return true;
}

// The first blank-separated word of s; empty when there is none.
std::string word(const std::string &s) {
    // The cast to unsigned char is needed because isspace is undefined for negative values, which
    // bytes above 127 can be.
    size_t a = 0;
    while (a < s.size() && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    size_t b = a;
    while (b < s.size() && !std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    return s.substr(a, b - a);
}

// Integers separated by single commas, each after optional blanks, within [lo, hi]; what
// follows the last one is ignored.
bool integers(const std::string &s, long lo, long hi, long *out, int count) {
    // strtol skips blanks before a number, but the comma must follow the number directly: "1, 2,3"
    // is read, "1 ,2,3" is refused. On failure out may be partly filled.
    const char *p = s.c_str();
    for (int i = 0; i < count; ++i) {
        if (i > 0 && *p++ != ',')
            return false;
        char *end = nullptr;
        errno = 0;
        // On overflow strtol returns the limit of long, which can lie within lo and hi where long
        // has 32 bits. Only errno tells it apart, hence the reset before the call.
        const long v = std::strtol(p, &end, 10);
        if (end == p || errno == ERANGE || v < lo || v > hi)
            return false;
        out[i] = v;
        p = end;
    }
    return true;
}

// Expects type:name:size. "PostScriptBitmap:Times:12" gives the font "PSBitmap:Times" and a size
// of 120, or 3 for geodetic data. With fewer than two colons the whole word is passed over for the
// defaults.
void label_font(const std::string &w, bool geodetic, ShapeOptions *o) {
    std::string type = "TrueType", name = "Arial";
    double size = 8;
    const size_t first = w.find(':');
    const size_t second = first == std::string::npos ? first : w.find(':', first + 1);
    if (second != std::string::npos) {
        type = w.substr(0, first);
        name = w.substr(first + 1, second - first - 1);
        size = std::atof(w.c_str() + second + 1);
        // Written as a negation so that a NaN from atof falls back to 8 as well.
        if (!(size > 0))
            size = 8;
    }
    const auto is = [&type](const char *t) {
        return strncasecmp(type.c_str(), t, std::char_traits<char>::length(t)) == 0;
    };
    // An unknown type replaces the name too, but the size given still counts.
    if (is("TrueType"))
        o->font = "TrueType:" + name;
    else if (is("PostScriptBitmap"))
        o->font = "PSBitmap:" + name;
    else if (is("PostScriptStroke"))
        o->font = name;
    else
        o->font = "TrueType:Arial";
    // The default 8 becomes 2 for geodetic data and 80 otherwise; import_role takes the geodetic
    // size as thousandths of a degree.
    o->label_size = static_cast<float>(geodetic ? size / 4 : size * 10);
}

// Handles one piece between bars. Text that begins with no known option is ignored and counts as
// success; false refuses the whole string.
bool part(const std::string &p, bool geodetic, ShapeOptions *o, std::string *message) {
    std::string rest;
    if (starts_with(p, "importattribute=", &rest)) {
        const std::string w = word(rest);
        if (w.empty() || w.size() > kNameWidth) {
            *message = "The is an error in the importattribute option specified\nThe correct "
                       "form is: importattribute=<attribute_name>";
            return false;
        }
        o->attribute = w;
    } else if (starts_with(p, "labelfont=", &rest)) {
        const std::string w = word(rest);
        if (w.empty())
            return false;
        label_font(w, geodetic, o);
        // Measured after label_font has put its prefix on, so "TrueType:" uses up 9 of the bytes
        // allowed.
        if (o->font.size() > kFontWidth)
            return false;
    } else if (starts_with(p, "filter=", &rest)) {
        const std::string w = word(rest);
        // Splits at the first "=", so the value may hold more of them: NAME=A=B compares NAME with
        // "A=B". Both sides must be non-empty.
        const size_t eq = w.find('=');
        if (eq == 0 || eq == std::string::npos || eq + 1 == w.size() || eq > kNameWidth ||
            w.size() - eq - 1 > kValueWidth) {
            *message = "The is an error in the filter option specified\nThe correct form is: "
                       "filter=<attribute_name>=<attribute_value>";
            return false;
        }
        o->filter_attribute = w.substr(0, eq);
        o->filter_value = w.substr(eq + 1);
        o->filter_on = true;
    } else if (starts_with(p, "color=", &rest)) {
        long v[3];
        if (!integers(rest, INT16_MIN, INT16_MAX, v, 3)) {
            *message = "The is an error in the color option specified\nThe correct form is: "
                       "color=<red_value>,<green_value>,<blue_value>";
            return false;
        }
        // The range given to integers makes these casts lossless.
        o->red = int16_t(v[0]);
        o->green = int16_t(v[1]);
        o->blue = int16_t(v[2]);
    } else if (starts_with(p, "style=", &rest)) {
        long v[2];
        if (!integers(rest, INT32_MIN, INT32_MAX, v, 2)) {
            *message = "The is an error in the style option specified\nThe correct form is: "
                       "style=<line_style>,<fill_style>";
            return false;
        }
        o->line_style = int32_t(v[0]);
        o->fill_style = int32_t(v[1]);
    } else if (starts_with(p, "createlabel=yes", &rest)) {
        // No piece turns labels off again, but import_role does so when no importattribute was
        // given.
        o->create_labels = true;
    }
    return true;
}

} // namespace

// Stops at the first bad piece, with the settings of earlier pieces already in options, so a
// caller should not use them after false. A repeated option overrides the earlier one.
bool read_shape_options(const std::string &text, bool geodetic, ShapeOptions *options,
                        std::string *message) {
    message->clear();
    // Blanks are trimmed at the ends of the whole string only; one right after a bar keeps that
    // piece from matching any option.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t a = 0, b = text.size();
    while (a < b && blank(text[a]))
        ++a;
    while (b > a && blank(text[b - 1]))
        --b;
    const std::string s = text.substr(a, b - a);
    size_t start = 0;
    // "<=" lets an empty string or a bar at the end give an empty piece, which part accepts. In
    // "color=1,2,3|createlabel=yes" the bar is at 11, the second piece runs from 12 to the end at
    // 27, and start = 28 ends the loop.
    while (start <= s.size()) {
        size_t bar = s.find('|', start);
        if (bar == std::string::npos)
            bar = s.size();
        if (!part(s.substr(start, bar - start), geodetic, options, message))
            return false;
        start = bar + 1;
    }
    return true;
}

} // namespace kestrum::imp
