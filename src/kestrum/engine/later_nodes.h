#pragma once
// Node kinds of the engine that other work builds. Until each lands, building a chain that needs
// it ends the set-up with an internal error naming the kind (later_nodes.cpp); the work that
// builds a kind replaces its stand-in there and deletes it.

#include <cstdint>

struct funcnode;
struct pe_context;

extern "C" {

void setup_transpnode(funcnode **slot, pe_context *context, int32_t vector_mode, int32_t with_links,
                      int32_t cell_type);
void setup_vreadnode(funcnode **slot, pe_context *context, int32_t mode, int32_t vector);

} // extern "C"

namespace kestrum::engine {

// The padding of FN_APPENDNULLS over the node in `slot`, when the canvas is smaller than the
// output window.
void attach_appendnulls_node(funcnode **slot, pe_context *context);

} // namespace kestrum::engine
