#include "geoimage_file.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace geoimage {

namespace {

// The integer of columns 1 to 20: digits, blanks and a minus sign, up to any other character.
long record_number(const std::string &line) {
    std::string digits;
    for (size_t i = 0; i < line.size() && i < 20; ++i) {
        const char c = line[i];
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-')
            digits += c;
        else if (c != ' ')
            break;
    }
    return std::strtol(digits.c_str(), nullptr, 10);
}

} // namespace

std::vector<Block> parse(const std::string &text, bool *truncated) {
    std::vector<Block> blocks;
    *truncated = false;
    std::istringstream in(text);
    std::string line;
    auto next = [&]() -> bool {
        if (!std::getline(in, line))
            return false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > 1023)
            line.resize(1023);
        return true;
    };
    while (next()) { // a block's header
        Block b;
        bool ended = false;
        while (next()) {
            if (record_number(line) == 0) {
                ended = true;
                break;
            }
            Point p;
            if (line.size() > 20)
                std::sscanf(line.c_str() + 20, "%20lf %20lf", &p.x, &p.y);
            if (line.size() > 70 && line[70] != ' ') {
                std::string label = line.substr(70, 50);
                if (label.size() == 50)
                    label.pop_back();
                while (!label.empty() && label.back() == ' ')
                    label.pop_back();
                p.has_label = true;
                p.label = label;
            }
            b.points.push_back(p);
        }
        blocks.push_back(std::move(b));
        if (!ended) {
            *truncated = true;
            break;
        }
    }
    return blocks;
}

} // namespace geoimage
