// The DXF reader asks which layers to import through the front end of the import programs.

#include "kestrum/import/line_protocol.h"
#include "kestrum/vector/dxf.h"

namespace {

__attribute__((constructor)) void ask_through_front_end() {
    dxf_set_question(ix_get_string);
}

} // namespace
