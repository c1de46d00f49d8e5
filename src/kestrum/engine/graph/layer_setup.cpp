// The layers of an open: those that take part, with their shading, names, inputs, formula
// information and dataset inputs; their neighbourhood margins; and their grouping by surface and
// layer type.

#include "init_alg.h"

#include "dsinput.h"
#include "layers.h"

#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/samples_and_bands.h"
#include "kestrum/formula/formula_parser.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/formula.h"
#include "kestrum/records/kernel.h"

#include <algorithm>

namespace {

// Turns the surfaces and streams of an algorithm into layer records and groups, with all state
// held in the context. collect_and_group_layers runs the steps in a fixed order. collect fills the
// pending_layers list, register_inputs thins it, and set_bilinear and set_margins work out sizes
// from each layer's dataset input. Only then does group_layer move the layers into per-surface
// groups, from which take_out lifts three types into lists of their own. The layers chain through
// a single next field, so a record sits either in the pending list or in one group. Formulas are
// freed separately, by register_inputs for dropped layers and by free_layer_formulas for the rest.
constexpr const char *kLayerSetupUnit = "layer_setup";

bool is_empty(const char *s) {
    return s == nullptr || *s == '\0';
}

// The combined rows and columns of a kernel chain: 1 plus each kernel's size less one.
void combined(const Kernel *k, int32_t *rows, int32_t *cols) {
    *rows = *cols = 1;
    // Sizes add up this way because each kernel widens the reach of the one before it: a 3-row
    // kernel followed by a 5-row one needs 1 + 2 + 4 = 7 rows. An empty chain gives 1 by 1.
    for (; k != nullptr; k = k->next) {
        *rows += k->Rows - 1;
        *cols += k->Columns - 1;
    }
}

// One kernel without OKOnSubsampledData is enough to refuse, and an empty chain refuses nothing.
// The answer ends up in the layer's full_resolution.
bool subsampling_refused(const Kernel *k) {
    for (; k != nullptr; k = k->next)
        if (!k->OKOnSubsampledData)
            return true;
    return false;
}

// Sets at most one of the two shading flags and never clears either, so the record has to arrive
// zeroed. On an RTSHADE surface a layer that asks for static shading gets it only with
// Colour24Flag set and output not going to buffers. Otherwise it is tested for real-time shading
// like its neighbours, and may end up with neither flag.
void set_shading(pe_context *c, const Algorithm *a, const Surface *s, const Stream *l,
                 streaminfo *si) {
    const bool classes =
        l->Type == Stream_ClassificationDisplay || l->Type == Stream_Classification;
    if (s->ColorMode == ColorMode_RTSHADE && !classes) {
        if (l->DoStaticShade && a->Colour24Flag && !c->to_buffers)
            si->static_shade = 1;
        else if ((l->Type >= Stream_Red && l->Type <= Stream_Pseudo) ||
                 !got_active_intensity_stream_in_alg(a))
            si->realtime_shade = 1;
    } else if (l->DoStaticShade) {
        // Reached by classification layers on an RTSHADE surface and by layers of the other colour
        // modes; these never get real-time shading.
        si->static_shade = 1;
    }
}

// Outside a DATASET surface the layer keeps its own type and no name is set. The name matters
// later, since group_layer merges dataset bands by it.
void set_type_and_name(pe_context *c, const Surface *s, const Stream *l, streaminfo *si) {
    si->type = l->Type;
    if (s->ColorMode != ColorMode_DATASET)
        return;
    // ClassificationDisplay is not exempt here, so on a DATASET surface it becomes a dataset band
    // like the ordinary layers and take_out will not pick it up.
    if (l->Type != Stream_Classification && l->Type != Stream_DynamicLink)
        si->type = Stream_DatasetBand;
    // The layer's own description wins. A classification layer without one stays unnamed, while
    // the other types fall back to a fixed text.
    if (!is_empty(l->Description))
        si->name = pe_strsave(c, l->Description);
    else if (l->Type == Stream_DynamicLink)
        si->name = pe_strsave(c, "Vector");
    else if (l->Type != Stream_Classification)
        si->name = pe_strsave(c, stream_type_name(l->Type));
}

// The layer's stream inputs with their band texts, and whether some kernel refuses subsampled
// data.
void set_inputs(pe_context *c, Stream *l, streaminfo *si) {
    // The layer's own kernels and those of its inputs all count: a single refusal anywhere makes
    // the layer read at full resolution.
    bool refused = subsampling_refused(l->kernels);
    // The array is sized from this count while the loop below walks the list itself, so the two
    // have to agree. At least one record is allocated even for a layer without inputs.
    si->input_count = count_streaminputs(l);
    si->inputs = static_cast<streaminput_info *>(
        pe_malloc(c, sizeof(streaminput_info) * static_cast<size_t>(std::max(si->input_count, 1))));
    int32_t n = 0;
    for (StreamInput *in = l->inputs; in != nullptr; in = in->next, ++n) {
        streaminput_info &info = si->inputs[n];
        info.input = in;
        refused = refused || subsampling_refused(in->kernels);
        char *band = nullptr;
        // get_band numbers inputs from 1, while the array index n starts at 0.
        const int rc = get_band(&band, l, n + 1);
        if (rc == KSS_ERR_NULL_STREAM)
            alg_internal_error(c, kLayerSetupUnit, __LINE__, "Null stream passed to get_band()");
        else if (rc != 0)
            alg_error_fatal(c, KSS_error_text());
        info.band = pe_strsave(c, band);
    }
    si->full_resolution = refused;
}

// Appends in surface order and, within a surface, in stream order; this becomes the arrival order
// inside the groups.
void collect(pe_context *c, Algorithm *a) {
    bool annotated = false, any = false;
    streaminfo **tail = &c->pending_layers;
    for (Surface *s = a->surfaces; s != nullptr; s = s->next)
        for (Stream *l = s->streams; l != nullptr; l = l->next) {
            // Checked before the tests that skip a layer, so an unknown type is reported even on a
            // layer that is turned off.
            if (l->Type < Stream_Red || l->Type > Stream_DynamicLink)
                alg_internal_error(c, kLayerSetupUnit, __LINE__, "Unknown stream type");
            if (l->BeingAnnotated)
                annotated = true;
            if (l->TurnedOff || s->TurnedOff || l->BeingAnnotated ||
                !stream_is_valid(l, s->ColorMode))
                continue;
            any = true;
            auto *si = static_cast<streaminfo *>(pe_malloc(c, sizeof(streaminfo)));
            *tail = si;
            tail = &si->next;
            si->surface = s;
            si->stream = l;
            set_shading(c, a, s, l, si);
            set_type_and_name(c, s, l, si);
            // Dynamic links get no inputs, formula or dataset input, which is why the later steps
            // test the type before touching ds_input.
            if (l->Type != Stream_DynamicLink) {
                set_inputs(c, l, si);
                get_formula_info(c, si);
                si->ds_input = find_dsinput(c, si);
            }
        }
    // An algorithm whose layers are all off is an error unless one of them is being annotated; in
    // that case the open goes on with an empty list.
    if (!any && !annotated)
        alg_error_fatal(c, "All overlays are turned off");
}

// Registers every dataset input, then drops the layers (and closes the inputs) that do not
// overlap the output.
void register_inputs(pe_context *c) {
    // All inputs are worked through before anything is dropped, because the loops below decide on
    // the registered flag.
    for (dsinput *d = c->dsinputs; d != nullptr; d = d->next)
        raster_registration_calculations(c, d);
    // p points at the link that leads to the current record, so the first record is unlinked in
    // the same way as a later one.
    for (streaminfo **p = &c->pending_layers; *p != nullptr;) {
        streaminfo *si = *p;
        if (si->type != Stream_DynamicLink && si->ds_input && !si->ds_input->registered) {
            // Once unlinked, the layer can no longer be reached by free_layer_formulas, so its
            // formula has to be freed here.
            free_ExprNode(si->formula);
            si->formula = nullptr;
            *p = si->next;
        } else {
            p = &si->next;
        }
    }
    // Inputs go after the layers, so that no remaining layer points at a closed input.
    for (dsinput **p = &c->dsinputs; *p != nullptr;) {
        dsinput *d = *p;
        if (!d->registered) {
            // d->next is still read after this call, so close_dsinput must leave the record itself
            // in place.
            close_dsinput(d);
            *p = d->next;
        } else {
            p = &d->next;
        }
    }
}

// Decides each axis by itself: 100 cells read for 400 output cells with 300 lines for 300 sets
// bilinear_cells alone. It has to run before set_margins, which widens the neighbourhood by these
// flags.
void set_bilinear(pe_context *c, const Algorithm *a) {
    if (a->SuperSampling != SuperSampling_Bilinear)
        return;
    for (streaminfo *si = c->pending_layers; si != nullptr; si = si->next) {
        if (si->type >= Stream_ClassificationDisplay && si->type <= Stream_DynamicLink)
            continue;
        const dsinput *d = si->ds_input;
        si->bilinear_cells = d->in_cells < d->out_cells;
        si->bilinear_lines = d->in_lines < d->out_lines;
        // A magnified layer with real-time shading is marked to be shaded after the supersampling
        // step.
        if ((si->bilinear_cells || si->bilinear_lines) && si->realtime_shade)
            si->shade_after_supersample = 1;
    }
}

// The neighbourhood a layer's kernels, shading and bilinear magnification need, what its
// dataset can supply of it, and what is filled with nulls.
void set_margins(streaminfo *si) {
    // Several layers can share this input, so its cache_rows and margins are raised to the largest
    // need and never lowered.
    dsinput *d = si->ds_input;
    int32_t input_cols = 1;
    si->max_input_rows = 1;
    for (int32_t i = 0; i < si->input_count; ++i) {
        streaminput_info &in = si->inputs[i];
        combined(in.input->kernels, &in.rows, &in.cols);
        si->max_input_rows = std::max(si->max_input_rows, in.rows);
        input_cols = std::max(input_cols, in.cols);
    }
    // Shorter inputs are centred within the tallest one: with inputs of 3 and 7 rows the offsets
    // are 2 and 0.
    for (int32_t i = 0; i < si->input_count; ++i)
        si->inputs[i].centre = (si->max_input_rows - si->inputs[i].rows) / 2;
    int32_t own_rows, own_cols;
    combined(si->stream->kernels, &own_rows, &own_cols);
    // The layer's own kernels run on top of the input kernels, so the reaches add: 7 input rows
    // and a 3-row layer kernel need 9.
    si->rows = si->max_input_rows + own_rows - 1;
    si->cols = input_cols + own_cols - 1;
    // Shading needs one more neighbour on each side, and so does bilinear magnification along its
    // own axis below.
    if (si->static_shade || si->realtime_shade) {
        si->rows += 2;
        si->cols += 2;
    }
    if (si->bilinear_lines)
        si->rows += 2;
    if (si->bilinear_cells)
        si->cols += 2;
    d->cache_rows = std::max(d->cache_rows, si->rows);
    // The reach on each side of a cell: 9 rows give 4. An even size rounds down, so 4 rows give 1.
    si->half_rows = (si->rows - 1) / 2;
    si->half_cols = (si->cols - 1) / 2;
    // Here the margins count as fully available, so nothing is missing and no shift is needed.
    if (si->no_input || d->carries_algorithm) {
        si->left_avail = si->right_avail = si->half_cols;
        si->top_avail = si->bottom_avail = si->half_rows;
    } else {
        const DatasetHeader *h = d->header;
        // Stored cells per cell read, at least 1: 1000 stored cells read as 250 give a step of 4.
        // With 100 stored cells left over to the right, the margin there has room for 25.
        const int32_t cell_step = d->in_cells > 0 ? std::max(d->cells / d->in_cells, 1) : 1;
        const int32_t line_step = d->in_lines > 0 ? std::max(d->lines / d->in_lines, 1) : 1;
        int32_t right = (h->rasterinfo.NrOfCellsPerLine - d->cells - d->first_cell) / cell_step;
        int32_t above = d->first_line / line_step;
        int32_t below = (h->rasterinfo.NrOfLines - d->lines - d->first_line) / line_step;
        int32_t left = d->first_cell / cell_step;
        // A reduced read samples its margins on the output grid's steps (see dsinput.h).
        if (d->in_cells < d->cells) {
            // For a reduced read the room is measured from the first and last sampled positions,
            // using the input's own cell_step, not the whole-number local of the same name.
            const double first = d->first_cell + d->cell_phase;
            left = margin_room_before(first, d->cell_step);
            right = margin_room_after(first + (d->in_cells - 1) * d->cell_step, d->cell_step,
                                      h->rasterinfo.NrOfCellsPerLine);
        }
        if (d->in_lines < d->lines) {
            const double first = d->first_line + d->line_phase;
            above = margin_room_before(first, d->line_step);
            below = margin_room_after(first + (d->in_lines - 1) * d->line_step, d->line_step,
                                      h->rasterinfo.NrOfLines);
        }
        // Takes what the kernels want or what the dataset has, whichever is smaller. The shortfall
        // becomes the missing counts below: a reach of 4 with room for 1 leaves 3 missing.
        si->right_avail = std::min(si->half_cols, right);
        si->left_avail = std::min(si->half_cols, left);
        si->top_avail = std::min(si->half_rows, above);
        si->bottom_avail = std::min(si->half_rows, below);
    }
    d->margin_left = std::max(d->margin_left, si->left_avail);
    d->margin_right = std::max(d->margin_right, si->right_avail);
    d->margin_top = std::max(d->margin_top, si->top_avail);
    d->margin_bottom = std::max(d->margin_bottom, si->bottom_avail);
    si->right_missing = si->half_cols - si->right_avail;
    si->left_missing = si->half_cols - si->left_avail;
    si->top_missing = si->half_rows - si->top_avail;
    si->bottom_missing = si->half_rows - si->bottom_avail;
    // For null-sensitive layers part of the missing rows turns into a shift, up to half the
    // tallest input kernel. With max_input_rows 5 and 3 rows missing at the top, top_shift is 2
    // and 1 row stays missing. Columns have no such shift.
    if (si->null_sensitive) {
        const int32_t movable = (si->max_input_rows - 1) / 2;
        if (si->top_avail < si->half_rows) {
            si->top_shift = std::min(movable, si->top_missing);
            si->top_missing -= si->top_shift;
        }
        if (si->bottom_avail < si->half_rows) {
            si->bottom_shift = std::min(movable, si->bottom_missing);
            si->bottom_missing -= si->bottom_shift;
        }
    }
    // The work area counts margins that can be read, not the missing ones: 1 on the left, 4 on the
    // right and 100 cells give 105.
    si->work_cells = si->left_avail + si->right_avail + d->in_cells;
    si->work_lines = si->top_avail + si->bottom_avail + d->in_lines;
    // Bilinear magnification needs a neighbour beyond both ends, hence two extra cells or lines.
    si->delivered_cells = d->in_cells + (si->bilinear_cells ? 2 : 0);
    si->delivered_lines = d->in_lines + (si->bilinear_lines ? 2 : 0);
}

// The surface must belong to the algorithm; for one that is not in the list the result is the
// surface count, one past the last slot.
int32_t surface_index(const Algorithm *a, const Surface *s) {
    int32_t i = 0;
    for (const Surface *x = a->surfaces; x != nullptr && x != s; x = x->next)
        ++i;
    return i;
}

// Gives each surface one slot in each array, with at least one slot allocated. Nothing here clears
// the counts and group heads, and group_layer and take_out rely on them starting at zero and null.
void allocate_surface_arrays(pe_context *c, const Algorithm *a) {
    int32_t n = 0;
    for (const Surface *s = a->surfaces; s != nullptr; s = s->next)
        ++n;
    c->surface_count = n;
    const auto count = static_cast<size_t>(std::max(n, 1));
    auto ints = [&] { return static_cast<int32_t *>(pe_malloc(c, sizeof(int32_t) * count)); };
    auto groups = [&] {
        return static_cast<streamgroup **>(pe_malloc(c, sizeof(streamgroup *) * count));
    };
    c->surface_modes = ints();
    int32_t i = 0;
    for (const Surface *s = a->surfaces; s != nullptr; s = s->next)
        c->surface_modes[i++] = s->ColorMode;
    c->raster_group_count = ints();
    c->raster_groups = groups();
    c->height_groups = groups();
    c->class_group_count = ints();
    c->class_groups = groups();
    c->classdisplay_group_count = ints();
    c->classdisplay_groups = groups();
    c->link_group_count = ints();
    c->link_groups = groups();
}

// A missing name matches nothing, not even another missing name, so unnamed dataset bands are
// never merged.
bool same_given_name(const char *a, const char *b) {
    return a != nullptr && b != nullptr && KSS_strcasecmp(a, b) == 0;
}

// DATASET surfaces all file their layers under slot 0; other surfaces use their own index. The
// layer's next must be null on entry, because the layer becomes the end of a chain.
void group_layer(pe_context *c, const Algorithm *a, streaminfo *si) {
    const int32_t own = surface_index(a, si->surface);
    const int32_t slot = si->surface->ColorMode == ColorMode_DATASET ? 0 : own;
    streamgroup **p = &c->raster_groups[slot];
    for (; *p != nullptr; p = &(*p)->next) {
        streamgroup *g = *p;
        // Looking at the first layer is enough, since each later member had to match it on
        // real-time shading to get in.
        if (g->type != si->type || g->layers->realtime_shade != si->realtime_shade)
            continue;
        if (si->type == Stream_DatasetBand &&
            (!same_given_name(g->name, si->name) || g->surface_index != own))
            continue;
        streaminfo **last = &g->layers;
        while (*last != nullptr)
            last = &(*last)->next;
        *last = si;
        ++g->count;
        return;
    }
    // No group matched, so p has reached the null link at the end of the list and the new group
    // goes there.
    auto *g = static_cast<streamgroup *>(pe_malloc(c, sizeof(streamgroup)));
    g->type = si->type;
    g->name = si->name;
    g->surface_index = slot;
    g->count = 1;
    g->layers = si;
    *p = g;
    ++c->raster_group_count[slot];
}

// Takes the groups of one type out of a surface's raster groups into its own slot.
void take_out(pe_context *c, int32_t surface, int32_t type, streamgroup **to, int32_t *count) {
    // Groups that are taken out keep their relative order, and both counts are kept in step with
    // the lists. From Red, Classification, Green, taking out Classification leaves Red, Green and
    // a raster count of 2.
    for (streamgroup **p = &c->raster_groups[surface]; *p != nullptr;) {
        streamgroup *g = *p;
        if (g->type != type) {
            p = &g->next;
            continue;
        }
        *p = g->next;
        // The group still points at the rest of the raster list; without this reset that rest
        // would be dragged into the target list.
        g->next = nullptr;
        streamgroup **end = &to[surface];
        while (*end != nullptr)
            end = &(*end)->next;
        *end = g;
        ++count[surface];
        --c->raster_group_count[surface];
    }
}

} // namespace

