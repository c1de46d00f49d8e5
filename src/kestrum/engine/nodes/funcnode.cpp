// Function nodes, their buffer records and the walks over a node tree.

#include "node_support.h"
#include "pe_context.h"

#include "kestrum/records/rasterinfo.h"

namespace {

// Whether the set-up walks stop below a node: the input node's dataset side belongs to its dataset
// input, a read node has no input node, and a layer chain below FN_SSYNC gets its buffers only
// while it delivers lines.
bool stops_pass4(const funcnode *n) {
    return n->kind == FN_INPUT || n->kind == FN_READ || n->kind == FN_SSYNC;
}
bool stops_chain(const funcnode *n) {
    return n->kind == FN_INPUT || n->kind == FN_READ;
}

// Allocation goes top down, because share_output_records needs a node's output records, held in
// the slot above it, to exist first. A slot that leads to a stopping node still gets its buffers;
// only the slots beneath that node are left out.
void chain_buffers(pe_context *context, funcnode *node, bool allocate) {
    if (node == nullptr || stops_chain(node))
        return;
    for (int32_t i = 0; i < node->input_count; ++i) {
        FnInput &slot = node->inputs[i];
        if (allocate) {
            setup_fninput_buffers(context, &slot);
            chain_buffers(context, slot.node, true);
            // A node that hands its own line records to its input could not do so when the
            // graph was set up: below FN_SSYNC the records exist only from here on.
            if (slot.node != nullptr &&
                slot.node->post_init_fn == kestrum::engine::share_output_records)
                kestrum::engine::share_output_records(slot.node);
        } else {
            // Freeing goes bottom up, so records that a node shared with its input outlive the
            // slots below that refer to them.
            chain_buffers(context, slot.node, false);
            free_fninput_buffers(context, &slot);
        }
    }
}

} // namespace

