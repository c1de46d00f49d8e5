#pragma once
// The text form the test extractor reads: one point a line, "x y z" separated by blanks, tabs
// or commas; blank lines and lines beginning with "#" are skipped. Anything else is refused.

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace xyz_text {

// Appends the points of text to xyz; false with a message naming the line at the first line
// that is not a point.
inline bool parse(const char *text, size_t size, std::vector<double> &xyz, std::string &error) {
    size_t line_start = 0;
    int line_number = 0;
    while (line_start < size) {
        size_t end = line_start;
        while (end < size && text[end] != '\n')
            ++end;
        ++line_number;
        std::string line(text + line_start, end - line_start);
        line_start = end + 1;
        for (char &c : line)
            if (c == ',' || c == '\t' || c == '\r')
                c = ' ';
        size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || line[first] == '#')
            continue;
        double values[3];
        const char *p = line.c_str();
        bool ok = line.find('\0') == std::string::npos;
        for (int k = 0; ok && k < 3; ++k) {
            char *next = nullptr;
            errno = 0;
            values[k] = std::strtod(p, &next);
            ok = next != p && errno != ERANGE && std::isfinite(values[k]);
            p = next;
        }
        while (ok && *p == ' ')
            ++p;
        if (!ok || *p != '\0') {
            error = "line " + std::to_string(line_number) + " is not an x y z point";
            return false;
        }
        xyz.insert(xyz.end(), values, values + 3);
    }
    return true;
}

} // namespace xyz_text
