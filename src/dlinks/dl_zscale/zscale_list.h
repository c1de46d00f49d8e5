#pragma once
// The z-scale link's text colour lists: lines of index, red, green and blue.

#include <string>
#include <vector>

namespace zscale {

struct Colour {
    double red, green, blue; // 16-bit values
};

// The entries whose index follows on from the last one taken, from 0 (lines read 512 bytes at a
// time); others are skipped.
std::vector<Colour> parse_list(const std::string &text);

} // namespace zscale
