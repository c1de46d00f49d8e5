// The roots of a raster or vector tree (FN_VREAD, FN_VREADTOPP, FN_VREADTOMSRGBH): each read
// points the output stage's line records at the caller's buffers, runs the stage and hands the
// lists of valid cells back, until the algorithm's OutputHeight lines are delivered.

#include "later_nodes.h"
#include "layers.h"
#include "node_support.h"
#include "output_nodes.h"

#include "kestrum/engine/null_nodes.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/rasterinfo.h"

#include <algorithm>

using namespace kestrum::engine;

namespace {

struct VRead {
    funcnode *node;
    pe_context *context;
    int32_t line_count;
    int32_t output_height;
    RasterLineSeg **handed; // per line record: the list the caller got last
    int32_t *caller_slot;   // multi-surface: per line record its slot in the caller's arrays
};

void take_back(VRead *d, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (d->handed[i] != nullptr)
            pe_free_rlsegs(d->context, &d->handed[i]);
}

// Hands each record's list to the caller's slot (or frees it without one).
void hand_over(VRead *d, bufinfo *b, RasterLineSeg **segments, const int32_t *slot_of) {
    for (int32_t i = 0; i < b->count; ++i) {
        LineRec *l = b->lines[i];
        const int32_t at = slot_of != nullptr ? slot_of[i] : i;
        if (segments != nullptr && at >= 0) {
            segments[at] = l->segs;
            d->handed[i] = l->segs;
        } else {
            pe_free_rlsegs(d->context, &l->segs);
        }
        l->segs = nullptr;
    }
}

int read_line(funcnode *n, void *buffers, void *segments, void *) {
    auto *d = data_of<VRead>(n);
    if (d->line_count >= d->output_height)
        return -1;
    bufinfo *b = in_buf(n);
    take_back(d, b->count);
    auto **caller = static_cast<void **>(buffers);
    for (int32_t i = 0; i < b->count; ++i)
        b->lines[i]->data = caller != nullptr ? caller[i] : nullptr;
    if (int rc = run_input(n))
        return rc;
    ++d->line_count;
    hand_over(d, b, static_cast<RasterLineSeg **>(segments), nullptr);
    return 0;
}

int read_pp_line(funcnode *n, void *buffers, void *run_lists, void *) {
    auto *d = data_of<VRead>(n);
    if (d->line_count >= d->output_height)
        return -1;
    bufinfo *b = in_buf(n);
    auto **caller = static_cast<void **>(buffers);
    for (int32_t i = 0; i < b->count; ++i)
        b->lines[i]->data = caller[i];
    n->read_argument = run_lists;
    if (n->inputs[0].node != nullptr)
        n->inputs[0].node->read_argument = run_lists;
    if (int rc = run_input(n))
        return rc;
    ++d->line_count;
    return 0;
}

int read_ms_line(funcnode *n, void *rgb_lines, void *height_lines, void *segments) {
    auto *d = data_of<VRead>(n);
    if (d->line_count >= d->output_height)
        return -1;
    bufinfo *b = in_buf(n);
    take_back(d, b->count);
    auto **rgb = static_cast<void **>(rgb_lines);
    auto **heights = static_cast<void **>(height_lines);
    for (int32_t i = 0; i < b->count; ++i) {
        const int32_t at = d->caller_slot[i];
        b->lines[i]->data = at < 0 ? nullptr : at % 2 == 0 ? rgb[at / 2] : heights[at / 2];
    }
    if (int rc = run_input(n))
        return rc;
    ++d->line_count;
    hand_over(d, b, static_cast<RasterLineSeg **>(segments), d->caller_slot);
    return 0;
}

bool any_link_group(const pe_context *c) {
    for (int32_t s = 0; s < c->surface_count; ++s)
        if (c->link_groups != nullptr && c->link_groups[s] != nullptr)
            return true;
    return false;
}

} // namespace

extern "C" void setup_vreadnode(funcnode **slot, pe_context *c, int32_t mode, int32_t vector) {
    const Algorithm *a = c->algorithm;
    const Surface *first = a->surfaces;
    funcnode *stage = nullptr;
    int32_t records = 1, cell_type = CellType_Unsigned8BitInteger, kind = FN_VREAD;
    if (first != nullptr && first->ColorMode == ColorMode_DATASET) {
        setup_dgsnode(&stage, c);
        records = stage != nullptr ? stage->input_count : 0;
        cell_type = c->out_cell_type;
    } else if (c->to_buffers && !c->to_pp_buffers) {
        setup_tobufnode(&stage, c);
        records = 12;
    } else if (c->to_pp_buffers) {
        setup_toppbufnode(&stage, c);
        records = std::max(c->surface_count, 1);
        kind = FN_VREADTOPP;
    } else if (c->to_ms_rgbh) {
        setup_tomsrgbh(&stage, c);
        records = 2 * std::max(c->surface_count, 1);
        cell_type = CellType_Unsigned32BitInteger;
        kind = FN_VREADTOMSRGBH;
    } else {
        const int32_t links = vector != 0 || (mode == 1 && any_link_group(c)) ? 1 : 0;
        cell_type = a->Colour24Flag ? CellType_Unsigned32BitInteger : CellType_Unsigned8BitInteger;
        setup_appendnulls_node(&stage, c, mode, links, cell_type);
    }
    auto *d = inner_node<VRead>(c, kind, 1);
    funcnode *n = d->node;
    *slot = n;
    setup_fninput(c, &n->inputs[0], stage, records, a->OutputWidth, cell_type,
                  BT_BUFFER_SETUP_BY_PARENT);
    d->output_height = a->OutputHeight;
    d->handed = static_cast<RasterLineSeg **>(
        pe_malloc(c, sizeof(RasterLineSeg *) * static_cast<size_t>(std::max(records, 1))));
    if (kind == FN_VREADTOMSRGBH) {
        d->caller_slot =
            static_cast<int32_t *>(pe_malloc(c, sizeof(int32_t) * static_cast<size_t>(records)));
        for (int32_t i = 0; i < records; ++i) {
            const int32_t s = i / 2;
            const bool height = i % 2 == 1;
            const bool wanted = height ? c->height_groups != nullptr && c->height_groups[s]
                                       : surface_has_groups(c, s);
            d->caller_slot[i] = wanted ? i : -1;
        }
    }
    n->line_fn = kind == FN_VREADTOPP       ? read_pp_line
                 : kind == FN_VREADTOMSRGBH ? read_ms_line
                                            : read_line;
}
