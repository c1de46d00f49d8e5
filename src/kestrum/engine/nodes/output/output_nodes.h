#pragma once
// The output stages under the root of a raster tree: dataset values of every output band,
// twelve channel buffers, run-coded pixel lines per surface, and packed pixels with heights per
// surface. Each builds itself into `slot`.

#include <cstdint>

struct funcnode;
struct pe_context;

extern "C" {

void setup_dgsnode(funcnode **slot, pe_context *context);
void setup_tobufnode(funcnode **slot, pe_context *context);
void setup_toppbufnode(funcnode **slot, pe_context *context);
void setup_tomsrgbh(funcnode **slot, pe_context *context);

} // extern "C"

struct Surface;

namespace kestrum::engine {

// Surface `index` (from 0) of the open algorithm, or null.
Surface *nth_surface(const pe_context *context, int32_t index);
// Whether surface `index` has any group of layers (raster, classification, class display, link).
bool surface_has_groups(const pe_context *context, int32_t index);

} // namespace kestrum::engine
