// Readers of the records of a CEOS CD-ROM scene.

#include "ceos_scene.h"

#include <cstring>
#include <strings.h>

namespace ceos {

namespace {

// The bytes of a field, stopped at the record's end.
std::string field(const unsigned char *record, size_t size, size_t offset, size_t width) {
    // This test also keeps size - offset below from wrapping round.
    if (offset >= size)
        return {};
    // In an 80-byte record, 17 bytes asked for at offset 76 give 4. Callers therefore see a
    // shorter string, not an error.
    const size_t n = offset + width > size ? size - offset : width;
    return std::string(reinterpret_cast<const char *>(record) + offset, n);
}

bool starts_any_case(const std::string &text, const char *prefix) {
    const size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// A word: the field's text from its first character that is not a blank.
std::string word_at(const unsigned char *record, size_t size, size_t offset, size_t width) {
    std::string w = field(record, size, offset, width);
    const size_t start = w.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : w.substr(start);
}

} // namespace

// Skips leading blanks and stops at the first character that is not a digit: "  512 " gives 512
// and "12A4" gives 12. A field without digits gives -1, which keeps it apart from a real zero. The
// fields read in this file are at most 8 wide, far from overflowing.
int64_t decimal_at(const unsigned char *record, size_t size, size_t offset, size_t width) {
    const std::string f = field(record, size, offset, width);
    size_t k = 0;
    while (k < f.size() && f[k] == ' ')
        ++k;
    int64_t value = -1;
    for (; k < f.size() && f[k] >= '0' && f[k] <= '9'; ++k)
        value = (value < 0 ? 0 : value) * 10 + (f[k] - '0');
    return value;
}

// Both the agency and the facility word must match at their start, in any case. On failure v may
// still hold a layout or a platform, so it is valid only when true is returned.
bool read_volume_descriptor(const unsigned char *record, size_t size, Volume *v) {
    *v = Volume{};
    if (!starts_any_case(word_at(record, size, 140, 8), "NASDA") ||
        !starts_any_case(word_at(record, size, 148, 12), "EOC-HMCS"))
        return false;
    const std::string product = field(record, size, 76, 17);
    // The layout: where "BSQ" or "BIL" first begins from 76 to 90.
    for (size_t k = 0; k + 3 <= product.size() && k <= 14; ++k) {
        if (strncasecmp(product.c_str() + k, "BSQ", 3) == 0) {
            v->layout = kBandSequential;
            break;
        }
        if (strncasecmp(product.c_str() + k, "BIL", 3) == 0) {
            v->layout = kBandInterleaved;
            break;
        }
    }
    auto at = [&](size_t offset, size_t width) { return field(record, size, offset, width); };
    // Compares the whole field, so one cut short by the record's end does not match.
    auto is = [](const std::string &text, const char *what) {
        return strcasecmp(text.c_str(), what) == 0;
    };
    if (is(at(76, 7), "LANDSAT")) {
        v->platform = "LANDSAT";
        // Any LANDSAT product not marked MSS is taken as TM.
        v->sensor = is(at(86, 3), "MSS") ? "MSS" : "TM";
    } else if (is(at(76, 2), "SP")) {
        v->platform = "SPOT";
        const std::string letter = at(80, 1);
        if (is(letter, "P"))
            v->sensor = "PAN";
        else if (is(letter, "X"))
            v->sensor = "XS";
    } else if (is(at(76, 4), "JERS")) {
        v->platform = "JERS";
        if (is(at(83, 4), "VNIR"))
            v->sensor = "VNIR";
        else if (is(at(83, 4), "SWIR"))
            v->sensor = "SWIR";
        else if (is(at(83, 3), "SAR"))
            v->sensor = "SAR";
    } else if (is(at(76, 4), "EERS")) {
        v->platform = "EERS";
        if (is(at(83, 3), "AIM"))
            v->sensor = "AIM";
        else if (is(at(83, 3), "SAR"))
            v->sensor = "SAR";
    } else if (is(at(76, 3), "MOS")) {
        v->platform = "MOS";
        if (is(at(82, 5), "MESSR"))
            v->sensor = "MESSR";
        else if (is(at(82, 3), "MSR"))
            v->sensor = "MSR";
    }
    // A known platform with an unknown sensor is refused; a layout that was not found is not.
    return !v->platform.empty() && !v->sensor.empty();
}

bool read_file_pointer(const unsigned char *record, size_t size, int64_t *first_record,
                       int64_t *image_record) {
    bool imagery = false;
    // The letters must be capitals, and the second condition keeps the pair inside a short record.
    for (size_t k = 36; k <= 62 && k + 2 <= size; ++k)
        if (record[k] == 'I' && record[k + 1] == 'M') {
            imagery = true;
            break;
        }
    if (!imagery)
        return false;
    *first_record = decimal_at(record, size, 108, 8);
    *image_record = decimal_at(record, size, 116, 8);
    // True only means that the record points to imagery. Either number is -1 if its field has no
    // digits.
    return true;
}

int32_t cell_type_of_depth(const unsigned char *f, size_t size, int *bytes) {
    const int64_t bits = decimal_at(f, size, 0, 4);
    if (bits == 16) {
        *bytes = 2;
        return 3; // unsigned 16-bit
    }
    if (bits == 32) {
        *bytes = 4;
        return 4; // unsigned 32-bit
    }
    *bytes = 1;
    // Every other depth, including an unreadable one, counts as 8 bits.
    return 2; // unsigned 8-bit
}

bool read_image_descriptor(const unsigned char *record, size_t size, int32_t *lines,
                           int32_t *cells) {
    const int64_t l = decimal_at(record, size, 239, 5);
    const int64_t c = decimal_at(record, size, 252, 4);
    // The lower limits also catch the -1 of a field without digits. The outputs are written only
    // after both numbers pass.
    if (l < 1 || c < 1 || l > INT32_MAX)
        return false;
    *lines = static_cast<int32_t>(l);
    *cells = static_cast<int32_t>(c);
    return true;
}

// Null means no prefix is known, as for MOS or for JERS with SAR, and callers must allow for it.
// The exact comparisons work because read_volume_descriptor stores its own capital spellings, not
// the record's text.
const char *image_prefix(const Volume &v) {
    if (v.platform == "JERS" && (v.sensor == "VNIR" || v.sensor == "SWIR"))
        return "imop";
    if (v.platform == "LANDSAT" || v.platform == "SPOT")
        return "imgy";
    return nullptr;
}

int band_count(const Volume &v) {
    if (v.platform == "LANDSAT" && v.sensor == "TM")
        return 7;
    // JERS gives three bands whatever its sensor, whereas SPOT does so only for XS.
    if ((v.platform == "SPOT" && v.sensor == "XS") || v.platform == "JERS")
        return 3;
    return 1;
}

} // namespace ceos
