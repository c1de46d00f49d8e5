#pragma once
// The bounding box of an Encapsulated PostScript file, as dl_epsfile places it.

#include <cstdio>

namespace kestrum::dlinks {

// The box in force after every line of the file read so far: each "%%BoundingBox" line gives
// its four integers after the first colon, or the default box 0 0 1000 1000 when they are all 0
// or cannot be read (a deferred "(atend)" box, a value beyond the integer range); a later line
// overrides an earlier one. Lines are read as up to 511 characters at a time.
void eps_bounding_box(std::FILE *file, int box[4]);

// One line's four integers after its first colon, as "%*[^:]:%d%d%d%d" reads them, with a value
// beyond the range of int counted as unreadable: false when any cannot be read.
bool eps_box_values(const char *line, int values[4]);

} // namespace kestrum::dlinks
