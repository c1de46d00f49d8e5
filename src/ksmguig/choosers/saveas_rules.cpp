// The save-as dialog's rules that need no toolkit (see saveas_rules.h).
#include "saveas_rules.h"

#include "kestrum/records/rasterinfo.h"
#include "kestrum/util/numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace saveas {
namespace {

bool is_integer_type(int32_t t) {
    return t >= CellType_Unsigned8BitInteger && t <= CellType_Signed32BitInteger;
}

// The text as a finite number, as the kit reads a real item: the whole text but trailing blanks.
// Infinity and NaN words are left to the word rules.
bool read_number(const std::string &text, double *out) {
    const char *s = text.c_str();
    char *end = nullptr;
    errno = 0;
    double v = std::strtod(s, &end);
    if (end == s)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end || errno == ERANGE || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

// The whole part of v wrapped into `bits` bits, unsigned or signed. Done in floating point so
// that no value, however large, overflows an integer conversion.
double wrap(double v, int bits, bool is_signed) {
    const double span = std::ldexp(1.0, bits);
    double r = std::fmod(std::trunc(v), span); // in (-span, span)
    if (r < 0)
        r += span;
    if (is_signed && r >= span / 2)
        r -= span;
    return r;
}

// A finite value converted to an integer cell type.
double to_integer_type(int32_t t, double v) {
    switch (t) {
    case CellType_Unsigned8BitInteger:
        return wrap(std::fabs(v), 8, false);
    case CellType_Unsigned16BitInteger:
        return wrap(std::fabs(v), 16, false);
    case CellType_Unsigned32BitInteger:
        return wrap(std::fabs(v), 32, false);
    case CellType_Signed8BitInteger:
        return wrap(v, 8, true);
    case CellType_Signed16BitInteger:
        return wrap(v, 16, true);
    default:
        return wrap(v, 32, true);
    }
}

std::string printed(const char *format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// Whole numbers print in full ("%d"; unsigned 32-bit values above 2^31 stay positive, so the
// text reads back as the same null value).
std::string integer_text(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    return buf;
}

std::string trimmed(const std::string &s) {
    auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// -1 minus infinity, 1 plus infinity, 0 any other word.
int infinity_word(const std::string &word) {
    for (const char *w : {"-INF", "-INFINITY"})
        if (strcasecmp(word.c_str(), w) == 0)
            return -1;
    for (const char *w : {"+INF", "INF", "+INFINITY", "INFINITY"})
        if (strcasecmp(word.c_str(), w) == 0)
            return 1;
    return 0;
}

} // namespace

void check_null_value(int32_t cell_type, std::string &text, NullValue &null) {
    double v = 0;
    if (read_number(text, &v)) {
        if (is_integer_type(cell_type)) {
            v = to_integer_type(cell_type, v);
            text = integer_text(v);
        } else {
            text = printed("%G", v);
        }
        null.value = v;
        null.set = 1;
        return;
    }
    const std::string word = trimmed(text);
    if (word.empty()) {
        text.clear();
        null = NullValue{};
        return;
    }
    if (!null.set) {
        text.clear();
        return;
    }
    const int inf = infinity_word(word);
    if (is_integer_type(cell_type)) {
        double stored = std::isfinite(null.value) ? null.value : 0.0;
        null.value = to_integer_type(cell_type, stored);
        text = integer_text(null.value);
        return;
    }
    if (inf)
        null.value = inf < 0 ? -HUGE_VAL : HUGE_VAL;
    if (cell_type == CellType_IEEE4ByteReal)
        null.value = static_cast<double>(static_cast<float>(null.value));
    text = printed("%G", null.value);
}

int32_t bytes_per_cell(int32_t cell_type) {
    int size = celltypesize(cell_type);
    return size > 0 ? size : 1;
}

int64_t own_format_estimate(int32_t width, int32_t height, int32_t bands, int32_t bytes) {
    if (width <= 0 || height <= 0 || bands <= 0 || bytes <= 0)
        return 0;
    int64_t e = 0;
    if (__builtin_mul_overflow(int64_t{width} * height, int64_t{bands} * bytes, &e))
        return INT64_MAX;
    return e;
}

std::string file_size_text(int64_t estimate) {
    if (estimate == 0)
        return "File Size: Unknown";
    const double e = static_cast<double>(estimate);
    const char *unit = " bytes";
    double shown = e;
    if (estimate > 1073741824LL) {
        shown = e / 1073741824.0;
        unit = " GB";
    } else if (estimate > 1048576LL) {
        shown = e / 1048576.0;
        unit = " MB";
    } else if (estimate > 1024LL) {
        shown = e / 1024.0;
        unit = " Kb";
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "File Size:%.2f%s", shown, unit);
    return buf;
}

bool exceeds_format_limit(const char *translator_description, int64_t estimate) {
    return translator_description && strcasecmp(translator_description, "GeoTIFF/TIFF") == 0 &&
           estimate > 4294967295LL;
}

int32_t follow_extent(int32_t cells, double along, double across) {
    if (!(across != 0) || !std::isfinite(along) || !std::isfinite(across))
        return 0;
    double v = ksm_anint(static_cast<double>(cells) * along / across);
    if (!std::isfinite(v) || v > INT32_MAX || v < INT32_MIN)
        return 0;
    return static_cast<int32_t>(v);
}

int32_t cells_from_inches(int32_t dpi, double inches) {
    double v = std::trunc(static_cast<double>(dpi) * inches);
    if (!std::isfinite(v) || v > INT32_MAX || v < INT32_MIN)
        return 0;
    return static_cast<int32_t>(v);
}

int32_t cells_from_cell_size(int32_t cells, double size, double nominal) {
    double v = std::trunc(static_cast<double>(cells) / (size / nominal));
    if (!(v < double(INT32_MAX)))
        return INT32_MAX;
    return v > double(INT32_MIN) ? static_cast<int32_t>(v) : INT32_MIN;
}

} // namespace saveas
