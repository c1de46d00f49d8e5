#pragma once
// The site file's scanner, apart from the file handling.
#include <cstddef>
#include <string>

namespace kestrum {
bool site_file_lookup(const char *text, size_t size, const char *name, std::string &value);
}
