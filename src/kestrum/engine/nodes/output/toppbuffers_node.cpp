// FN_TOPPBUFFERS: every surface's channels as run-coded pixel lines. Each group writes its
// channel line of its surface (8-bit, or 16-bit for real-time shading) and marks its cells in the
// surface's per-cell flags; each surface's line is then packed with its run list.

#include "output_nodes.h"

#include "layers.h"
#include "merge_nodes.h"
#include "node_support.h"

#include "kestrum/engine/pp_buffers.h"
#include "kestrum/engine/vds.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/rasterinfo.h"

#include <algorithm>
#include <cstdlib>

using namespace kestrum::engine;

namespace {

// Collects the channels of each surface in working lines and packs them into bytes plus a list of
// runs of equal flags. setup_toppbufnode lays out the inputs and notes for each its surface,
// channel, width and flag bit; post_init allocates the working lines and ties the inputs' records
// to them. For every line, line clears the flags, runs the inputs, turns their segments into flag
// bits and calls convert_bufs_to_pp once a surface. The flags therefore decide which bytes are
// packed, and the working lines may hold stale cells where no bit is set.
struct SurfaceLines {
    PpChannels channels;
    int32_t *flags;
};

// The per-input arrays run in parallel and share the index of n->inputs; surfaces is the real
// count, which may be zero.
struct ToPpBuffers {
    funcnode *node;
    pe_context *context;
    int32_t raster_inputs;
    int32_t inputs;
    int32_t *channel; // per input: 0 to 7, or -1 for a classification input
    int32_t *bit;     // per input
    int32_t *surface; // per input
    uint8_t *sixteen; // per input: writes the 16-bit line of its channel
    int32_t output_width, output_height, canvas_width, canvas_height;
    int32_t line_count;
    int32_t surfaces;
    SurfaceLines *lines;
    LineRec *records; // per input up to three, pointing at the surface's lines
};

// The channel lines that some input writes, once.
int post_init(funcnode *n) {
    auto *d = data_of<ToPpBuffers>(n);
    pe_context *c = d->context;
    const auto cells = static_cast<size_t>(d->output_width);
    for (int32_t s = 0; s < d->surfaces; ++s)
        d->lines[s].flags = static_cast<int32_t *>(pe_malloc(c, cells * sizeof(int32_t)));
    for (int32_t k = 0; k < d->inputs; ++k) {
        PpChannels &ch = d->lines[d->surface[k]].channels;
        const int32_t first = d->channel[k] < 0 ? 0 : d->channel[k];
        const int32_t last = d->channel[k] < 0 ? 2 : d->channel[k];
        for (int32_t i = first; i <= last; ++i) {
            // Inputs on the same channel and width share one working line, allocated by the first
            // of them. Channels that nobody writes keep a null pointer, which the packing reads as
            // zero.
            if (d->sixteen[k]) {
                if (ch.words[i] == nullptr)
                    ch.words[i] = static_cast<uint16_t *>(pe_malloc(c, cells * 2));
            } else if (ch.bytes[i] == nullptr) {
                ch.bytes[i] = static_cast<uint8_t *>(pe_malloc(c, cells));
            }
            // Each input has records of its own even where the cells are shared, so the segment
            // lists stay apart. Input 2, if a class input, uses records 6, 7 and 8.
            LineRec &r = d->records[3 * k + (i - first)];
            r.data = d->sixteen[k] ? static_cast<void *>(ch.words[i]) : ch.bytes[i];
            in_buf(n, k)->lines[i - first] = &r;
        }
    }
    return 0;
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<ToPpBuffers>(n);
    pe_context *c = d->context;
    // Lines are numbered from 1, which the canvas test in convert_bufs_to_pp relies on.
    const int32_t number = ++d->line_count;
    for (int32_t s = 0; s < d->surfaces; ++s)
        std::memset(d->lines[s].flags, 0, sizeof(int32_t) * static_cast<size_t>(d->output_width));
    for (int32_t k = 0; k < d->inputs; ++k) {
        run_input(n, k);
        LineRec *first = in_buf(n, k)->lines[0];
        int32_t *flags = d->lines[d->surface[k]].flags;
        for (const RasterLineSeg *s = first->segs; s != nullptr; s = s->next)
            for (int32_t i = s->start_cell; i <= s->end_cell; ++i)
                flags[i] |= d->bit[k];
        pe_free_rlsegs(c, &first->segs);
    }
    // With an array in read_argument the run lists pass to the reader, who has to release them;
    // they come from realloc, so free is the matching call.
    auto **run_lists = static_cast<int32_t **>(n->read_argument);
    for (int32_t s = 0; s < d->surfaces; ++s) {
        int32_t *runs = nullptr;
        if (convert_bufs_to_pp(d->output_height, d->output_width, d->canvas_height, d->canvas_width,
                               number, 0, &d->lines[s].channels, d->lines[s].flags, &runs,
                               static_cast<uint8_t *>(out_line(n, s)->data)) != 0)
            vds_abort_read(c);
        if (run_lists != nullptr)
            run_lists[s] = runs;
        else
            std::free(runs);
    }
    return 0;
}

// The run list grows by doubling; false when memory ran out.
struct Runs {
    int32_t *pairs = nullptr;
    int32_t used = 0, room = 0;
    // Room goes 0, 4, 8, 16 pairs of two integers. When realloc fails the old block stays valid in
    // pairs, so the caller can still free it.
    bool add(int32_t a, int32_t b) {
        if (used == room) {
            const int32_t grown = room == 0 ? 4 : room * 2;
            auto *more = static_cast<int32_t *>(
                std::realloc(pairs, sizeof(int32_t) * 2 * static_cast<size_t>(grown)));
            if (more == nullptr)
                return false;
            pairs = more;
            room = grown;
        }
        pairs[2 * used] = a;
        pairs[2 * used + 1] = b;
        ++used;
        return true;
    }
};

} // namespace

