// Font names as a vector file may carry them (one per line), matched against a fixed list of kit
// families: the matching ends, every name gets a kit font name, and normalising a kit font name
// again changes nothing.
#include "annot_font_match.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const FontMatchKit &kit() {
    static const FontMatchKit k = [] {
        FontMatchKit m;
        const std::vector<std::pair<std::string, std::vector<std::string>>> families = {
            {"Arial", {"Regular", "Bold", "Italic", "Bold Italic"}},
            {"Courier New", {"Regular", "Bold"}},
            {"Times New Roman", {"Regular", "Italic"}},
            {"Swiss", {"Regular"}},
            {"Nimbus Sans [urw]", {"Regular"}},
            {"ITC Avant Garde Gothic", {"Book"}},
            {"Zapf Chancery", {"Medium Italic"}},
            {"Wingdings", {"Regular"}}};
        for (const auto &[name, faces] : families) {
            std::string lower = name;
            for (char &c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            m.families.push_back({name, lower, faces});
        }
        m.face_texts = font_face_texts(m.families);
        // TrueType: candidates of the first three families.
        m.check = [](const std::string &c) {
            return c.rfind("Arial", 0) == 0 || c.rfind("Courier New", 0) == 0 ||
                   c.rfind("Times New Roman", 0) == 0;
        };
        return m;
    }();
    return k;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<FontNameEntry> entries;
    std::string line;
    for (size_t i = 0; i <= size && entries.size() < 64; i++) {
        if (i == size || data[i] == '\n') {
            entries.push_back({line, std::nullopt, 0});
            line.clear();
        } else {
            line += static_cast<char>(data[i]);
        }
    }
    font_match(entries, kit(), true);
    for (const FontNameEntry &e : entries) {
        if (!e.matched || !e.kit)
            std::abort();
        const std::string once = font_kit_normalise(*e.kit);
        if (font_kit_normalise(once) != once)
            std::abort();
    }
    const std::string once =
        font_kit_normalise(std::string(reinterpret_cast<const char *>(data), size));
    if (font_kit_normalise(once) != once)
        std::abort();
    return 0;
}
