// Diagnostics of the engine: the names of node kinds and buffer types, the node-tree dump written
// when KSM_PE_DUMP is set, and segment lists.

#include "kestrum/engine/pe_init.h"

#include "input_nodes.h"

#include "kestrum/engine/funcnode.h"
#include "kestrum/platform/console.h"

#include <cstdio>

namespace {

constexpr const char *kKindNames[] = {
    "FN_ADDNULL",
    "FN_ADJUSTRLSEG",
    "FN_APPENDNULLS",
    "FN_BILINEAR_LINE_SUPERSAMPLE",
    "FN_BILINEAR_SUPERSAMPLE",
    "FN_CCOUNT",
    "FN_CDMERGE",
    "FN_CELLX",
    "FN_CELLY",
    "FN_CLIP",
    "FN_CMERGE",
    "FN_DGROUPSTREAMS",
    "FN_FORMULA",
    "FN_GENNULLS",
    "FN_GETINPUT",
    "FN_HEIGHT8",
    "FN_HSITORGB",
    "FN_INPUT",
    "FN_INREGION",
    "FN_KERNEL",
    "FN_LSUBSAMPLE",
    "FN_LSUPERSAMPLE",
    "FN_MERGESTREAMS",
    "FN_NULLCONV",
    "FN_NULLCELL",
    "FN_NULLLINE",
    "FN_OPTIM",
    "FN_PITO8",
    "FN_PIXELX",
    "FN_PIXELY",
    "FN_PSEUDOTORGB",
    "FN_PSMERGE",
    "FN_RANODE",
    "FN_READ",
    "FN_RESCOLOUR",
    "FN_RGB24TO8",
    "FN_RGB24FINAL",
    "FN_RGBITORGB",
    "FN_RGBTORGB",
    "FN_RLSEG",
    "FN_RTSHADE",
    "FN_RTSHADE16",
    "FN_SHADE",
    "FN_SSYNC",
    "FN_STIPPLE",
    "FN_SUBSAMPLE",
    "FN_SUBSAMPLE2",
    "FN_SUPERSAMPLE",
    "FN_SYNC",
    "FN_TCONV",
    "FN_OPTIM_TCONV",
    "FN_TOBUFFERS",
    "FN_TOMSRGBH",
    "FN_TOPPBUFFERS",
    "FN_TRANSFORM",
    "FN_TRANSPARENCY",
    "FN_VREADTOPP",
    "FN_VREADTOMSRGBH",
    "FN_VREAD",
};
static_assert(sizeof kKindNames / sizeof kKindNames[0] == FN_VREAD + 1);

// The dump of an input slot that a node reads from its dataset input itself.
void dump_dataset_slot(FILE *, int32_t depth, funcnode *node, int32_t) {
    dump_functree_inputnode(depth, node);
}

} // namespace

extern "C" {

const char *pe_fn_string(int32_t kind) {
    if (kind < 0 || kind > FN_VREAD)
        return "unknown function node type";
    return kKindNames[kind];
}

const char *bt_string(int32_t buffer_type) {
    switch (buffer_type) {
    case BT_NONE:
        return "None";
    case BT_SETUP_BY_PARENT:
        return "Setup by parent";
    case BT_BUFFER_SETUP_BY_PARENT:
        return "Buffer setup by parent";
    case BT_PARENT_AUTO_ALLOCATE:
        return "Parent auto allocate";
    default:
        return "unknown buffer type";
    }
}

void dump_functree_indent(int32_t depth, funcnode *node) {
    if (node == nullptr)
        return;
    FILE *out = ksm_ReturnStdErr();
    std::fprintf(out, "%*s%s[", static_cast<int>(depth), "", pe_fn_string(node->kind));
    if (node->input_count == 0)
        std::fputs("[No input buffer]", out);
    for (int32_t i = 0; i < node->input_count; ++i) {
        const bufinfo *b = node->inputs[i].buf;
        if (b == nullptr)
            std::fprintf(out, "[No input buffer %d]", static_cast<int>(i));
        else
            std::fprintf(out, "%d,%d;", static_cast<int>(b->cell_size), static_cast<int>(b->cells));
    }
    std::fputc(':', out);
    if (node->output == nullptr)
        std::fputs(" [No output buffer]", out);
    else
        std::fprintf(out, " %d,%d,%s", static_cast<int>(node->output->cell_size),
                     static_cast<int>(node->output->cells), bt_string(node->output->buffer_type));
    std::fputs("]\n", out);
    std::fflush(out);
    if (node->kind == FN_READ)
        return;
    for (int32_t i = 0; i < node->input_count; ++i) {
        funcnode *input = node->inputs[i].node;
        if (input != nullptr) {
            dump_functree_indent(depth + 1, input);
        } else if (node->kind == FN_SUBSAMPLE) {
            break;
        } else {
            dump_dataset_slot(out, depth + 1, node, i);
        }
    }
}

void dump_functree(funcnode *tree) {
    FILE *out = ksm_ReturnStdErr();
    std::fputs("FUNC [in buff val sz, # in_vals; ... : output buff val sz, # out_val, setup]\n",
               out);
    std::fflush(out);
    dump_functree_indent(0, tree);
}

void dump_rlsegs(const RasterLineSeg *list) {
    FILE *out = ksm_ReturnStdOut();
    if (list == nullptr) {
        std::fputs("rlsegs: NONE\n", out);
    } else {
        std::fputs("rlsegs:\n", out);
        for (; list != nullptr; list = list->next)
            std::fprintf(out, "\t%d\t%d\n", static_cast<int>(list->start_cell),
                         static_cast<int>(list->end_cell));
    }
    std::fflush(out);
}

} // extern "C"
