/*
 * Cuts the text of a scene header into tokens and finds each value by its distance from a keyword
 * token. add_header_bands turns the band list of one header into slots, and the number of slots
 * already present decides the wavelength text and factor of the next, so headers must be added in
 * the order reflective, thermal, pan. set_factors comes after the last header, since it rescales
 * the factors of all slots together. The georeferencing and cell size are separate look-ups in the
 * thermal and pan texts. No state is kept between calls outside the caller's slot vector.
 */
#include "fastl7a_scene.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace fastl7a {

namespace {

// The two ways of cutting serve different values. With band_delimiters a file name falls into its
// parts; without it a number such as 500000.000 stays one token.
bool is_delimiter(char c, bool band_delimiters) {
    switch (c) {
    case ' ':
    case '=':
    case '"':
    case '\t':
    case '\n':
    case '/':
        return true;
    case '_':
    case '.':
        return band_delimiters;
    default:
        return false;
    }
}

// The tokens are views into the text, which must outlive them. A run of delimiters counts as one
// cut, so no token is empty: LINE = "6600" gives LINE and 6600.
std::vector<std::string_view> tokens(std::string_view text, bool band_delimiters) {
    std::vector<std::string_view> out;
    size_t k = 0;
    while (k < text.size()) {
        while (k < text.size() && is_delimiter(text[k], band_delimiters))
            ++k;
        const size_t start = k;
        while (k < text.size() && !is_delimiter(text[k], band_delimiters))
            ++k;
        if (k > start)
            out.push_back(text.substr(start, k - start));
    }
    return out;
}

bool equal_ci(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts are needed because tolower is undefined for negative char values other than EOF.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

struct SlotText {
    const char *wavelength;
    const char *resolution;
    int factor;
};
// Indexed by a slot's position in the scene, not by its band character: six reflective bands, two
// thermal, then pan. The factor is the cell size over 15 m, so 30 m gives 2 and 60 m gives 4.
constexpr SlotText kSlots[kMaxSlots] = {
    {" 0.45 - 0.52", " (30m)", 2}, {" 0.53 - 0.61", " (30m)", 2}, {" 0.63 - 0.69", " (30m)", 2},
    {" 0.78 - 0.90", " (30m)", 2}, {" 1.55 - 1.75", " (30m)", 2}, {" 2.09 - 2.35", " (30m)", 2},
    {" 10.4 - 12.5", " (60m)", 4}, {" 10.4 - 12.5", " (60m)", 4}, {" 0.52 - 0.9", " (15m)", 1},
};

// A count or zone read from the text: whole, within 0 to 1e8, else 0.
int whole(double v) {
    // Written as a negation so that NaN fails too; the bounds keep the conversion to int defined.
    // Negative values pass and are cut toward zero, -12.7 to -12, so callers apply max or abs
    // themselves.
    if (!(v > -1e8 && v < 1e8))
        return 0;
    return static_cast<int>(v);
}

bool thermal(char band) {
    return band == 'L' || band == 'H' || band == 'l' || band == 'h';
}

} // namespace

std::string keyword_value(std::string_view text, std::string_view keyword, int occurrence, int skip,
                          bool band_delimiters) {
    const std::vector<std::string_view> all = tokens(text, band_delimiters);
    int seen = 0;
    for (size_t k = 0; k < all.size(); ++k) {
        // The count goes up only on a match, as || skips the right side otherwise. Whole tokens
        // are compared, so "LINES" is no match for "LINE".
        if (!equal_ci(all[k], keyword) || ++seen < occurrence)
            continue;
        // A negative skip counts as 0. If the place lies past the last token the result is empty,
        // and no later match is tried.
        const size_t at = k + 1 + static_cast<size_t>(std::max(skip, 0));
        return at < all.size() ? std::string(all[at]) : std::string();
    }
    return std::string();
}

double keyword_number(std::string_view text, std::string_view keyword, int occurrence, int skip,
                      bool band_delimiters) {
    const std::string v = keyword_value(text, keyword, occurrence, skip, band_delimiters);
    // strtod reads the longest numeric start, so "30.0m" gives 30. A missing keyword, plain text,
    // infinity and NaN give 0, which callers cannot tell from a written 0.
    const double d = v.empty() ? 0.0 : std::strtod(v.c_str(), nullptr);
    return std::isfinite(d) ? d : 0.0;
}

HeaderKind kind_of_name(std::string_view name) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Runs one step past the end so that the last part is stored as well.
    // "L71015033_03320000101_HRF.FST" gives four parts, of which the third, HRF, marks a
    // reflective header.
    for (size_t k = 0; k <= name.size(); ++k)
        if (k == name.size() || name[k] == '_' || name[k] == '.') {
            parts.push_back(name.substr(start, k - start));
            start = k + 1;
        }
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || equal_ci(name.substr(dot), ".kss"))
        return kNoHeader;
    // The tests are not exclusive: a later match replaces an earlier one, so reflective wins over
    // pan and pan over thermal.
    HeaderKind kind = kNoHeader;
    const std::string_view fourth = parts.size() > 3 ? parts[3] : std::string_view();
    const std::string_view third = parts.size() > 2 ? parts[2] : std::string_view();
    if (equal_ci(fourth, "thm") || equal_ci(third, "HTM"))
        kind = kThermal;
    if (equal_ci(fourth, "pan") || equal_ci(third, "HPN"))
        kind = kPan;
    if (equal_ci(fourth, "ref") || equal_ci(third, "HRF"))
        kind = kReflective;
    return kind;
}

