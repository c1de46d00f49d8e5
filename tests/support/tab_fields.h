#pragma once
// A request line of a serving test tool: its fields, separated by tabs.

#include <string>
#include <vector>

namespace tab_fields {

// The fields of line; an empty line is one empty field.
inline std::vector<std::string> split(const std::string &line) {
    std::vector<std::string> out;
    std::string::size_type start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        out.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return out;
        start = tab + 1;
    }
}

} // namespace tab_fields
