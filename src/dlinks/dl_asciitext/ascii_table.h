#pragma once
// The ASCII text link's table: lines of tab-separated fields.

#include <string>
#include <vector>

namespace ascii_text {

// The lines of the text (at most 1023 characters a read, the line feed removed), each as its
// non-empty tab-separated fields.
std::vector<std::vector<std::string>> parse(const std::string &text);

// The procedure that defines one line's fields at a time, with the line count.
std::string procedure(const std::vector<std::vector<std::string>> &lines);

} // namespace ascii_text
