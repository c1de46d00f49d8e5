#pragma once
// Text edits the block format tests make to fixtures and messages.

#include <string>

namespace block_test {

// s with every occurrence of from replaced by to, left to right; replaced text is not searched
// again.
inline std::string replace_all(std::string s, const std::string &from, const std::string &to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

} // namespace block_test