namespace kestrum::engine {

void collect_and_group_layers(pe_context *c, Algorithm *a) {
    collect(c, a);
    for (const Surface *s = a->surfaces; s != nullptr; s = s->next)
        if (s->ColorMode == ColorMode_DATASET) {
            // The output type is checked only when a DATASET surface exists; other algorithms may
            // leave it unset.
            if (a->OutputType < CellType_Unsigned8BitInteger ||
                a->OutputType > CellType_IEEE8ByteReal)
                alg_error_fatal(c, "Output data type not specified or invalid");
            c->out_cell_type = a->OutputType;
        }
    register_inputs(c);
    set_bilinear(c, a);
    for (streaminfo *si = c->pending_layers; si != nullptr; si = si->next)
        if (si->type != Stream_DynamicLink)
            set_margins(si);
    // Runs after the margin loop because the margins and cache_rows of an input are final only
    // when all its layers have been counted.
    for (dsinput *d = c->dsinputs; d != nullptr; d = d->next)
        setup_dsi_subsample_arrays(c, d);
    allocate_surface_arrays(c, a);
    // Each layer is detached before it is grouped, since the same next field then links it to its
    // group. The pending list ends up empty.
    while (streaminfo *si = c->pending_layers) {
        c->pending_layers = si->next;
        si->next = nullptr;
        group_layer(c, a, si);
    }
    for (int32_t s = 0; s < c->surface_count; ++s) {
        take_out(c, s, Stream_ClassificationDisplay, c->classdisplay_groups,
                 c->classdisplay_group_count);
        take_out(c, s, Stream_Classification, c->class_groups, c->class_group_count);
        take_out(c, s, Stream_DynamicLink, c->link_groups, c->link_group_count);
    }
}

// Covers the pending list as well as the groups, so it works whether set-up finished or stopped
// part way. Clearing each pointer keeps a second call from freeing a formula twice.
void free_layer_formulas(pe_context *c) {
    auto free_list = [](streaminfo *si) {
        for (; si != nullptr; si = si->next) {
            free_ExprNode(si->formula);
            si->formula = nullptr;
        }
    };
    free_list(c->pending_layers);
    // An array that is still null is skipped, which covers a set-up that ended before the arrays
    // were allocated.
    for (streamgroup **groups : {c->raster_groups, c->height_groups, c->class_groups,
                                 c->classdisplay_groups, c->link_groups})
        for (int32_t s = 0; groups != nullptr && s < c->surface_count; ++s)
            for (const streamgroup *g = groups[s]; g != nullptr; g = g->next)
                free_list(g->layers);
}

} // namespace kestrum::engine