extern "C" {

// Writes the packed cells to bytes and returns 0 with a run list the caller has to free, or 1 with
// *runs_out null. The list is a head pair, (flags, cells) pairs and a closing (0, 0). With 6
// output cells, 4 canvas cells and flags 7, 7, 7, 0 it is (0, 9), (7, 3), (0, 1), (PP_OFF_CANVAS,
// 2), (0, 0).
int convert_bufs_to_pp(int32_t out_lines, int32_t out_cells, int32_t canvas_lines,
                       int32_t canvas_cells, int32_t line, int32_t, const PpChannels *ch,
                       const int32_t *flags, int32_t **runs_out, uint8_t *bytes) {
    Runs runs;
    *runs_out = nullptr;
    // Keeps the place of the head pair, whose second number is filled in at the end with the byte
    // count.
    if (!runs.add(0, 0))
        return 1;
    int32_t written = 0;
    const bool past_canvas = canvas_lines < out_lines && line > canvas_lines;
    const int32_t cells = past_canvas ? 0 : std::min(canvas_cells, out_cells);
    if (past_canvas && !runs.add(PP_OFF_CANVAS, out_cells)) {
        std::free(runs.pairs);
        return 1;
    }
    static constexpr int kOrder[8] = {0, 1, 2, 5, 4, 3, 6, 7};
    int32_t run_flags = 0, run_cells = 0;
    for (int32_t i = 0; i < cells; ++i) {
        int32_t f = flags[i];
        // Where a channel is present in both widths, the 8-bit flag is removed, so the cell
        // carries that channel once and the run says so.
        for (int ch_index = 0; ch_index < 8; ++ch_index)
            if (f & (PP_16BIT_RED << ch_index))
                f &= ~(1 << ch_index);
        // A class cell packs three bytes and no other channel, though any other bits stay in the
        // flags of its run.
        if (f & PP_CLASS_RGB) {
            for (int k = 0; k < 3; ++k)
                bytes[written++] = ch->bytes[k] != nullptr ? ch->bytes[k][i] : 0;
        } else {
            for (const int k : kOrder) {
                if (f & (PP_16BIT_RED << k)) {
                    const uint16_t w = ch->words[k] != nullptr ? ch->words[k][i] : 0;
                    std::memcpy(bytes + written, &w, 2);
                    written += 2;
                } else if (f & (1 << k)) {
                    bytes[written++] = ch->bytes[k] != nullptr ? ch->bytes[k][i] : 0;
                }
            }
        }
        if (i == 0) {
            run_flags = f;
        } else if (f != run_flags) {
            if (!runs.add(run_flags, run_cells)) {
                std::free(runs.pairs);
                return 1;
            }
            run_flags = f;
            run_cells = 0;
        }
        ++run_cells;
    }
    bool ok = true;
    // The last run is still open after the loop; with no cells there is none to close.
    if (cells > 0)
        ok = runs.add(run_flags, run_cells);
    if (ok && !past_canvas && canvas_cells < out_cells)
        ok = runs.add(PP_OFF_CANVAS, out_cells - canvas_cells);
    if (!ok || !runs.add(0, 0)) {
        std::free(runs.pairs);
        return 1;
    }
    runs.pairs[1] = written;
    *runs_out = runs.pairs;
    return 0;
}

void setup_toppbufnode(funcnode **slot, pe_context *c) {
    const Algorithm *a = c->algorithm;
    const int32_t surfaces = std::max(c->surface_count, 1);
    int32_t inputs = 0;
    for (int32_t s = 0; s < c->surface_count; ++s) {
        for (const streamgroup *g = c->raster_groups[s]; g != nullptr; g = g->next)
            inputs += g->type >= Stream_Red && g->type <= Stream_Height ? 1 : 0;
        inputs += (c->classdisplay_groups[s] ? 1 : 0) + (c->class_groups[s] ? 1 : 0);
    }
    auto *d = inner_node<ToPpBuffers>(c, FN_TOPPBUFFERS, inputs);
    funcnode *n = d->node;
    const auto per_input = static_cast<size_t>(inputs + 1);
    d->channel = static_cast<int32_t *>(pe_malloc(c, sizeof(int32_t) * per_input));
    d->bit = static_cast<int32_t *>(pe_malloc(c, sizeof(int32_t) * per_input));
    d->surface = static_cast<int32_t *>(pe_malloc(c, sizeof(int32_t) * per_input));
    d->sixteen = static_cast<uint8_t *>(pe_malloc(c, per_input));
    d->records = static_cast<LineRec *>(pe_malloc(c, sizeof(LineRec) * 3 * per_input));
    d->lines = static_cast<SurfaceLines *>(
        pe_malloc(c, sizeof(SurfaceLines) * static_cast<size_t>(surfaces)));
    d->surfaces = c->surface_count;
    d->inputs = inputs;
    d->output_width = a->OutputWidth;
    d->output_height = a->OutputHeight;
    d->canvas_width = a->CanvasWidth;
    d->canvas_height = a->CanvasHeight;
    int32_t k = 0;
    for (int32_t s = 0; s < c->surface_count; ++s) {
        streamgroup *groups = c->raster_groups[s];
        for (streamgroup *g = groups; g != nullptr; g = g->next) {
            if (g->type < Stream_Red || g->type > Stream_Height)
                continue;
            const int32_t ch = g->type - Stream_Red;
            const bool shade = g->layers != nullptr && g->layers->realtime_shade;
            d->channel[k] = ch;
            d->sixteen[k] = shade ? 1 : 0;
            // For channel 2 the bit is 4, or PP_16BIT_RED shifted left by 2 when the group's first
            // layer is shaded in real time.
            d->bit[k] = shade ? PP_16BIT_RED << ch : 1 << ch;
            d->surface[k] = s;
            merge_into_input(c, n, k++, groups, g,
                             shade ? CellType_Unsigned16BitInteger : CellType_Unsigned8BitInteger,
                             BT_SETUP_BY_PARENT);
        }
        d->raster_inputs = k;
        const int32_t base = c->raster_group_count[s];
        // Class display goes before classification, and the inputs run in this order, so where
        // both write a cell the classification's colour remains.
        for (int pass = 0; pass < 2; ++pass) {
            streamgroup *g = pass == 0 ? c->classdisplay_groups[s] : c->class_groups[s];
            if (g == nullptr)
                continue;
            d->channel[k] = -1;
            d->bit[k] = PP_CLASS_RGB;
            d->surface[k] = s;
            funcnode *merge = nullptr;
            if (pass == 0)
                setup_cdmergenode(&merge, c, CellType_Unsigned8BitInteger, base, groups, g);
            else
                setup_cmergenode(&merge, c, CellType_Unsigned8BitInteger, base, groups, g, nullptr);
            setup_fninput(c, &n->inputs[k++], merge, 3, c->out_cells, CellType_Unsigned8BitInteger,
                          BT_SETUP_BY_PARENT);
        }
    }
    n->init_fn = init_output_as<CellType_Unsigned8BitInteger>;
    n->post_init_fn = post_init;
    n->line_fn = line;
    *slot = n;
}

} // extern "C"
