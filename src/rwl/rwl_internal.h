#pragma once
// The wire layout of each event type, shared by the library's sources and its tests.
#include <cstdint>

namespace rwl_internal {

struct Field {
    enum Kind { I32, F64, STR };
    int wire; // offset in the fixed part (unused for strings, which travel in sections)
    Kind kind;
    int member; // offset of the field in RwlEvent
};

struct Layout {
    const char *name; // null for the types without a name
    int32_t fixed;    // bytes of the fixed part
    const Field *fields;
    int count;
};

// The layout of a type 0 to 32, or null.
const Layout *layout_of(int type);

// The empty reads in a row a receive takes before it fails (100000), and a smaller number for
// callers that feed whole streams whose end is a closed writer (the fuzz target).
int empty_read_limit();
void set_empty_read_limit(int limit);

} // namespace rwl_internal
