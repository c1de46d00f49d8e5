// FN_TOMSRGBH: every surface as a line of packed pixels and, where it has a Height group, a line
// of heights (IEEE4), for the 3-D view.

#include "output_nodes.h"

#include "later_nodes.h"
#include "layers.h"
#include "merge_nodes.h"
#include "node_support.h"

#include "kestrum/engine/vds.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/rasterinfo.h"

#include <cstring>

using namespace kestrum::engine;

namespace {

// Splits every surface into a pixel chain and a height chain that write directly into the output
// records. setup_tomsrgbh first moves the Height groups out of the raster lists, since the pixel
// merges are given those lists and counts, then adds the pixel chains of all surfaces followed by
// the height chains. record_of carries this order to line, because surfaces without groups or
// heights leave gaps between the records.
struct ToMsRgbh {
    funcnode *node;
    pe_context *context;
    int32_t line_count;
    int32_t *record_of; // per input: its output line record (2 x surface, + 1 for heights)
};

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<ToMsRgbh>(n);
    ++d->line_count;
    for (int32_t k = 0; k < n->input_count; ++k) {
        in_buf(n, k)->lines[0] = out_line(n, d->record_of[k]);
        run_input(n, k);
    }
    return 0;
}

// True as soon as one layer has no filter program or one of another name; an empty list, or one
// made up of the named program alone, gives false and the plain class merge is used.
bool vector_links(const streamgroup *links) {
    for (const streamgroup *g = links; g != nullptr; g = g->next)
        for (const streaminfo *si = g->layers; si != nullptr; si = si->next) {
            const char *program = si->stream ? si->stream->FilterProgramName : nullptr;
            if (program == nullptr || std::strcmp(program, "ksmps_ksvec") != 0)
                return true;
        }
    return false;
}

} // namespace

extern "C" void setup_tomsrgbh(funcnode **slot, pe_context *c) {
    const Algorithm *a = c->algorithm;
    // The first Height group is unlinked and the count lowered with it: Red, Height, Green becomes
    // Red, Green with a count one smaller. This has to come before surface_has_groups is asked, or
    // a surface with heights alone would get a pixel chain.
    for (int32_t s = 0; s < c->surface_count; ++s)
        for (streamgroup **p = &c->raster_groups[s]; *p != nullptr; p = &(*p)->next)
            if ((*p)->type == Stream_Height) {
                streamgroup *g = *p;
                *p = g->next;
                g->next = nullptr;
                c->height_groups[s] = g;
                --c->raster_group_count[s];
                break;
            }
    int32_t inputs = 0;
    for (int32_t s = 0; s < c->surface_count; ++s)
        inputs += (surface_has_groups(c, s) ? 1 : 0) + (c->height_groups[s] ? 1 : 0);
    auto *d = inner_node<ToMsRgbh>(c, FN_TOMSRGBH, inputs);
    funcnode *n = d->node;
    d->record_of =
        static_cast<int32_t *>(pe_malloc(c, sizeof(int32_t) * static_cast<size_t>(inputs + 1)));
    int32_t k = 0;
    for (int32_t s = 0; s < c->surface_count; ++s) {
        if (!surface_has_groups(c, s))
            continue;
        funcnode *merge = nullptr;
        if (vector_links(c->link_groups[s]))
            setup_psmergenode(&merge, c, a->ProcessVectors, CellType_Unsigned32BitInteger,
                              c->raster_group_count[s], c->raster_groups[s], c->class_groups[s],
                              c->classdisplay_groups[s], c->link_groups[s]);
        else
            setup_cmergenode(&merge, c, CellType_Unsigned32BitInteger, c->raster_group_count[s],
                             c->raster_groups[s], c->class_groups[s], c->classdisplay_groups[s]);
        d->record_of[k] = 2 * s;
        setup_fninput(c, &n->inputs[k++], merge, 1, c->out_cells, CellType_Unsigned32BitInteger,
                      BT_SETUP_BY_PARENT);
    }
    for (int32_t s = 0; s < c->surface_count; ++s) {
        if (c->height_groups[s] == nullptr)
            continue;
        // With two surfaces that both have pixels and heights on the second alone, record_of is 0,
        // 2, 3 and record 1 is left unwritten.
        d->record_of[k] = 2 * s + 1;
        merge_into_input(c, n, k++, c->raster_groups[s], c->height_groups[s],
                         CellType_IEEE4ByteReal, BT_SETUP_BY_PARENT);
    }
    // Packed pixels and IEEE4 heights both take four bytes a cell, so one output type sizes the
    // two kinds of line.
    n->init_fn = init_output_as<CellType_Unsigned32BitInteger>;
    n->line_fn = line;
    *slot = n;
}
