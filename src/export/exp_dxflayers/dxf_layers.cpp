// The layer answer and the colour index of exp_dxflayers.

#include "exp_dxflayers.h"

#include "kestrum/engine/colour.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace kestrum::exp {
namespace {

// The integer an item's text begins with (blanks first allowed), clamped to the range of int;
// 0 when it holds none.
long long item_number(const std::string &text) {
    const char *s = text.c_str();
    char *end = nullptr;
    errno = 0;
    // Reading stops at the first character that is not a digit, so "5x" gives 5. Too many digits
    // give the largest or smallest long long, which the caller's limits deal with.
    const long long v = std::strtoll(s, &end, 10);
    if (end == s)
        return 0;
    return v;
}

} // namespace

std::vector<int> dxf_layer_selection(const std::string &answer, int layers) {
    std::vector<int> selected;
    // Only the first character is looked at, so "0,3" also selects every layer.
    if (!answer.empty() && answer[0] == '0') {
        for (int n = 1; n <= layers; ++n)
            selected.push_back(n);
        return selected;
    }
    size_t start = 0;
    for (;;) {
        const size_t comma = answer.find(',', start);
        const std::string item =
            answer.substr(start, comma == std::string::npos ? comma : comma - start);
        // The first hyphen splits a range: "2-4" gives 2, 3, 4. A missing number counts as 0, so
        // "-3" runs from 1 to 3 and "3-" selects nothing.
        const size_t hyphen = item.find('-');
        long long lo, hi;
        if (hyphen == std::string::npos) {
            lo = hi = item_number(item);
        } else {
            lo = item_number(item.substr(0, hyphen));
            hi = item_number(item.substr(hyphen + 1));
        }
        // With 5 layers, "4-9" becomes 4 to 5, while "7" becomes 7 to 5 and selects nothing, as do
        // "4-2" and an empty item. Repeats are kept: "2,1-3" gives 2, 1, 2, 3.
        if (lo < 1)
            lo = 1;
        if (hi > layers)
            hi = layers;
        for (long long n = lo; n <= hi; ++n)
            selected.push_back(static_cast<int>(n));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return selected;
}

int dxf_colour_index(int red, int green, int blue) {
    if (red == -1)
        return 0;
    static const int kExact[][4] = {{255, 0, 0, 1},    {255, 255, 0, 2}, {0, 255, 0, 3},
                                    {0, 255, 255, 4},  {0, 0, 255, 5},   {255, 0, 255, 6},
                                    {255, 255, 255, 7}};
    for (const auto &e : kExact)
        if (red == e[0] && green == e[1] && blue == e[2])
            return e[3];
    // Components are held to 0 to 255 before the cast, which would otherwise wrap 300 to 44.
    auto byte = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    uint8_t hue = 0, saturation = 0, value = 0;
    rgb_to_hsv(byte(red), byte(green), byte(blue), &hue, &saturation, &value);
    // Hue picks a group of ten, a darker value a higher even digit, and a saturation under 200 the
    // odd digit after it. Hue 85, value 200 and saturation 150 give step 8, v 7 and shade 2: 10 +
    // 80 + 2 + 1 = 93.
    const int step = hue * 2 / 21;
    const int v = value * 10 / 255;
    const int shade = v <= 2 ? 8 : v <= 4 ? 6 : v <= 6 ? 4 : v <= 8 ? 2 : 0;
    return 10 + 10 * step + shade + (saturation < 200 ? 1 : 0);
}

} // namespace kestrum::exp
