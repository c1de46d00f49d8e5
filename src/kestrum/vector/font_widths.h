#pragma once
// The compiled-in width tables of the built-in vector fonts (font_widths.cpp, generated).

#include <cstdint>

namespace kestrum::vector {

constexpr int kBuiltinFontCount = 41;

struct BuiltinFont {
    const char *name;
    int16_t widths[256]; // per 1000 units of size; 0 for codes the font does not define
};

extern const BuiltinFont kBuiltinFonts[kBuiltinFontCount];

// The width table of a listed font, or null; records nothing.
const int16_t *font_widths_of(const char *name);

} // namespace kestrum::vector
