#pragma once
// The engine context of one open virtual dataset: everything its set-up builds, the node trees,
// the dataset inputs, the memory pool and the recycled segments. Used by one thread at a time.

#include "kestrum/engine/funcnode.h"
#include "kestrum/engine/vds.h"

#include <cstdint>
#include <cstdio>

struct Algorithm;
struct DatasetHeader;
struct streaminfo;
struct streamgroup;
struct dsinput;

namespace kestrum::engine {

// Thrown to abandon the set-up or the read under way; caught by init_alg and the reads.
struct Abort {};

// A block of the pool: the blocks handed out by pe_malloc and those added with pe_addmem.
struct PoolBlock {
    PoolBlock *next;
    void *data;
};

// A recycled segment, linked both ways while in use.
struct SegNode {
    SegNode *previous;
    SegNode *next;
    RasterLineSeg seg;
};

} // namespace kestrum::engine

struct pe_context {
    VDataset *vds;
    Algorithm *algorithm;
    VdsProgressFn progress;
    void *user_data;
    uint8_t height_byte, to_buffers, to_pp_buffers, to_ms_rgbh;
    int32_t out_lines;
    int32_t out_cells;
    int32_t *surface_modes;
    int32_t out_cell_type;
    DatasetHeader *out_header; // owned
    streaminfo *pending_layers;
    int32_t surface_count;
    int32_t *raster_group_count;
    streamgroup **raster_groups;
    streamgroup **height_groups;
    int32_t *class_group_count;
    streamgroup **class_groups;
    int32_t *classdisplay_group_count;
    streamgroup **classdisplay_groups;
    int32_t *link_group_count;
    streamgroup **link_groups;
    int32_t error_count;
    char messages[1024]; // set-up messages, each ended by a line feed
    funcnode *raster_root;
    funcnode *vector_root;
    dsinput *dsinputs;
    int32_t guard; // non-zero while an open or a read can be abandoned
    uint8_t aborted;
    kestrum::engine::PoolBlock *pool_blocks;
    kestrum::engine::PoolBlock *pool_extra;
    kestrum::engine::SegNode *spare_segments;
    kestrum::engine::SegNode *live_segments;
    int32_t delete_count;
    char **delete_paths;
    uint8_t is_3d;
    int32_t handle_3d;
    // Generated code of this open: the temporary base name (also the library's file name), the
    // source and object names beside it, the source file while functions are appended, the
    // function-name counter and the first name made; then whether the library was built and
    // the shared record of the library loaded (pool strings, the record owned by dcomp).
    char *cg_base;
    char *cg_source;
    char *cg_object;
    FILE *cg_file;
    int32_t cg_counter;
    char *cg_first_name;
    uint8_t dc_built;
    void *dc_library;
};

namespace kestrum::engine {

// Runs `body` with the context's guard armed: 0 when it returned normally, 1 when the set-up or
// read was abandoned.
template <class Body> int guarded(pe_context *context, Body body, int *result) {
    const int32_t outer = context->guard;
    context->guard = 1;
    try {
        *result = body();
    } catch (const Abort &) {
        context->guard = outer;
        return 1;
    }
    context->guard = outer;
    return 0;
}

// Releases every block of the pool and every segment node (at close).
void release_pool(pe_context *context);
void release_segments(pe_context *context);

} // namespace kestrum::engine
