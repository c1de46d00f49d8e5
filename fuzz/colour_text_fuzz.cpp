// Feeds arbitrary colour texts (names in any case, "%d,%d,%d" numbers with any separators, signs,
// overflowing digits) to the colour readers, with the named-colour dictionary and with the
// built-in table the library falls back on. What comes back names itself again: the name of the
// components read gives the same high bytes when read in turn (pure white's 254 aside), the
// 8-bit readers stay within 0 to 255, and the "%d,%d,%d" text reads back as its numbers.
#include "kestrum/platform/memory.h"
#include "ksmguig/colors.h"
#include "widgets_internal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
const vresourceDescriptor kMissing{"no such resource file", 21, -1, -1};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > 1024)
        return 0;
    static int sources = -1;
    const int want = data[0] & 1;
    if (want != sources) {
        if (want)
            ksmguig::colour_table_set_sources(&kMissing, &kMissing);
        else
            ksmguig::colour_table_set_sources(ksmguig::default_colour_defaults(),
                                              ksmguig::library_colour_image());
        sources = want;
    }
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    const char *t = text.c_str(); // a NUL inside ends the text, as in a text item

    unsigned short r = 1, g = 1, b = 1;
    g_get_color_values(t, &r, &g, &b);
    const std::string name = g_get_color_name(r, g, b);
    if (name.empty())
        std::abort();
    if (name != "White") {
        unsigned short r2 = 1, g2 = 1, b2 = 1;
        g_get_color_values(name.c_str(), &r2, &g2, &b2);
        if (r2 >> 8 != r >> 8 || g2 >> 8 != g >> 8 || b2 >> 8 != b >> 8)
            std::abort();
    }

    unsigned short r8 = 0, g8 = 0, b8 = 0;
    g_get_color_values_255(t, &r8, &g8, &b8);
    if (r8 > 255 || g8 > 255 || b8 > 255)
        std::abort();

    char *numbers = g_get_color_rgb_255(t);
    if (numbers == nullptr)
        std::abort();
    int n[3] = {-1, -1, -1};
    char end = 0;
    if (std::sscanf(numbers, "%d,%d,%d%c", &n[0], &n[1], &n[2], &end) != 3)
        std::abort();
    for (int v : n)
        if (v < 0 || v > 255)
            std::abort();
    unsigned short back[3];
    g_get_color_values(numbers, &back[0], &back[1], &back[2]);
    for (int k = 0; k < 3; ++k)
        if (back[k] != n[k] * 257)
            std::abort();
    safe_free(numbers);
    return 0;
}
