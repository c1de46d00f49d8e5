#pragma once
// What the PostScript file links share: a file name made safe for a PostScript comment line, and
// the run of a link that writes a stored PostScript page between its own lines.

#include <string>

namespace dlinks {

// The name with every control character (a line end would end the comment) shown as "?".
std::string comment_text(const std::string &name);

// The pages a PostScript file link scales into the item's box: 8.5 x 11 inches (dl_psfile2), or
// 8.5 x 5.666666 inches drawn in the item's PSColor (dl_psfile4).
enum class PsPage { letter, short_in_colour };

// A link that copies the PostScript file its parameter string names between the lines that scale
// the page. 1 after "Could not open file : <name>" when the file cannot be read, or when the
// link's arguments are wrong or the output fails; else 0.
int copy_ps_page(int argc, char **argv, PsPage page);

} // namespace dlinks
