#pragma once
// The link manager's input: one line per PostScript layer, six fields a line, then "FINISHED".

#include <string>
#include <string_view>
#include <vector>

namespace dlinks::linkmgr {

// The longest layer line, its line end not counted.
constexpr size_t kMaxLayerLine = 1023;

// One PostScript layer as its line gives it.
struct LayerLine {
    std::string program;      // link program; "ksmps_ksvec" and "ksmps_map" are drawn inside
    bool true_colour = false; // "TRUECOLOUR" or "TRUECOLOR" (any case)
    int index = 0;            // depth 8: the base of the layer's eight palette entries
    unsigned char red = 0, green = 0, blue = 0; // depth 24
    std::string type;                           // the layer's coordinate type
    std::string parameters;                     // the layer's parameter string
    std::string psfile;                         // the layer's PostScript file; empty for none
    bool internal = false;                      // drawn by the manager itself
};

// The whitespace-separated fields of a line. A field that begins with a double quote runs to the
// next double quote that no backslash takes; a backslash inside takes the next character
// literally, and the quoted text then has its backslash escapes turned into characters.
std::vector<std::string> split_fields(std::string_view line);

// Whether the line (its line end not counted) is the "FINISHED" line, in any case.
bool is_finished(std::string_view line);

// Reads a layer line for output depth 8 or 24 into `layer`: an empty text, or the message that
// refuses it.
std::string parse_layer_line(std::string_view line, int depth, LayerLine *layer);

} // namespace dlinks::linkmgr
