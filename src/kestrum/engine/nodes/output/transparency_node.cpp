// FN_TRANSPARENCY: the packed pixels of several surfaces blended by their Transparency, the first
// surface on top, over the background colour. A single opaque surface needs no blend: its merge is
// the stage itself.

#include "output_nodes.h"

#include "colour_nodes.h"
#include "later_nodes.h"
#include "layers.h"
#include "merge_nodes.h"
#include "node_support.h"

#include "kestrum/engine/vds.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/util/numbers.h"

#include <algorithm>

using namespace kestrum::engine;

namespace {

struct Transparency {
    funcnode *node;
    pe_context *context;
    double *transparency; // per input
    uint32_t background;
    int32_t shifts[3];
    int32_t height_shift;
};

int init(funcnode *n) {
    setup_bufinfo(n->output, CellType_Unsigned32BitInteger);
    return 0;
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<Transparency>(n);
    pe_context *c = d->context;
    for (int32_t k = 0; k < n->input_count; ++k)
        run_input(n, k);
    LineRec *out = out_line(n);
    auto *pixels = static_cast<uint32_t *>(out->data);
    const int32_t cells = n->output->cells;
    for (int32_t i = 0; i < cells; ++i)
        pixels[i] = d->background;
    pe_free_rlsegs(c, &out->segs);
    for (int32_t k = n->input_count - 1; k >= 0; --k) {
        LineRec *surface = in_buf(n, k)->lines[0];
        const auto *over = static_cast<const uint32_t *>(surface->data);
        give_segments(c, out, or_rlsegs(c, out->segs, surface->segs));
        const double t = d->transparency[k];
        for (const RasterLineSeg *s = surface->segs; s != nullptr; s = s->next)
            for (int32_t i = s->start_cell; i <= s->end_cell; ++i) {
                uint32_t p = (over[i] >> d->height_shift & 0xffu) << d->height_shift;
                for (const int32_t shift : d->shifts) {
                    const double below = pixels[i] >> shift & 0xffu;
                    const double above = over[i] >> shift & 0xffu;
                    const double v = std::clamp(t * below + (1 - t) * above + 0.5, 0.0, 255.0);
                    p |= static_cast<uint32_t>(v) << shift;
                }
                pixels[i] = p;
            }
        pe_free_rlsegs(c, &surface->segs);
    }
    return 0;
}

} // namespace

namespace kestrum::engine {

Surface *nth_surface(const pe_context *c, int32_t index) {
    Surface *s = c->algorithm != nullptr ? c->algorithm->surfaces : nullptr;
    for (; s != nullptr && index > 0; --index)
        s = s->next;
    return s;
}

bool surface_has_groups(const pe_context *c, int32_t s) {
    if (s >= c->surface_count)
        return false;
    for (streamgroup **lists :
         {c->raster_groups, c->class_groups, c->classdisplay_groups, c->link_groups})
        if (lists != nullptr && lists[s] != nullptr)
            return true;
    return false;
}

} // namespace kestrum::engine

extern "C" void setup_transpnode(funcnode **slot, pe_context *c, int32_t vector_mode,
                                 int32_t with_links, int32_t cell_type) {
    const Algorithm *a = c->algorithm;
    const int32_t surfaces = c->surface_count;
    auto groups_of = [&](streamgroup **lists, int32_t s) {
        return lists != nullptr && s < surfaces ? lists[s] : nullptr;
    };
    auto surface_merge = [&](funcnode **to, int32_t s) {
        streamgroup *links = with_links ? groups_of(c->link_groups, s) : nullptr;
        const int32_t base =
            c->raster_group_count != nullptr && s < surfaces ? c->raster_group_count[s] : 0;
        if (links != nullptr)
            setup_psmergenode(to, c, vector_mode, cell_type, base, groups_of(c->raster_groups, s),
                              groups_of(c->class_groups, s), groups_of(c->classdisplay_groups, s),
                              links);
        else
            setup_cmergenode(to, c, cell_type, base, groups_of(c->raster_groups, s),
                             groups_of(c->class_groups, s), groups_of(c->classdisplay_groups, s));
    };
    const Surface *first = a->surfaces;
    const streamgroup *first_groups = groups_of(c->raster_groups, 0);
    const Surface *first_group_surface =
        first_groups != nullptr && first_groups->layers ? first_groups->layers->surface : first;
    const bool blend = first != nullptr && first->ColorMode != ColorMode_DATASET &&
                       cell_type == CellType_Unsigned32BitInteger &&
                       (surfaces > 1 || first_groups == nullptr ||
                        (first_group_surface != nullptr && first_group_surface->Transparency != 0));
    if (!blend) {
        surface_merge(slot, 0);
        return;
    }
    int32_t inputs = 0;
    auto takes_part = [&](int32_t s) {
        return groups_of(c->raster_groups, s) || groups_of(c->class_groups, s) ||
               groups_of(c->classdisplay_groups, s) || (with_links && groups_of(c->link_groups, s));
    };
    for (int32_t s = 0; s < surfaces; ++s)
        inputs += takes_part(s) ? 1 : 0;
    auto *d = inner_node<Transparency>(c, FN_TRANSPARENCY, inputs);
    funcnode *n = d->node;
    d->transparency =
        static_cast<double *>(pe_malloc(c, sizeof(double) * static_cast<size_t>(inputs + 1)));
    const VDataset *vds = c->vds;
    Colour24toUINT32(vds, a->BackGroundColour[0], a->BackGroundColour[1], a->BackGroundColour[2],
                     &d->background);
    const PixelShifts shifts = pixel_shifts(c);
    d->shifts[0] = shifts.red;
    d->shifts[1] = shifts.green;
    d->shifts[2] = shifts.blue;
    d->height_shift = shifts.height;
    int32_t k = 0;
    for (int32_t s = 0; s < surfaces; ++s) {
        if (!takes_part(s))
            continue;
        const Surface *surface = nth_surface(c, s);
        // Held to 0 to 1: the blend would be converted to a pixel from outside its range.
        d->transparency[k] = ksm_unit_fraction(surface != nullptr ? surface->Transparency : 0);
        funcnode *merge = nullptr;
        surface_merge(&merge, s);
        setup_fninput(c, &n->inputs[k++], merge, 1, c->out_cells, CellType_Unsigned32BitInteger,
                      BT_PARENT_AUTO_ALLOCATE);
    }
    n->init_fn = init;
    n->line_fn = line;
    *slot = n;
}
