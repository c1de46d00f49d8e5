// The chain of nodes of one layer, from its dataset input up to the FN_SSYNC node that places its
// lines in the output.

#include "init_alg.h"

#include "dsinput.h"
#include "later_nodes.h"
#include "layers.h"

#include "kestrum/engine/null_nodes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/formula.h"
#include "kestrum/records/kernel.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/records/transform.h"

#include <algorithm>

namespace {

// Builds the processing chain of one layer by stacking nodes on a local top pointer, which goes
// into the caller's slot at the end. setup_streamnodes first asks uses_fast_path whether a simple
// 8-bit pseudocolour layer can take the short chain. Otherwise the layer goes through formula,
// kernels, transforms, shading, fitting to the delivered width, null edges, and reduction or
// magnification. The order matters, because many steps are told the line width or cell type that
// the steps before them leave. Both routes end in the sync node.
bool has_intensity_group(const streamgroup *groups) {
    for (const streamgroup *g = groups; g != nullptr; g = g->next)
        if (g->type == Stream_Intensity)
            return true;
    return false;
}

int32_t count_of(const Transform *t) {
    int32_t n = 0;
    for (; t != nullptr; t = t->next)
        ++n;
    return n;
}

// The whole text has to match, ignoring case: "i1" counts, while "I1 + 0" or a missing formula
// does not.
bool formula_is_first_input(const Stream *l) {
    const char *t = l->formula.text;
    return t != nullptr && (KSS_strcasecmp(t, "INPUT1") == 0 || KSS_strcasecmp(t, "I1") == 0);
}

// Classification layers use 0 whatever the surface's colour mode, so they are tested first. In the
// pseudocolour and real-time shaded modes, 24-bit output takes 0 and other output takes the
// algorithm's NullColour.
double null_of(const pe_context *c, const Surface *s, const streaminfo *si) {
    if (si->type == Stream_ClassificationDisplay || si->type == Stream_Classification)
        return 0;
    const Algorithm *a = c->algorithm;
    switch (s->ColorMode) {
    case ColorMode_PSEUDO:
    case ColorMode_RTSHADE:
        return a->Colour24Flag ? 0 : a->NullColour;
    case ColorMode_DATASET:
        return a->NullValue;
    default:
        return 0;
    }
}

bool multi_surface_height(const pe_context *c, const streaminfo *si) {
    return si->type == Stream_Height && c->to_ms_rgbh;
}

// The bilinear flag wins over the size comparison, so an interpolating node is added even when the
// counts are equal. Without it a node is added only to enlarge: 100 cells in and 250 out get one,
// equal counts or a reduction get none.
void magnify_cells(funcnode **slot, pe_context *c, const streaminfo *si) {
    const dsinput *d = si->ds_input;
    if (si->bilinear_cells) {
        if (si->realtime_shade)
            setup_bilinear_rts_supersample_node(slot, c, const_cast<streaminfo *>(si));
        else
            setup_bilinear_supersample_node(slot, c, const_cast<streaminfo *>(si));
    } else if (d->in_cells < d->out_cells) {
        setup_supersamplenode(slot, c, d->in_cells, d->out_cells, d->cell_span, d->cell_span_out,
                              d->cell_offset);
    }
}

// Has to follow magnify_cells: the plain line node is given out_cells as its width, which the
// lines have only once their cells are enlarged.
void magnify_lines(funcnode **slot, pe_context *c, const streaminfo *si) {
    const dsinput *d = si->ds_input;
    if (si->bilinear_lines) {
        if (si->realtime_shade)
            setup_bilinear_rts_line_supersample_node(slot, c, const_cast<streaminfo *>(si));
        else
            setup_bilinear_line_supersample_node(slot, c, const_cast<streaminfo *>(si));
    } else if (d->in_lines < d->out_lines) {
        setup_lsupersnode(slot, c, d->out_cells, d->out_lines, d->line_span, d->line_span_out,
                          d->line_offset);
    }
}

} // namespace

