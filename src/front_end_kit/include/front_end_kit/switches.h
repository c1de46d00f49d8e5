#pragma once
// The front ends' shared rules of their command lines: the -H letters that hide groups of input
// items. No window is touched here.
#include <string>

namespace front_end_kit {

// Adds each letter of a -H value that is one of `known` to `hidden`, once; returns the letters
// that are not known, in their order, for the caller's message.
std::string add_hidden_letters(const std::string &value, const char *known, std::string *hidden);
// -V (a vector program): the line, cell and band groups are hidden too.
void hide_lines_cells_bands(std::string *hidden);

} // namespace front_end_kit
