#pragma once
// X11's colour database (rgb.txt of x11-common): lower-cased names to 8-bit red, green and blue,
// the first spelling of a name counting. Empty when the file is missing.
#include <array>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace kestrum_test {

inline std::map<std::string, std::array<int, 3>> x11_colours() {
    std::map<std::string, std::array<int, 3>> m;
    std::ifstream in("/etc/X11/rgb.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '!')
            continue;
        std::istringstream ss(line);
        std::array<int, 3> c;
        ss >> c[0] >> c[1] >> c[2];
        std::string name, word;
        while (ss >> word)
            name += (name.empty() ? "" : " ") + word;
        for (auto &ch : name)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        m.emplace(name, c);
    }
    return m;
}

} // namespace kestrum_test