namespace kestrum::engine {

// The tests rule out work that the short chain has no node for: a real formula, kernels, shading,
// interpolation, or other layers to combine with. One transform is still allowed. The margins must
// equal the available cells on all four sides, since the short chain neither clips nor pads the
// edges.
bool uses_fast_path(const pe_context *c, const streamgroup *groups, const streamgroup *group,
                    const streaminfo *si) {
    const Algorithm *a = c->algorithm;
    const Stream *l = si->stream;
    const dsinput *d = si->ds_input;
    return group->count == 1 && a->DoOptimisation && !a->Colour24Flag &&
           d->cell_type == CellType_Unsigned8BitInteger &&
           si->surface->ColorMode == ColorMode_PSEUDO && si->type == Stream_Pseudo &&
           !si->bilinear_cells && !si->bilinear_lines && formula_is_first_input(l) &&
           si->input_count == 1 && si->inputs[0].input->kernels == nullptr &&
           si->inputs[0].input->transforms == nullptr && l->kernels == nullptr &&
           count_of(l->transforms) <= 1 && !si->static_shade && !si->realtime_shade &&
           !has_intensity_group(groups) && d->margin_left == si->left_avail &&
           d->margin_right == si->right_avail && d->margin_top == si->top_avail &&
           d->margin_bottom == si->bottom_avail;
}

} // namespace kestrum::engine

