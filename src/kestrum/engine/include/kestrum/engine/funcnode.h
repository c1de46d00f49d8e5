#pragma once
// The processing engine's node graph: function nodes that pull image lines from their inputs, the
// buffer records that carry lines between them, and the memory pool of the engine context (one
// per open virtual dataset) from which all set-up memory comes and which is released in one piece
// when the virtual dataset closes.

#include "kestrum/util/convtype.h" // RasterLineSeg

#include <cstddef>
#include <cstdint>

struct pe_context;

extern "C" {

// Node kinds. Kinds 5, 32, 44 and 50 have names only; no node of those kinds is built.
enum FuncNodeKind : int32_t {
    FN_ADDNULL = 0,
    FN_ADJUSTRLSEG = 1,
    FN_APPENDNULLS = 2,
    FN_BILINEAR_LINE_SUPERSAMPLE = 3,
    FN_BILINEAR_SUPERSAMPLE = 4,
    FN_CCOUNT = 5,
    FN_CDMERGE = 6,
    FN_CELLX = 7,
    FN_CELLY = 8,
    FN_CLIP = 9,
    FN_CMERGE = 10,
    FN_DGROUPSTREAMS = 11,
    FN_FORMULA = 12,
    FN_GENNULLS = 13,
    FN_GETINPUT = 14,
    FN_HEIGHT8 = 15,
    FN_HSITORGB = 16,
    FN_INPUT = 17,
    FN_INREGION = 18,
    FN_KERNEL = 19,
    FN_LSUBSAMPLE = 20,
    FN_LSUPERSAMPLE = 21,
    FN_MERGESTREAMS = 22,
    FN_NULLCONV = 23,
    FN_NULLCELL = 24,
    FN_NULLLINE = 25,
    FN_OPTIM = 26,
    FN_PITO8 = 27,
    FN_PIXELX = 28,
    FN_PIXELY = 29,
    FN_PSEUDOTORGB = 30,
    FN_PSMERGE = 31,
    FN_RANODE = 32,
    FN_READ = 33,
    FN_RESCOLOUR = 34,
    FN_RGB24TO8 = 35,
    FN_RGB24FINAL = 36,
    FN_RGBITORGB = 37,
    FN_RGBTORGB = 38,
    FN_RLSEG = 39,
    FN_RTSHADE = 40,
    FN_RTSHADE16 = 41,
    FN_SHADE = 42,
    FN_SSYNC = 43,
    FN_STIPPLE = 44,
    FN_SUBSAMPLE = 45,
    FN_SUBSAMPLE2 = 46,
    FN_SUPERSAMPLE = 47,
    FN_SYNC = 48,
    FN_TCONV = 49,
    FN_OPTIM_TCONV = 50,
    FN_TOBUFFERS = 51,
    FN_TOMSRGBH = 52,
    FN_TOPPBUFFERS = 53,
    FN_TRANSFORM = 54,
    FN_TRANSPARENCY = 55,
    FN_VREADTOPP = 56,
    FN_VREADTOMSRGBH = 57,
    FN_VREAD = 58,
};

// Who provides the memory of a buffer's lines.
enum BufferType : int32_t {
    BT_NONE = 0,            // the record allocates the line records and their cells
    BT_SETUP_BY_PARENT = 1, // only the pointer array: the owner plugs its own line records in
    BT_BUFFER_SETUP_BY_PARENT = 2, // line records without cells: the consumer sets the data
    BT_PARENT_AUTO_ALLOCATE = 3,   // line records and their cells
};

// One line: its cells and its list of valid cells (empty: no valid cell).
struct LineRec {
    void *data;
    RasterLineSeg *segs;
};

struct bufinfo {
    int32_t count;   // line records carried side by side (bands, channels)
    LineRec **lines; // count pointers
    int32_t cells;
    int32_t cell_type;
    int32_t cell_size;
    int32_t line_bytes; // cells x cell_size
    int32_t buffer_type;
};

struct funcnode;
typedef int (*FnHook)(funcnode *node);
// Produces the node's next line into its output buffer. Roots take their caller's arguments
// (output buffers, segment lists ...); every other node is called with three nulls.
typedef int (*FnLine)(funcnode *node, void *arg1, void *arg2, void *arg3);

struct FnInput {
    funcnode *node; // may be null for a node that reads a dataset itself
    bufinfo *buf;   // the lines `node` writes
};

struct funcnode {
    int32_t kind;
    FnHook init_fn;      // after the inputs are initialised: sets the output's cell type
    FnHook post_init_fn; // after all buffers exist
    FnHook start_fn;     // once after a successful open
    FnLine line_fn;
    FnHook close_fn; // at close
    int32_t input_count;
    FnInput *inputs;
    bufinfo *output; // the parent's input buffer that this node fills; null for a root
    void *data;      // the node kind's own record (pool memory)
    funcnode *parent;
    void *read_argument; // passed down by a root to its input
};

// ---- Nodes and buffers (all pool memory of the context) ----

funcnode *alloc_funcnode(pe_context *context, int32_t input_count);
bufinfo *setup_fninput(pe_context *context, FnInput *slot, funcnode *input, int32_t count,
                       int32_t cells, int32_t cell_type, int32_t buffer_type);
bufinfo *alloc_bufinfo(pe_context *context, int32_t count, int32_t cells, int32_t cell_type,
                       int32_t buffer_type);
void setup_bufinfo(bufinfo *buffer, int32_t cell_type);
void alloc_bufinfo_buffer_array(pe_context *context, bufinfo *buffer);
void alloc_bufinfo_buffers(pe_context *context, bufinfo *buffer);
void alloc_bufinfo_buffer_bufs(pe_context *context, bufinfo *buffer);
void alloc_bufinfo_buffers_and_bufs(pe_context *context, bufinfo *buffer);
void free_bufinfo_buffer_array(pe_context *context, bufinfo *buffer);
void free_bufinfo_buffers(pe_context *context, bufinfo *buffer);
void free_bufinfo_buffer_bufs(pe_context *context, bufinfo *buffer);
void free_bufinfo_buffers_and_bufs(pe_context *context, bufinfo *buffer);
// Allocates (frees) what the slot's buffer type asks for.
void setup_fninput_buffers(pe_context *context, FnInput *slot);
void free_fninput_buffers(pe_context *context, FnInput *slot);

// ---- Walks ----

// Calls `function` on every node, each node's inputs (in slot order) first; the result is the
// function's for the root (0 for a null tree).
int walk_funcnodes(funcnode *node, FnHook function);
// Sets parent and output, initialises the inputs (not below FN_INPUT), then runs init_fn.
int init_funcnode(funcnode *node, funcnode *parent, bufinfo *output);
// Allocates every input's buffers, not descending below FN_INPUT, FN_READ and FN_SSYNC.
void init_pass4(pe_context *context, funcnode *node);
// The buffers of the chain below a node (stopping only at FN_INPUT and FN_READ): allocated
// before its first line and released after its last.
void alloc_chain_buffers(pe_context *context, funcnode *node);
void free_chain_buffers(pe_context *context, funcnode *node);
int init_pass5(funcnode *node);

// ---- Pool ----

void *pe_malloc(pe_context *context, size_t size);         // zero-filled, at least one byte
void *pe_malloc_noclear(pe_context *context, size_t size); // not cleared
void pe_addmem(pe_context *context, void *block);          // freed at release
char *pe_strsave(pe_context *context, const char *text);
// Returns one block early: a pool block, or a block added with pe_addmem. Unknown pointers are
// ignored.
void pe_free(pe_context *context, void *block);

// Recycled segments of the context.
RasterLineSeg *pe_create_rlseg(pe_context *context, int32_t first, int32_t last);
void pe_free_rlseg(pe_context *context, RasterLineSeg **segment);

} // extern "C"
