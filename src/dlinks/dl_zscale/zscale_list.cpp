/*
 * Walks the text once, piece by piece, and keeps a colour only when its index equals the number of
 * colours already kept.
 */
#include "zscale_list.h"

#include <cstdio>

namespace zscale {

std::vector<Colour> parse_list(const std::string &text) {
    std::vector<Colour> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        size_t next = end == std::string::npos ? text.size() : end + 1;
        // The rest of an overlong line is then scanned as a line of its own.
        if (next - pos > 511)
            next = pos + 511;
        const std::string line = text.substr(pos, next - pos);
        pos = next;
        int index = 0, r = 0, g = 0, b = 0;
        // With two colours kept only index 2 is taken; a repeated or skipped index leaves the
        // count unchanged.
        if (std::sscanf(line.c_str(), "%d %d %d %d", &index, &r, &g, &b) == 4 &&
            static_cast<size_t>(index) == out.size() && index >= 0)
            out.push_back({static_cast<double>(r), static_cast<double>(g), static_cast<double>(b)});
    }
    return out;
}

} // namespace zscale
