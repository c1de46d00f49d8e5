#pragma once
// The option string of the shape-file import (-Q): "|"-separated parts, each known by its
// beginning, case ignored.

#include <cstdint>
#include <string>

namespace kestrum::imp {

struct ShapeOptions {
    std::string attribute;        // at most 12 characters
    std::string font = "Arial";   // at most 258 characters
    float label_size = 8.0f;      // text height; scaled only by a label font part
    std::string filter_attribute; // at most 12 characters
    std::string filter_value;     // at most 256 characters
    int16_t red = -1, green = -1, blue = -1;
    int32_t line_style = 0, fill_style = 0;
    bool create_labels = false;
    bool filter_on = false;
};

// Reads `text` into `options`; `geodetic` says the projection is "GEODETIC" (label sizes in
// degrees). False on a malformed part, with its message in *message (empty for a label font).
bool read_shape_options(const std::string &text, bool geodetic, ShapeOptions *options,
                        std::string *message);

} // namespace kestrum::imp
