#pragma once
// The allocator under malloc_or_die and its relatives; tests replace it to force failures.
#include <cstddef>

namespace kestrum {
using RawMalloc = void *(*)(size_t);
extern RawMalloc raw_malloc;
} // namespace kestrum
