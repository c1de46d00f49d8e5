/*
 * Turns the text lines that describe PostScript layers into LayerLine records. parse_layer_line
 * drops the line end, splits the text with split_fields and checks the field count and the colour
 * for the output depth, while is_finished recognises the line that ends the input. Nothing is kept
 * between calls, and a refusal comes back as a message, with an empty text for success.
 */
#include "layer_lines.h"

#include "dlinks/dlink_common.h"
#include "kestrum/util/strings.h"

#include <cstdio>

namespace dlinks::linkmgr {
namespace {

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A decimal number 0 to 255 that fills the whole text.
bool byte_value(std::string_view text, int *value) {
    // Three digits at most, so the sum stays within 999 and cannot overflow; signs and blanks are
    // refused, leading zeros are not: 007 is 7.
    if (text.empty() || text.size() > 3)
        return false;
    int v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v > 255)
        return false;
    *value = v;
    return true;
}

std::string without_line_end(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return std::string(line);
}

} // namespace

std::vector<std::string> split_fields(std::string_view line) {
    std::vector<std::string> fields;
    size_t i = 0;
    while (true) {
        while (i < line.size() && blank(line[i]))
            ++i;
        if (i >= line.size())
            break;
        std::string field;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') {
                // The backslash is kept with the character after it, for the conversion below; a
                // quote taken this way does not end the field.
                if (line[i] == '\\' && i + 1 < line.size())
                    field += line[i++];
                field += line[i++];
            }
            if (i < line.size())
                ++i; // the closing quote
            // Embedded nulls end the text the conversion sees, as they would the line.
            std::string converted(field.c_str());
            convert_backquoted_chars(converted.data());
            // The conversion works in the buffer, so the result is read again up to its first
            // null.
            field = converted.c_str();
        } else {
            while (i < line.size() && !blank(line[i]))
                field += line[i++];
        }
        // Even an empty pair of quotes makes a field, which is how a line says that it has no
        // PostScript file.
        fields.push_back(std::move(field));
    }
    return fields;
}

bool is_finished(std::string_view line) {
    return same_word(without_line_end(line), "FINISHED");
}

std::string parse_layer_line(std::string_view line, int depth, LayerLine *layer) {
    const std::string text = without_line_end(line);
    if (text.size() > kMaxLayerLine)
        return "Layer line longer than " + std::to_string(kMaxLayerLine) +
               " characters: " + text.substr(0, 60) + "...";
    const std::vector<std::string> f = split_fields(text);
    // Fields after the sixth are ignored.
    if (f.size() < 6) {
        char message[1200];
        std::snprintf(message, sizeof message,
                      "Bad line passed through stdin, expected %d parameters, received %d.  "
                      "Line = %s",
                      6, static_cast<int>(f.size()), text.c_str());
        return message;
    }
    // Filled apart, so that the caller's layer is untouched when the line is refused.
    LayerLine l;
    l.program = f[0];
    l.true_colour = same_word(f[1], "TRUECOLOUR") || same_word(f[1], "TRUECOLOR");
    if (depth == 24) {
        const std::string &c = f[2];
        const size_t a = c.find(':');
        const size_t b = a == std::string::npos ? a : c.find(':', a + 1);
        int r = 0, g = 0, bl = 0;
        if (b == std::string::npos || !byte_value(std::string_view(c).substr(0, a), &r) ||
            !byte_value(std::string_view(c).substr(a + 1, b - a - 1), &g) ||
            !byte_value(std::string_view(c).substr(b + 1), &bl))
            return "Invalid colour \"" + c + "\" for layer " + l.program +
                   " (expecting red:green:blue, each 0 to 255)";
        l.red = static_cast<unsigned char>(r);
        l.green = static_cast<unsigned char>(g);
        l.blue = static_cast<unsigned char>(bl);
    } else {
        int index = 0;
        // dither_code adds 0 to 7 to the base, and 248 + 7 = 255 is the last palette entry a byte
        // can name.
        if (!byte_value(f[2], &index) || index > 248)
            return "Invalid colour \"" + f[2] + "\" for layer " + l.program +
                   " (expecting a palette index 0 to 248)";
        l.index = index;
    }
    l.type = f[3];
    l.parameters = f[4];
    l.psfile = f[5];
    l.internal = same_word(l.program, "ksmps_ksvec") || same_word(l.program, "ksmps_map");
    *layer = std::move(l);
    return {};
}

} // namespace dlinks::linkmgr
