// The Korean annotation link's annotation files (numbers, quotes, escapes and two-byte codes)
// drawn with a font whose index and outlines come from the input too: no glyph is read beyond
// the index or the outline file, and every record that is drawn was read whole.
#include "korean_glyphs.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string input(reinterpret_cast<const char *>(data), size);
    // The annotation text, then after a NUL the index and after another the outlines.
    const size_t a = input.find('\0');
    const std::string text = input.substr(0, a);
    korean::Font font;
    if (a != std::string::npos) {
        const size_t b = input.find('\0', a + 1);
        font.index = input.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
        if (b != std::string::npos)
            font.outlines = input.substr(b + 1);
    }
    std::vector<korean::Record> records;
    std::string reason;
    if (!korean::parse_annotations(text, &records, &reason))
        return 0;
    for (const korean::Record &r : records)
        for (const std::string &l : r.lines)
            if (l.size() > korean::kMaxToken)
                __builtin_trap();
    for (bool raw : {true, false}) {
        korean::Link link;
        link.tlx = 0;
        link.brx = 100;
        link.tly = raw ? 0 : 100;
        link.bry = raw ? 100 : 0;
        link.cw = link.ch = 100;
        link.raw = raw;
        std::string out;
        korean::draw(records, font, link, &out, &reason);
        korean::Box box;
        korean::extents(records, raw, &box);
    }
    for (int v = 0; v < 256; ++v) {
        const int g = korean::glyph_of(static_cast<uint8_t>(v), static_cast<uint8_t>(size % 256));
        if (g >= korean::kGlyphs)
            __builtin_trap();
    }
    return 0;
}
