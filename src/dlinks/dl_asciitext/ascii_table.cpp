/*
 * Turns tab-separated text into a PostScript procedure that yields one line's fields at a time.
 * parse cuts the text into lines of fields, and procedure writes one branch per line, chosen by
 * KSM_ASCII_PS_LINE counted from 0.
 */
#include "ascii_table.h"

#include "dlinks/dlink_common.h"

#include <cstdio>

namespace ascii_text {

std::vector<std::vector<std::string>> parse(const std::string &text) {
    std::vector<std::vector<std::string>> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        // One read of at most 1023 characters, up to and with its line feed.
        size_t end = text.find('\n', pos);
        size_t next = end == std::string::npos ? text.size() : end + 1;
        // The line feed counts towards the limit: 1500 characters give two lines of 1023 and 477,
        // and exactly 1023 before a line feed give a full line and an empty one.
        if (next - pos > 1023) {
            next = pos + 1023;
            end = std::string::npos;
        }
        std::string line =
            text.substr(pos, (end != std::string::npos && end < next ? end : next) - pos);
        pos = next;
        std::vector<std::string> fields;
        size_t start = 0;
        while (start <= line.size()) {
            const size_t tab = line.find('\t', start);
            const std::string f =
                line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
            // Empty fields are dropped, so two tabs in a row act as one; an empty line still
            // counts, with no fields.
            if (!f.empty())
                fields.push_back(f);
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        lines.push_back(std::move(fields));
    }
    return lines;
}

std::string procedure(const std::vector<std::vector<std::string>> &lines) {
    std::string out = "/KSM_ASCII_PS_TEXT_FUNC {\n";
    char text[100];
    for (size_t n = 0; n < lines.size(); ++n) {
        std::snprintf(text, sizeof text, "KSM_ASCII_PS_LINE %zu eq\n{\n", n);
        out += text;
        // The strings are left on the operand stack, the last field on top, and
        // KSM_ASCII_PS_LINE_RECS tells how many to take. They are appended directly, so the fixed
        // buffer holds only set text and a number.
        for (const std::string &f : lines[n])
            out += "(" + dlinks::ps_escape(f) + ")";
        std::snprintf(text, sizeof text, "/KSM_ASCII_PS_LINE_RECS %zu def\n}if\n", lines[n].size());
        out += text;
    }
    std::snprintf(text, sizeof text, "} def\n/KSM_ASCII_PS_NR_LINES %zu def\n", lines.size());
    return out + text;
}

} // namespace ascii_text
