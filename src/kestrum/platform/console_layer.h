#pragma once
// Internals of the standard streams shared with the tests.
#include <cstddef>

namespace kestrum {
// Number of entries of the descriptor table (0 before its first use).
size_t fd_table_size();
} // namespace kestrum
