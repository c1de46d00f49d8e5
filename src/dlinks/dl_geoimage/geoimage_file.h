#pragma once
// GeoImage vector files: blocks of fixed-column point records in easting and northing.

#include <string>
#include <vector>

namespace geoimage {

struct Point {
    double x = 0, y = 0;
    bool has_label = false;
    std::string label;
};

struct Block {
    std::vector<Point> points;
};

// The blocks of the file's text; `truncated` is set when the text ends inside a block.
std::vector<Block> parse(const std::string &text, bool *truncated);

} // namespace geoimage