extern "C" void setup_streamnodes(funcnode **slot, pe_context *c, streamgroup *groups,
                                  streamgroup *group, streaminfo *si) {
    const Algorithm *a = c->algorithm;
    const Surface *s = si->surface;
    Stream *l = si->stream;
    dsinput *d = si->ds_input;
    const bool classification = si->type == Stream_Classification;
    double null_value = null_of(c, s, si);
    funcnode *top = nullptr;

    if (kestrum::engine::uses_fast_path(c, groups, group, si)) {
        setup_inputnode(&top, c, d, &si->inputs[0], 0);
        setup_optim_node(&top, c, si);
        magnify_cells(&top, c, si);
        magnify_lines(&top, c, si);
        // uses_fast_path has already required ColorMode_PSEUDO, so the value here is NullColour.
        null_value = s->ColorMode == ColorMode_PSEUDO ? a->NullColour : 0;
        setup_ssync_node(&top, c, si, d->out_cells, d->out_first_line, d->out_lines,
                         d->out_first_cell, null_value);
        *slot = top;
        return;
    }

    const bool bilinear = si->bilinear_cells || si->bilinear_lines;
    // Interpolated layers stay in 8-byte reals until they have been magnified, and only then go to
    // the output type. Multi-surface heights use 4-byte reals instead of the output type.
    const int32_t chain_type = bilinear                      ? CellType_IEEE8ByteReal
                               : multi_surface_height(c, si) ? CellType_IEEE4ByteReal
                                                             : c->out_cell_type;
    setup_formulanode(&top, c, si);
    for (Kernel *k = l->kernels; k != nullptr; k = k->next)
        setup_kernelnode(&top, c, si, k);
    const int32_t transforms = count_of(l->transforms);
    int32_t n = 0;
    for (Transform *t = l->transforms; t != nullptr; t = t->next) {
        // Only the last transform is given a cell type. With three transforms the calls get 0, 0
        // and then the type, which is 8-byte real when shading, classification or interpolation
        // still has to work on the result.
        const bool last = ++n == transforms;
        const bool real = si->static_shade || si->realtime_shade || classification || bilinear;
        setup_transformnode(&top, c, groups, si, t,
                            last ? (real ? CellType_IEEE8ByteReal : chain_type) : 0);
    }
    if (classification) {
        if (si->static_shade)
            setup_shadenode(&top, c, si);
        setup_tconvnode(&top, c, si->work_cells, CellType_IEEE8ByteReal);
    } else {
        if (si->realtime_shade)
            setup_rts16node(&top, c, si);
        else if (si->static_shade && l->DoStaticShade)
            setup_shadenode(&top, c, si);
        if (!si->realtime_shade)
            setup_tconvnode(&top, c, si->work_cells, chain_type);
    }

    // The working width to the delivered width.
    const int32_t working = si->work_cells, delivered = si->delivered_cells;
    if (delivered < working) {
        // Cells missing at the left edge shorten the left cut. A working width of 104, 100
        // delivered, half_cols 2 and none missing cut 2 and 2; a working width of 103 with one
        // missing at the left cuts 1 and 2.
        int32_t left = si->half_cols - si->left_missing;
        int32_t right = working - delivered - left;
        // Interpolation needs a neighbour beyond each edge, so one more cell is kept on both
        // sides.
        if (si->bilinear_cells && (!si->shade_after_supersample || si->realtime_shade)) {
            --left;
            --right;
        }
        setup_clipnode(&top, c, working, left, right);
    } else if (delivered > working) {
        setup_addnull_node(&top, c, working, si->left_missing > 0 ? 1 : 0);
    } else if (si->right_missing < si->left_missing) {
        // Here the widths agree but the two edges do not miss the same number of cells; 1 means
        // that the left misses more, -1 the right.
        setup_nullcell_node(&top, c, delivered, 1);
    } else if (si->left_missing < si->right_missing) {
        setup_nullcell_node(&top, c, delivered, -1);
    }

    if (classification) {
        const Transform *threshold = nullptr;
        // The loop runs to the end of the list, so with several transforms of these types the last
        // one supplies the threshold.
        for (const Transform *t = l->transforms; t != nullptr; t = t->next)
            if (t->Type == Transform_Linear || t->Type == Transform_Exponential ||
                t->Type == Transform_Logarithmic)
                threshold = t;
        if (threshold != nullptr)
            setup_adjustrlsegnode(&top, c, delivered, threshold->MinimumOutputValue);
    }
    if (si->top_missing != 0 || si->bottom_missing != 0)
        setup_nullline_node(&top, c, delivered, si->delivered_lines, si->top_missing,
                            si->bottom_missing);
    // A layer read at full resolution is reduced here, to the cell under each output cell's
    // centre.
    if (d->in_lines > d->out_lines)
        setup_lsubsnode_centred(&top, c, delivered, d->in_lines, d->out_lines, d->line_step,
                                d->line_phase);
    if (d->in_cells > d->out_cells)
        setup_subsamplenode2_centred(&top, c, delivered, d->cell_step, d->cell_phase);

    const bool reserved = si->type == Stream_Pseudo && !si->realtime_shade && !a->Colour24Flag &&
                          !has_intensity_group(groups) && a->reserved_colour_count > 0;
    // Interpolated layers get their null conversion further down, once their cells have the output
    // type.
    const bool one_layer_null = (!bilinear && !classification && group->count == 1) ||
                                si->type == Stream_ClassificationDisplay;
    // The width at this point is the smaller count, because reduction is done and enlargement is
    // not: 100 cells in and 250 out means 100 here.
    if (reserved && !bilinear)
        setup_rcnode(&top, c, std::min(d->in_cells, d->out_cells));
    magnify_cells(&top, c, si);
    magnify_lines(&top, c, si);
    if (one_layer_null)
        setup_nconvnode(&top, c, group, d->out_cells, null_value);
    // Type conversion comes first, so that the reserved colour and null steps see cells of the
    // output type, now at the full out_cells width.
    if (bilinear) {
        if (multi_surface_height(c, si))
            setup_tconvnode(&top, c, d->out_cells, CellType_IEEE4ByteReal);
        else if (chain_type != c->out_cell_type && !si->realtime_shade)
            setup_tconvnode(&top, c, d->out_cells, c->out_cell_type);
        if (reserved)
            setup_rcnode(&top, c, d->out_cells);
        if (!classification && group->count == 1)
            setup_nconvnode(&top, c, group, d->out_cells, null_value);
    }
    setup_ssync_node(&top, c, si, d->out_cells, d->out_first_line, d->out_lines, d->out_first_cell,
                     null_value);
    *slot = top;
}
