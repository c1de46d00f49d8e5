#pragma once
// What the node kinds share: their records in the pool, the line records of their buffers, and
// moving segment lists between lines.

#include "pe_context.h"

#include "kestrum/engine/pe_rlseg.h"

#include <cstdint>
#include <cstring>

namespace kestrum::engine {

// A node of `input_count` inputs (their slots still empty) with its record; not placed anywhere.
template <class T> T *inner_node(pe_context *context, int32_t kind, int32_t input_count) {
    funcnode *n = alloc_funcnode(context, input_count);
    n->kind = kind;
    auto *data = static_cast<T *>(pe_malloc(context, sizeof(T)));
    n->data = data;
    data->node = n;
    data->context = context;
    return data;
}

// A node with a private record of type T in the pool (whose first members are `node` and
// `context`). node_over connects the top of the chain in `slot` as its one input, with a buffer of
// `count` lines of `cells` cells of the given buffer type; both make the node the new top.
template <class T> T *source_node(funcnode **slot, pe_context *context, int32_t kind) {
    T *data = inner_node<T>(context, kind, 0);
    *slot = data->node;
    return data;
}

template <class T>
T *node_over(funcnode **slot, pe_context *context, int32_t kind, int32_t count, int32_t cells,
             int32_t buffer_type) {
    T *data = inner_node<T>(context, kind, 1);
    setup_fninput(context, &data->node->inputs[0], *slot, count, cells, 0, buffer_type);
    *slot = data->node;
    return data;
}

template <class T> T *data_of(funcnode *n) {
    return static_cast<T *>(n->data);
}

inline LineRec *out_line(funcnode *n, int32_t i = 0) {
    return n->output->lines[i];
}
inline bufinfo *in_buf(funcnode *n, int32_t slot = 0) {
    return n->inputs[slot].buf;
}
inline int run_input(funcnode *n, int32_t slot = 0) {
    funcnode *input = n->inputs[slot].node;
    return input ? input->line_fn(input, nullptr, nullptr, nullptr) : 0;
}

// The node's hooks: what sets its output up, what runs once all buffers exist (none: null) and
// what produces its lines.
inline void set_hooks(funcnode *n, FnHook init, FnHook post_init, FnLine line) {
    n->init_fn = init;
    n->post_init_fn = post_init;
    n->line_fn = line;
}

// The output's cell type becomes the input's.
inline int output_type_of_input(funcnode *n) {
    setup_bufinfo(n->output, in_buf(n)->cell_type);
    return 0;
}

// A node's set-up that gives its output lines one fixed cell type.
template <int32_t CellType> int init_output_as(funcnode *n) {
    setup_bufinfo(n->output, CellType);
    return 0;
}

// The input's line records are the output's own (the input writes straight into them).
// Below FN_SSYNC the records exist only while the layer delivers lines: the chain's buffers are
// made at its first line, which shares them again.
inline int share_output_records(funcnode *n) {
    bufinfo *in = in_buf(n);
    if (in == nullptr || in->lines == nullptr || n->output == nullptr ||
        n->output->lines == nullptr)
        return 0;
    for (int32_t i = 0; i < in->count && i < n->output->count; ++i)
        in->lines[i] = n->output->lines[i];
    return 0;
}

// Replaces the output line's segments by `list`.
inline void give_segments(pe_context *c, LineRec *to, RasterLineSeg *list) {
    if (to->segs != nullptr)
        pe_free_rlsegs(c, &to->segs);
    to->segs = list;
}

// Makes the output line's segments a copy of `list`, reusing the segments it already holds (the
// spare ones go back to the pool, missing ones come from it).
inline void copy_segments_into(pe_context *c, RasterLineSeg **to, const RasterLineSeg *list) {
    RasterLineSeg **at = to;
    for (; list != nullptr; list = list->next) {
        if (*at == nullptr) {
            *at = pe_create_rlseg(c, list->start_cell, list->end_cell);
        } else {
            (*at)->start_cell = list->start_cell;
            (*at)->end_cell = list->end_cell;
        }
        at = &(*at)->next;
    }
    if (*at != nullptr)
        pe_free_rlsegs(c, at);
}

template <class T> inline void fill_cells_t(unsigned char *p, int32_t count, const void *value) {
    T v;
    std::memcpy(&v, value, sizeof v);
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(p + static_cast<size_t>(i) * sizeof v, &v, sizeof v);
}

// Fills cells [first, first + count) of a line with a value of `size` bytes.
inline void fill_cells(void *line, int32_t size, int32_t first, int32_t count, const void *value) {
    auto *p = static_cast<unsigned char *>(line) + static_cast<size_t>(first) * size;
    switch (size) {
    case 1:
        if (count > 0)
            std::memset(p, *static_cast<const unsigned char *>(value), static_cast<size_t>(count));
        return;
    case 2:
        return fill_cells_t<uint16_t>(p, count, value);
    case 4:
        return fill_cells_t<uint32_t>(p, count, value);
    case 8:
        return fill_cells_t<uint64_t>(p, count, value);
    default:
        for (int32_t i = 0; i < count; ++i)
            std::memcpy(p + static_cast<size_t>(i) * size, value, static_cast<size_t>(size));
    }
}

} // namespace kestrum::engine
