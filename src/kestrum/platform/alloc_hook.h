#pragma once
// The allocator under malloc_or_die and its relatives; tests replace it to force failures.
#include <cstddef>

namespace kestrum {
using RawMalloc = void *(*)(size_t);
extern RawMalloc raw_malloc;
using RawCalloc = void *(*)(size_t, size_t);
extern RawCalloc raw_calloc; // under calloc_or_null
} // namespace kestrum
