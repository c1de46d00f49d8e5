#pragma once
// What the PostScript file links share: a file name made safe for a PostScript comment line.

#include <string>

namespace dlinks {

// The name with every control character (a line end would end the comment) shown as "?".
std::string comment_text(const std::string &name);

} // namespace dlinks
