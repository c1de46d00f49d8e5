#pragma once
// The link runner's link descriptions: one line per "LINK_ARGS" word, as the display engine
// writes it.

#include <string>
#include <string_view>

namespace dlinks::runner {

// The longest description line the runner reads.
constexpr size_t kMaxDescription = 3071;

// One queued link; the fields stay text exactly as received.
struct LinkDescription {
    bool single_colour = false; // field 1 is "MONOCOLOR" (any case)
    std::string program;        // field 2 as received (it may be quoted)
    std::string fields[13];     // fields 3 to 15: datum to ydpi
    std::string parameters;     // field 16, without its quotes
    std::string parent;         // field 17, without its quotes
    int red = 0, green = 0, blue = 0;
    std::string cache;     // field 22, may be empty
    bool internal = false; // the program is "ksmps_ksvec" or "ksmps_map" (any case)
};

// Reads a description line: the parameter string is everything between the line's first double
// quote and the third counted from its end, the parent path everything between the last two;
// both are then blotted out and the line read as seventeen words, four integers and a word.
// false when the line has fewer than four double quotes or too few words.
bool parse_description(std::string_view line, LinkDescription *link);

} // namespace dlinks::runner
