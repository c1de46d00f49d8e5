// The font list of vector text: the built-in PostScript fonts with their compiled-in width tables,
// and the machine's TrueType fonts found through fontconfig and measured through FreeType at 1000
// units per em, character codes taken as Windows code page 1252.

#include "kestrum/vector/vector_fonts.h"

#include "font_widths.h"
#include "kestrum/platform/error_codes.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

using kestrum::vector::kBuiltinFontCount;
using kestrum::vector::kBuiltinFonts;

namespace {

struct FontEntry {
    std::string name;
    const int16_t *widths;
    int kind;
};

struct FontList {
    std::vector<FontEntry> entries;
    std::vector<const char *> names;
    std::unordered_map<std::string, size_t> index; // the first entry of each name
    std::vector<std::unique_ptr<int16_t[]>> measured;
    std::string default_name;
};

// Code page 1252 at 0x80..0x9F; every other code is its own Unicode code point.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

uint32_t cp1252_to_unicode(unsigned code) {
    return code >= 0x80 && code < 0xA0 ? kCp1252High[code - 0x80] : code;
}

bool has_word(const std::string &name, const std::string &word) {
    return name.find(word) != std::string::npos;
}

// "TrueType:" and the style's full name with the words of its style name that it lacks (not
// "Regular"), " Italic" and " Bold" as the style has them, every run of blanks one "-".
std::string truetype_name(const std::string &full, const std::string &style, bool italic,
                          bool bold) {
    std::string name = full;
    size_t start = 0;
    while (start < style.size()) {
        size_t end = style.find(' ', start);
        if (end == std::string::npos)
            end = style.size();
        std::string word = style.substr(start, end - start);
        if (!word.empty() && word != "Regular" && !has_word(name, word))
            name += " " + word;
        start = end + 1;
    }
    if (italic && !has_word(name, "Italic"))
        name += " Italic";
    if (bold && !has_word(name, "Bold"))
        name += " Bold";
    std::string out = "TrueType:";
    bool blank = false;
    for (char c : name) {
        if (c == ' ') {
            blank = true;
            continue;
        }
        if (blank)
            out += '-';
        blank = false;
        out += c;
    }
    if (blank)
        out += '-';
    return out;
}

std::unique_ptr<int16_t[]> measure(FT_Library library, const char *file, int index) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, file, index, &face) != 0)
        return nullptr;
    bool symbol = false;
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
        symbol = FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0;
    double units = face->units_per_EM > 0 ? face->units_per_EM : 1000.0;
    auto widths = std::make_unique<int16_t[]>(256);
    for (unsigned c = 0; c < 256; ++c) {
        FT_UInt glyph = FT_Get_Char_Index(face, symbol ? 0xF000 + c : cp1252_to_unicode(c));
        FT_Fixed advance = 0;
        if (FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance) == 0)
            widths[c] =
                static_cast<int16_t>(std::lround(static_cast<double>(advance) * 1000.0 / units));
    }
    FT_Done_Face(face);
    return widths;
}

void add_truetype_fonts(FontList &list) {
    FcConfig *config = FcInitLoadConfigAndFonts();
    if (!config)
        return;
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8 *>("TrueType"));
    FcObjectSet *objects =
        FcObjectSetBuild(FC_FULLNAME, FC_STYLE, FC_SLANT, FC_WEIGHT, FC_FILE, FC_INDEX, nullptr);
    FcFontSet *fonts = FcFontList(config, pattern, objects);
    FT_Library library = nullptr;
    std::set<std::string> seen;
    if (fonts && FT_Init_FreeType(&library) == 0) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcPattern *font = fonts->fonts[i];
            FcChar8 *full = nullptr, *style = nullptr, *file = nullptr;
            int slant = 0, weight = 0, index = 0;
            if (FcPatternGetString(font, FC_FULLNAME, 0, &full) != FcResultMatch ||
                FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch)
                continue;
            FcPatternGetString(font, FC_STYLE, 0, &style);
            FcPatternGetInteger(font, FC_SLANT, 0, &slant);
            FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(font, FC_INDEX, 0, &index);
            std::string name = truetype_name(reinterpret_cast<const char *>(full),
                                             style ? reinterpret_cast<const char *>(style) : "",
                                             slant != FC_SLANT_ROMAN, weight >= FC_WEIGHT_BOLD);
            if (!seen.insert(name).second)
                continue;
            std::unique_ptr<int16_t[]> widths =
                measure(library, reinterpret_cast<const char *>(file), index);
            if (!widths)
                continue;
            list.entries.push_back({name, widths.get(), KSVEC_FONT_TRUETYPE});
            list.measured.push_back(std::move(widths));
        }
        FT_Done_FreeType(library);
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
}

std::string default_font(const std::vector<FontEntry> &entries) {
    for (const FontEntry &e : entries)
        if (e.kind == KSVEC_FONT_TRUETYPE &&
            (has_word(e.name, "Arial") || has_word(e.name, "Courier") || has_word(e.name, "Times")))
            return e.name;
    for (const FontEntry &e : entries)
        if (e.kind == KSVEC_FONT_TRUETYPE)
            return e.name;
    return entries.empty() ? "NO FONT" : entries.front().name;
}

const FontList &fonts() {
    static FontList list;
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < kBuiltinFontCount; ++i)
            list.entries.push_back({std::string("PSBitmap:") + kBuiltinFonts[i].name,
                                    kBuiltinFonts[i].widths, KSVEC_FONT_PSBITMAP});
        for (int i = 0; i < kBuiltinFontCount; ++i)
            list.entries.push_back(
                {kBuiltinFonts[i].name, kBuiltinFonts[i].widths, KSVEC_FONT_PLAIN});
        add_truetype_fonts(list);
        // The "PSBitmap:" and "TrueType:" blocks in byte order; the plain block as listed.
        auto by_name = [](const FontEntry &a, const FontEntry &b) { return a.name < b.name; };
        auto plain = list.entries.begin() + kBuiltinFontCount;
        auto truetype = plain + kBuiltinFontCount;
        std::stable_sort(list.entries.begin(), plain, by_name);
        std::stable_sort(truetype, list.entries.end(), by_name);
        for (size_t i = 0; i < list.entries.size(); ++i) {
            list.names.push_back(list.entries[i].name.c_str());
            list.index.emplace(list.entries[i].name, i);
        }
        list.default_name = default_font(list.entries);
    });
    return list;
}

} // namespace

namespace kestrum::vector {

const int16_t *font_widths_of(const char *name) {
    const FontList &list = fonts();
    auto it = name ? list.index.find(name) : list.index.end();
    return it == list.index.end() ? nullptr : list.entries[it->second].widths;
}

} // namespace kestrum::vector

extern "C" {

int font_name_list(const char *const **names, int *count) {
    const FontList &list = fonts();
    *names = list.names.data();
    *count = static_cast<int>(list.names.size());
    return 0;
}

int font_name_from_index(const char **name, int index) {
    const FontList &list = fonts();
    if (index < 0 || static_cast<size_t>(index) >= list.names.size())
        return kss_error::internal_error("font_name_from_index: passed an out of range index");
    *name = list.names[static_cast<size_t>(index)];
    return 0;
}

int font_metric_from_name(const int16_t **widths, const char *name) {
    const int16_t *found = kestrum::vector::font_widths_of(name);
    if (!found)
        return kss_error::internal_error(
            "font_metric_from_name: couldn't find default font metric");
    *widths = found;
    return 0;
}

const char *KSVEC_get_vector_default_font_name(void) {
    return fonts().default_name.c_str();
}

} // extern "C"
