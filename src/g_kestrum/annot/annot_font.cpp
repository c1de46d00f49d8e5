// The program's table of the font names of text objects and the kit fonts they are drawn with:
// filled once from the vector library's font list, matched to the kit's families, and grown by
// each name a vector file brings that the table did not hold.
#include "annot_font.h"

#include "annot_font_match.h"
#include "annot_state.h"

#include "kestrum/vector/vector_fonts.h"
#include "rovuzu/vfont.h"

#include <strings.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct FontNameTable {
    std::vector<FontNameEntry> entries;
    FontMatchKit kit;
    std::unordered_map<std::string, size_t> map; // font name (exact) to its entry
    bool map_built = false;
} table;

std::string strip(const std::string &s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}

void read_kit_families(FontMatchKit &kit) {
    kit.families.clear();
    for (int i = 0; i < vfontGetFamilyCount(); i++) {
        KitFontFamily f;
        f.name = vfontGetFamilyAt(i) ? vfontGetFamilyAt(i) : "";
        f.lower = f.name;
        for (char &c : f.lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (int k = 0; k < vfontGetFamilyFaceCount(i); k++)
            f.faces.emplace_back(vfontGetFamilyFaceAt(i, k) ? vfontGetFamilyFaceAt(i, k) : "");
        kit.families.push_back(std::move(f));
    }
    kit.face_texts = font_face_texts(kit.families);
    kit.check = [](const std::string &candidate) {
        return annot_font_check_kit(candidate.c_str());
    };
}

void build_map() {
    table.map.clear();
    for (size_t i = 0; i < table.entries.size(); i++)
        table.map.emplace(table.entries[i].name, i);
    table.map_built = true;
}

} // namespace

void annot_font_table_init() {
    if (!table.entries.empty())
        return;
    const char *const *names = nullptr;
    int count = 0;
    font_name_list(&names, &count);
    for (int i = 0; i < count && names; i++)
        table.entries.push_back({names[i] ? names[i] : "", std::nullopt, 0});
    read_kit_families(table.kit);
    annot_font_match(1);
    build_map();
}

void annot_font_match(int verify) {
    annot_font_open_screen_dc();
    font_match(table.entries, table.kit, verify != 0);
    annot_font_close_screen_dc();
}

int annot_font_lookup(const char **kit_name, const char *font_name) {
    if (table.entries.empty())
        return -1;
    if (!table.map_built)
        build_map();
    auto it = font_name ? table.map.find(font_name) : table.map.end();
    *kit_name = it == table.map.end() || !table.entries[it->second].kit
                    ? nullptr
                    : table.entries[it->second].kit->c_str();
    return 0;
}

const char *annot_font_kit_name(const char *font_name) {
    const char *found = nullptr;
    if (!font_name)
        return annot_font_lookup(&found, "Courier") != 0 ? nullptr : found;
    if (annot_font_lookup(&found, font_name) != 0)
        return font_name;
    if (table.map.count(font_name))
        return found;
    table.entries.push_back({font_name, std::nullopt, 0});
    annot_font_match(1);
    // Every entry yields its name's current kit font name: the map holds entry positions.
    table.map.emplace(font_name, table.entries.size() - 1);
    const FontNameEntry &e = table.entries.back();
    return e.kit ? e.kit->c_str() : nullptr;
}

bool annot_font_check_kit(const char *candidate) {
    if (!candidate)
        return false;
    const std::string spec = "family:" + font_kit_normalise(candidate) + "-size:22";
    vfont *f = vfontFindScribed(spec.c_str());
    if (!f)
        return false;
    const std::string c = candidate;
    const std::string family = strip(c.substr(0, c.find('-')));
    const char *found = vfontGetFoundFamilyName(f);
    if (strcasecmp(family.c_str(), found ? found : "") != 0)
        return false;
    return annot_font_is_truetype(f);
}

bool annot_font_is_truetype(const vfont *font) {
    return font && annot_font_native_handle(font) && vfontIsTrueType(font);
}

const char *annot_font_native_handle(const vfont *font) {
    const char *file = font ? vfontGetFile(font) : nullptr;
    return file && *file ? file : nullptr;
}

// The font files are asked of fontconfig directly: there is no screen context to hold open.
void annot_font_open_screen_dc() {}
void annot_font_close_screen_dc() {}

std::vector<std::string> annot_font_table_rows() {
    std::vector<std::string> rows;
    for (const FontNameEntry &e : table.entries) {
        std::string file;
        if (e.kit) {
            const std::string spec = "family:" + *e.kit + "-size:22";
            if (vfont *f = vfontFindScribed(spec.c_str()))
                file = vfontGetFile(f) ? vfontGetFile(f) : "";
        }
        rows.push_back(e.name + "|" + e.kit.value_or("") + "|" + file);
    }
    return rows;
}