extern "C" {

funcnode *alloc_funcnode(pe_context *context, int32_t input_count) {
    auto *n = static_cast<funcnode *>(pe_malloc(context, sizeof(funcnode)));
    n->input_count = input_count;
    // With no inputs the array is not allocated, and the walks, bounded by input_count, never read
    // it.
    if (input_count > 0)
        n->inputs = static_cast<FnInput *>(
            pe_malloc(context, sizeof(FnInput) * static_cast<size_t>(input_count)));
    return n;
}

bufinfo *alloc_bufinfo(pe_context *context, int32_t count, int32_t cells, int32_t cell_type,
                       int32_t buffer_type) {
    auto *b = static_cast<bufinfo *>(pe_malloc(context, sizeof(bufinfo)));
    b->count = count;
    b->cells = cells;
    b->buffer_type = buffer_type;
    // This must follow the assignment of cells, from which setup_bufinfo works out line_bytes.
    setup_bufinfo(b, cell_type);
    return b;
}

// Also called from a node's init_fn to change its output type, which has to happen before the line
// data is allocated from line_bytes. For example, 1000 cells of 4 bytes give 4000.
void setup_bufinfo(bufinfo *buffer, int32_t cell_type) {
    buffer->cell_type = cell_type;
    buffer->cell_size = celltypesize(cell_type);
    buffer->line_bytes = buffer->cells * buffer->cell_size;
}

// The slot's buffer is both this node's input and, once init_funcnode has run, the output of the
// node below.
bufinfo *setup_fninput(pe_context *context, FnInput *slot, funcnode *input, int32_t count,
                       int32_t cells, int32_t cell_type, int32_t buffer_type) {
    slot->node = input;
    slot->buf = alloc_bufinfo(context, count, cells, cell_type, buffer_type);
    return slot->buf;
}

void alloc_bufinfo_buffer_array(pe_context *context, bufinfo *b) {
    if (b->count > 0)
        b->lines = static_cast<LineRec **>(
            pe_malloc(context, sizeof(LineRec *) * static_cast<size_t>(b->count)));
}

void alloc_bufinfo_buffers(pe_context *context, bufinfo *b) {
    for (int32_t i = 0; i < b->count; ++i)
        b->lines[i] = static_cast<LineRec *>(pe_malloc(context, sizeof(LineRec)));
}

// The records must already exist. The data is not cleared, so a cell has no meaning until it is
// written.
void alloc_bufinfo_buffer_bufs(pe_context *context, bufinfo *b) {
    for (int32_t i = 0; i < b->count; ++i)
        b->lines[i]->data = pe_malloc_noclear(context, static_cast<size_t>(b->line_bytes));
}

void alloc_bufinfo_buffers_and_bufs(pe_context *context, bufinfo *b) {
    alloc_bufinfo_buffers(context, b);
    alloc_bufinfo_buffer_bufs(context, b);
}

// Drops only the pointer array, so records owned by this buffer must be freed before it.
void free_bufinfo_buffer_array(pe_context *context, bufinfo *b) {
    pe_free(context, b->lines);
    b->lines = nullptr;
}

void free_bufinfo_buffers(pe_context *context, bufinfo *b) {
    for (int32_t i = 0; b->lines != nullptr && i < b->count; ++i) {
        pe_free(context, b->lines[i]);
        // A null entry makes free_bufinfo_buffer_bufs skip a record that is gone.
        b->lines[i] = nullptr;
    }
}

void free_bufinfo_buffer_bufs(pe_context *context, bufinfo *b) {
    for (int32_t i = 0; b->lines != nullptr && i < b->count; ++i)
        if (b->lines[i] != nullptr) {
            pe_free(context, b->lines[i]->data);
            b->lines[i]->data = nullptr;
        }
}

void free_bufinfo_buffers_and_bufs(pe_context *context, bufinfo *b) {
    // Data goes first, since the only pointers to it used here are in the records.
    free_bufinfo_buffer_bufs(context, b);
    free_bufinfo_buffers(context, b);
}

// The buffer type decides how much is allocated: the pointer array alone, the array with records
// whose data the parent supplies, or everything including the data.
void setup_fninput_buffers(pe_context *context, FnInput *slot) {
    bufinfo *b = slot->buf;
    if (b == nullptr)
        return;
    alloc_bufinfo_buffer_array(context, b);
    switch (b->buffer_type) {
    case BT_SETUP_BY_PARENT:
        break;
    case BT_BUFFER_SETUP_BY_PARENT:
        alloc_bufinfo_buffers(context, b);
        break;
    default:
        alloc_bufinfo_buffers_and_bufs(context, b);
        break;
    }
}

// Mirrors setup_fninput_buffers, so buffer_type must not change in between, or borrowed memory
// would be freed or owned memory kept. Once lines is null, a repeated call does nothing.
void free_fninput_buffers(pe_context *context, FnInput *slot) {
    bufinfo *b = slot->buf;
    if (b == nullptr || b->lines == nullptr)
        return;
    switch (b->buffer_type) {
    case BT_SETUP_BY_PARENT:
        break;
    case BT_BUFFER_SETUP_BY_PARENT:
        free_bufinfo_buffers(context, b);
        break;
    default:
        free_bufinfo_buffers_and_bufs(context, b);
        break;
    }
    free_bufinfo_buffer_array(context, b);
}

// Inputs are visited before the node itself, and the result is that of the top node's call.
int walk_funcnodes(funcnode *node, FnHook function) {
    if (node == nullptr)
        return 0;
    for (int32_t i = 0; i < node->input_count; ++i)
        walk_funcnodes(node->inputs[i].node, function);
    return function ? function(node) : 0;
}

int init_funcnode(funcnode *node, funcnode *parent, bufinfo *output) {
    if (node == nullptr)
        return 0;
    // Parent and output are set before any init_fn runs, as kernel_init reads both. Inputs are
    // initialised first, so a node's own init_fn sees the cell types they settled on.
    node->parent = parent;
    node->output = output;
    if (node->kind != FN_INPUT)
        for (int32_t i = 0; i < node->input_count; ++i)
            init_funcnode(node->inputs[i].node, node, node->inputs[i].buf);
    return node->init_fn ? node->init_fn(node) : 0;
}

// Runs after init_funcnode, when the line sizes are final. The stopping test applies to the nodes
// below, not to the starting node, whose own slots are always set up.
void init_pass4(pe_context *context, funcnode *node) {
    if (node == nullptr)
        return;
    for (int32_t i = 0; i < node->input_count; ++i) {
        setup_fninput_buffers(context, &node->inputs[i]);
        funcnode *below = node->inputs[i].node;
        if (below != nullptr && !stops_pass4(below))
            init_pass4(context, below);
    }
}

void alloc_chain_buffers(pe_context *context, funcnode *node) {
    chain_buffers(context, node, true);
}

void free_chain_buffers(pe_context *context, funcnode *node) {
    chain_buffers(context, node, false);
}

// Runs the post_init_fn hooks from the bottom up, after init_pass4 has made the records that
// share_output_records hands on.
int init_pass5(funcnode *node) {
    return walk_funcnodes(node,
                          [](funcnode *n) { return n->post_init_fn ? n->post_init_fn(n) : 0; });
}

} // extern "C"
