// FN_PITO8: the colour drape in 8 bits. Pseudocolour values pick a drape colour, intensity picks
// one of its levels; cells with intensity alone take the grey ramp, cells with pseudocolour alone
// the level of their colour's own brightness.

#include "colour_nodes.h"

#include "layers.h"
#include "merge_nodes.h"
#include "node_support.h"

#include "kestrum/engine/colour.h"
#include "kestrum/engine/null_nodes.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/pe_rlseg.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/lut.h"
#include "kestrum/records/rasterinfo.h"

#include <algorithm>
#include <cmath>

using namespace kestrum::engine;

namespace {

// list gives palette entries by drape position, base the first entry of the drape colour for a
// pseudocolour value, level the brightness step for an intensity, and pseudo_only the finished
// entry for a cell without intensity.
struct PiTo8 {
    funcnode *node;
    pe_context *context;
    uint8_t *zero_line;
    uint8_t null_colour;
    uint8_t list[256];
    uint8_t base[256], level[256], pseudo_only[256];
    uint8_t with_pseudo;
};

int post_init(funcnode *n) {
    auto *d = data_of<PiTo8>(n);
    d->zero_line =
        static_cast<uint8_t *>(pe_malloc(d->context, static_cast<size_t>(n->output->cells)));
    return 0;
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<PiTo8>(n);
    pe_context *c = d->context;
    LineRec *out = out_line(n);
    in_buf(n, 0)->lines[0] = out;
    run_input(n, 0);
    // The intensity segments are taken out of the output record because its segs field is about to
    // receive the union of both inputs.
    RasterLineSeg *in_i = out->segs;
    out->segs = nullptr;
    RasterLineSeg *in_p = nullptr;
    const uint8_t *pseudo = d->zero_line;
    if (d->with_pseudo) {
        run_input(n, 1);
        LineRec *p = in_buf(n, 1)->lines[0];
        in_p = p->segs;
        p->segs = nullptr;
        pseudo = static_cast<const uint8_t *>(p->data);
    }
    // The three lists split the valid cells into disjoint sets. That matters because cells holds
    // the intensity on entry and is overwritten in place, so each cell may be converted only once.
    RasterLineSeg *both = pe_and_rlsegs(c, in_p, in_i);
    RasterLineSeg *p_only = rlseg_diff(c, in_p, both);
    RasterLineSeg *i_only = rlseg_diff(c, in_i, both);
    out->segs = or_rlsegs(c, in_p, in_i);
    auto *cells = static_cast<uint8_t *>(out->data);
    for (const RasterLineSeg *s = both; s != nullptr; s = s->next)
        for (int32_t i = s->start_cell; i <= s->end_cell; ++i) {
            // Level 0 is the shared darkest entry, list[0]. Levels from 1 count up from base, so
            // level 3 over a base of 106 gives entry 108; this needs the levels of a colour to be
            // adjacent in the palette.
            const int32_t k = d->level[cells[i]];
            cells[i] = k != 0 ? static_cast<uint8_t>(k + d->base[pseudo[i]] - 1) : d->list[0];
        }
    for (const RasterLineSeg *s = p_only; s != nullptr; s = s->next)
        for (int32_t i = s->start_cell; i <= s->end_cell; ++i)
            cells[i] = d->pseudo_only[pseudo[i]];
    for (const RasterLineSeg *s = i_only; s != nullptr; s = s->next)
        for (int32_t i = s->start_cell; i <= s->end_cell; ++i)
            cells[i] = d->list[d->level[cells[i]]];
    convnulls(out->segs, cells, n->output->cells, d->null_colour);
    // These are working lists. The union in out->segs stays with the output record and is not
    // freed here.
    for (RasterLineSeg **list : {&in_i, &in_p, &both, &p_only, &i_only})
        pe_free_rlsegs(c, list);
    return 0;
}

void build_tables(PiTo8 *d, const Surface *s) {
    pe_context *c = d->context;
    const Algorithm *a = c->algorithm;
    int32_t nc = 1, nl = 1;
    setup_cd8_params(d->list, &nc, &nl, a->reserved_colour_count, a->ReservedColours);
    nc = std::max(nc, 1);
    nl = std::max(nl, 1);
    bool owned = false;
    LookUpTable *lut = surface_lut(c, s, &owned);
    const double step = 256.0 / nc;
    for (int j = 0; j < 256; ++j) {
        // With nc = 16 and nl = 15, value 100 falls in colour 6 (100 / 16), whose base is list[15
        // * 7 + 1] = list[106]. Positions 1 to 15 before the first colour serve as the grey ramp.
        const int32_t f = static_cast<int32_t>(std::trunc(j / step));
        d->base[j] = d->list[std::min(nl * (f + 1) + 1, 255)];
        // Spreads the nc colours over table entries 0 to 255: colour 6 of 16 reads entry 102. A
        // single colour reads entry 0, which avoids dividing by zero.
        const int32_t e = nc < 2 ? 0 : f * 255 / (nc - 1);
        uint8_t h = 0, sat = 0, v = 0;
        if (lut != nullptr && e < lut->NrEntries)
            rgb_to_hsv(static_cast<uint8_t>(lut->entries[e].red >> 8),
                       static_cast<uint8_t>(lut->entries[e].green >> 8),
                       static_cast<uint8_t>(lut->entries[e].blue >> 8), &h, &sat, &v);
        // The brightness v of the table colour picks the level: with nl = 15, v = 200 gives level
        // 11. If the table is missing or too short, v stays 0 and the cell takes list[0].
        const int32_t g = v * nl / 255;
        d->pseudo_only[j] = g != 0 ? static_cast<uint8_t>(g + d->base[j] - 1) : d->list[0];
    }
    // The range is cut into nl + 1 bands because level 0 is extra. With nl = 15 each band is 16
    // wide, so intensity 100 gives level 6 and 255 gives 15.
    const double width = 256.0 / (nl + 1);
    for (int i = 0; i < 256; ++i)
        d->level[i] = static_cast<uint8_t>(std::min<int32_t>(static_cast<int32_t>(i / width), nl));
    if (owned)
        ef_lut(lut);
}

} // namespace

extern "C" void setup_pito8_node(funcnode **slot, pe_context *c, streamgroup *groups) {
    const Algorithm *a = c->algorithm;
    streamgroup *intensity = find_group(groups, Stream_Intensity);
    streamgroup *pseudo = find_group(groups, Stream_Pseudo);
    if (intensity == nullptr && pseudo == nullptr) {
        setup_gennulls_node(slot, c, CellType_Unsigned8BitInteger, a->NullColour);
        return;
    }
    // Pseudocolour alone bypasses the drape, and its merged values are the output as they stand.
    // The pseudo_only table therefore serves only cells that lack intensity in a surface that has
    // an Intensity group.
    if (intensity == nullptr) {
        setup_mergestreamsnode(slot, c, groups, pseudo);
        return;
    }
    auto *d = inner_node<PiTo8>(c, FN_PITO8, pseudo != nullptr ? 2 : 1);
    funcnode *n = d->node;
    d->null_colour = a->NullColour;
    build_tables(d, surface_of_groups(c, groups));
    merge_into_input(c, n, 0, groups, intensity, CellType_Unsigned8BitInteger, BT_SETUP_BY_PARENT);
    if (pseudo != nullptr) {
        d->with_pseudo = 1;
        merge_into_input(c, n, 1, groups, pseudo, CellType_Unsigned8BitInteger,
                         BT_PARENT_AUTO_ALLOCATE);
    }
    set_hooks(n, init_output_as<CellType_Unsigned8BitInteger>, post_init, line);
    *slot = n;
}
