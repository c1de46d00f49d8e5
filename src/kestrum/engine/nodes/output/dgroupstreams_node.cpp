// FN_DGROUPSTREAMS: dataset output. Every output band is one merge of the algorithm's DATASET
// surface (a raster group, a classification group, or a surface's dynamic links) writing
// straight into the caller's band line.

#include "output_nodes.h"

#include "dsinput.h"
#include "init_alg.h"
#include "later_nodes.h"
#include "layers.h"
#include "merge_nodes.h"
#include "node_support.h"

#include "kestrum/engine/null_nodes.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/rasterinfo.h"

using namespace kestrum::engine;

namespace {

// Runs one input chain for each output band and lets it write into that band's record, so no cell
// is copied here. setup_dgsnode counts the inputs, then adds the chains in band order: the raster
// groups of the first surface, the classification groups of all surfaces, then their links. At
// read time line plugs output record k into input k before running it.
struct DGroupStreams {
    funcnode *node;
    pe_context *context;
    int32_t out_cell_type;
};

int init(funcnode *n) {
    setup_bufinfo(n->output, data_of<DGroupStreams>(n)->out_cell_type);
    return 0;
}

int line(funcnode *n, void *, void *, void *) {
    for (int32_t k = 0; k < n->input_count; ++k) {
        // The record is plugged in anew at every line, so a chain has to look it up when it runs
        // and not keep one from set-up.
        in_buf(n, k)->lines[0] = out_line(n, k);
        run_input(n, k);
    }
    return 0;
}

int32_t count_of(const streamgroup *g) {
    int32_t n = 0;
    for (; g != nullptr; g = g->next)
        ++n;
    return n;
}

} // namespace

extern "C" void setup_dgsnode(funcnode **slot, pe_context *c) {
    const Algorithm *a = c->algorithm;
    const int32_t surfaces = c->surface_count;
    auto has = [&](streamgroup **lists, int32_t s) {
        return lists != nullptr && s < surfaces && lists[s] != nullptr;
    };
    const int32_t raster = surfaces > 0 ? count_of(c->raster_groups[0]) : 0;
    if (raster == 0 && !has(c->class_groups, 0) && !has(c->link_groups, 0)) {
        // The slot keeps its value when there is nothing to output.
        alg_error_fatal(c, "Nothing to output to dataset - all overlays off or invisible");
        return;
    }
    // This count has to agree with the loops below, which fill n->inputs by a running index. Three
    // raster groups, class groups on two surfaces and links on one give 6 inputs: bands 0 to 2, 3
    // to 4 and 5.
    int32_t inputs = raster;
    for (int32_t s = 0; s < surfaces; ++s)
        inputs += (has(c->class_groups, s) ? 1 : 0) + (has(c->link_groups, s) ? 1 : 0);
    auto *d = inner_node<DGroupStreams>(c, FN_DGROUPSTREAMS, inputs);
    funcnode *n = d->node;
    d->out_cell_type = c->out_cell_type;
    int32_t k = 0;
    auto add = [&](funcnode *chain) {
        setup_fninput(c, &n->inputs[k++], chain, 1, a->OutputWidth, c->out_cell_type,
                      BT_SETUP_BY_PARENT);
    };
    for (streamgroup *g = surfaces > 0 ? c->raster_groups[0] : nullptr; g != nullptr; g = g->next) {
        funcnode *merge = nullptr;
        setup_mergestreamsnode(&merge, c, c->raster_groups[0], g);
        add(merge);
    }
    for (int32_t s = 0; s < surfaces; ++s)
        if (has(c->class_groups, s)) {
            funcnode *merge = nullptr;
            setup_mergestreamsnode(&merge, c, c->raster_groups[s], c->class_groups[s]);
            add(merge);
        }
    for (int32_t s = 0; s < surfaces; ++s)
        if (has(c->link_groups, s)) {
            funcnode *links = nullptr;
            setup_psmergenode(&links, c, 2, CellType_Unsigned8BitInteger, c->raster_group_count[s],
                              c->raster_groups[s], c->class_groups[s], c->classdisplay_groups[s],
                              c->link_groups[s]);
            // The conversion comes before the null node, which takes its cell type from its input
            // and would otherwise write nulls in the 8-bit type.
            if (c->out_cell_type != CellType_Unsigned8BitInteger)
                setup_tconvnode(&links, c, c->out_cells, c->out_cell_type);
            setup_nconvnode(&links, c, c->link_groups[s], c->out_cells, a->NullValue);
            add(links);
        }
    n->init_fn = init;
    n->line_fn = line;
    *slot = n;
}