// Each character of the token after PRESENT becomes one slot, and all slots of a header share its
// cells and lines. A text without that keyword adds nothing.
void add_header_bands(std::string_view text, std::vector<Slot> *slots) {
    const std::string present = keyword_value(text, "PRESENT", 1, 0, true);
    // The number after LINE is the cells of a line and the one after BAND the lines of a band, as
    // in "PIXELS PER LINE= 6600 LINES PER BAND= 6000". Negative counts become 0.
    const int cells = std::max(0, whole(keyword_number(text, "LINE", 1, 0, true)));
    const int lines = std::max(0, whole(keyword_number(text, "BAND", 1, 0, true)));
    // The file name is cut at "_", so these are its first two parts, from which the band file
    // names are built.
    const std::string first = keyword_value(text, "FILENAME", 1, 0, true);
    const std::string second = keyword_value(text, "FILENAME", 1, 1, true);
    for (char c : present) {
        // Keeps the index into kSlots within the table; further characters are dropped.
        if (slots->size() >= size_t{kMaxSlots})
            return;
        const SlotText &t = kSlots[slots->size()];
        Slot s;
        s.band = c;
        s.cells = cells;
        s.lines = lines;
        s.factor = t.factor;
        const bool th = thermal(c);
        char number[16];
        std::snprintf(number, sizeof number, th ? "BAND6%c" : "BAND%c", c);
        s.name = std::string(number) + t.wavelength + t.resolution;
        // This name is tried first, and it gives every slot at least one entry in files.
        s.files.push_back(std::string(number) + ".DAT");
        char tail[16];
        if (th)
            std::snprintf(tail, sizeof tail, "_B6%c.FST", (c == 'L' || c == 'l') ? '1' : '2');
        else
            std::snprintf(tail, sizeof tail, "_B%c0.FST", c);
        // With the parts L71015033 and 03320000101, band 1 gives L71015033_03320000101_B10.FST;
        // the thermal bands L and H end in _B61.FST and _B62.FST.
        const std::string built = first + "_" + second + tail;
        s.files.push_back(built);
        // Also tries the name with the third character changed between 1 and 2, here
        // L72015033_03320000101_B10.FST. The length test guards the index.
        if (first.size() > 2 && (first[2] == '1' || first[2] == '2')) {
            std::string other = built;
            other[2] = first[2] == '1' ? '2' : '1';
            s.files.push_back(other);
        }
        slots->push_back(std::move(s));
    }
}

// Divides by the smallest factor present. Without a pan band the factors 2 and 4 become 1 and 2;
// with one they stay 2, 4 and 1. The table holds only 1, 2 and 4, so the division is exact.
void set_factors(std::vector<Slot> *slots) {
    int finest = 0;
    for (const Slot &s : *slots)
        finest = finest == 0 ? s.factor : std::min(finest, s.factor);
    for (Slot &s : *slots)
        s.factor = finest > 0 ? s.factor / finest : 1;
}

Georef read_georef(std::string_view text) {
    Georef g;
    g.projection = keyword_value(text, "PROJECTION", 1, 0, false);
    g.zone = std::abs(whole(keyword_number(text, "ZONE", 1, 0, false)));
    // The tokens after UL are taken as longitude, latitude, easting and northing. The latitude's
    // last letter decides the hemisphere, and anything but a capital S counts as north.
    const std::string hemisphere = keyword_value(text, "UL", 1, 1, false);
    g.south = !hemisphere.empty() && hemisphere.back() == 'S';
    g.easting = keyword_number(text, "UL", 1, 2, false);
    g.northing = keyword_number(text, "UL", 1, 3, false);
    g.datum = keyword_value(text, "DATUM", 1, 0, false);
    g.angle = keyword_number(text, "ANGLE", 1, 0, false);
    return g;
}

double read_cell_size(std::string_view text) {
    // Takes the value after the third SIZE token; a text with fewer gives 0.
    return keyword_number(text, "SIZE", 3, 0, false);
}

} // namespace fastl7a
