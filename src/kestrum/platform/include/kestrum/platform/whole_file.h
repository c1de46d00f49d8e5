#pragma once
// Reading a small file (a header, a table) whole into memory, through the system-call table.
// Unlike a mapping, a file that another process shortens meanwhile gives an error, never a
// signal.

#include <cstddef>
#include <string>

namespace kestrum {

// Reads the regular file `path` into `text`. False, with errno set, when it cannot be opened or
// read, is not a regular file (EINVAL), holds more than `limit` bytes (EFBIG), or changed size
// while it was read (EIO).
bool read_whole_file(const char *path, std::string &text, size_t limit);

} // namespace kestrum
