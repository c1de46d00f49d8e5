// Virtual datasets of datasets that carry an algorithm, the pruning of an algorithm before the
// display engine opens it, and the buffers an open algorithm fills.

#include "kestrum/engine/vds.h"

#include "dcomp.h"
#include "init_alg.h"
#include "layers.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/region_list.h"

#include <cstring>

namespace {

// An empty layer list gives false, so a surface without layers counts the same as one whose layers
// are all off.
bool turned_on_layer(const Surface *s) {
    for (const Stream *l = s->streams; l != nullptr; l = l->next)
        if (!l->TurnedOff)
            return true;
    return false;
}

// Both conditions must hold for the same layer: a height layer that is turned off does not count.
bool turned_on_height(const Surface *s) {
    for (const Stream *l = s->streams; l != nullptr; l = l->next)
        if (!l->TurnedOff && l->Type == Stream_Height)
            return true;
    return false;
}

// Moves the algorithm's whole selection at once, so that no current pointer is left on a layer
// about to be freed. The transform and kernel are the last ones on the layer's output side, or
// null with no layer. The two input pointers are always cleared, since they referred to the former
// selection.
void make_current(Algorithm *a, Surface *s, Stream *l) {
    a->current_surface = s;
    a->current_layer = l;
    a->current_transform = l ? last_stream_output_transform(l) : nullptr;
    a->current_kernel = l ? last_stream_output_kernel(l) : nullptr;
    a->current_transform_input = nullptr;
    a->current_kernel_input = nullptr;
}

// Removes one layer from the surface's doubly linked list and frees it. The neighbour is picked
// before the links change, the previous one first. With layers A, B, C and B current, removing B
// makes A current; removing A instead would choose B.
void unlink_layer(Algorithm *a, Surface *s, Stream *l) {
    Stream *replacement = l->previous ? l->previous : l->next;
    if (l->previous)
        l->previous->next = l->next;
    else
        s->streams = l->next;
    if (l->next)
        l->next->previous = l->previous;
    // This has to come before ef_stream, while the pointer comparison still refers to a live
    // layer. When the removed layer was the last one, s->streams is null by now and the selection
    // becomes empty.
    if (a->current_layer == l)
        make_current(a, s, replacement ? replacement : s->streams);
    l->previous = l->next = nullptr;
    ef_stream(l);
}

// Like unlink_layer, but the following surface is preferred over the preceding one as the new
// selection, and its first layer becomes the current layer.
void unlink_surface(Algorithm *a, Surface *s) {
    Surface *replacement = s->next ? s->next : s->previous;
    if (s->previous)
        s->previous->next = s->next;
    else
        a->surfaces = s->next;
    if (s->next)
        s->next->previous = s->previous;
    if (a->current_surface == s) {
        Surface *now = replacement ? replacement : a->surfaces;
        make_current(a, now, now ? now->streams : nullptr);
    }
    s->previous = s->next = nullptr;
    ef_surface(s);
}

} // namespace

namespace kestrum::engine {

// Turns off the layers of the output bands that are not wanted; nothing is removed here. A band's
// index is its position in the list from KSS_setup_msinfo, from 0. With null bands the first
// band_count entries stay; a band_count of 0 turns off the layers of every entry.
void keep_output_bands(Algorithm *a, const int32_t *bands, int32_t band_count) {
    MsInfo *list = nullptr;
    KSS_setup_msinfo(&list, a);
    int32_t i = 0;
    for (MsInfo *m = list; m != nullptr; m = m->next, ++i) {
        bool kept = false;
        for (int32_t j = 0; j < band_count && !kept; ++j)
            kept = bands ? bands[j] == i : i < band_count;
        if (!kept)
            for (int32_t k = 0; k < m->count; ++k)
                m->layers[k]->TurnedOff = 1;
    }
    KSS_free_msinfos(&list);
}

} // namespace kestrum::engine

// Opens a window of the dataset as the output of its algorithm. The work is done on a copy, so the
// header's own algorithm keeps its extents, layers and settings. Until the open succeeds this
// function must free the copy on each failure path.
extern "C" VDataset *vds_vopen(DatasetHeader *header, int32_t first_line, int32_t lines,
                               int32_t first_cell, int32_t cells, const int32_t *bands,
                               int32_t band_count, char **error) {
    if (error != nullptr)
        *error = nullptr;
    if (header == nullptr || header->algorithm == nullptr) {
        kss_error::internal_error("vds_vopen() of a dataset that carries no algorithm");
        if (error != nullptr)
            *error = strsave(KSS_error_text());
        return nullptr;
    }
    Algorithm *a = nullptr;
    cp_algorithm(&a, header->algorithm);
    Dscoord tl{}, br{};
    int rc = cvt_cell_to_coord(header, first_cell, first_line, &tl);
    // The bottom right is the outer edge of the last cell: first_cell 10 with 5 cells converts
    // position 15, not 14. Adding in double also keeps large int32 values from overflowing.
    if (rc == 0)
        rc = cvt_cell_to_coord(header, static_cast<double>(first_cell) + cells,
                               static_cast<double>(first_line) + lines, &br);
    if (rc == 0) {
        a->TopLeftCorner = tl;
        a->BottomRightCorner = br;
        a->OutputWidth = cells;
        a->OutputHeight = lines;
        // With the aspect not enforced, fitting the canvas to the output makes it as large as the
        // output and changes no extent.
        a->EnforceAspect = 0;
        a->CanvasWidth = cells;
        a->CanvasHeight = lines;
        a->AdjustedBottomRight = br;
        // An empty window has no extent to process, so it takes the same failure path as a failed
        // conversion.
        if (cells == 0 || lines == 0)
            rc = kss_error::algorithm_corrupt();
    }
    if (rc != 0) {
        if (error != nullptr)
            *error = strsave(KSS_error_text());
        ef_algorithm(a);
        return nullptr;
    }
    a->CalcHistograms = 0;
    a->DoOptimisation = 1;
    a->DoCompilation = ksm_can_use_dynamic_compiler();
    // Output takes the cell type and null value the header declares.
    a->OutputType = header->rasterinfo.CellType;
    a->NullValue = header->rasterinfo.NullCellValue;
    a->CanvasTopLeft = tl;
    a->CanvasBottomRight = br;
    a->XOffset = a->YOffset = 0;
    // Must precede the open, which works from the layers' on and off state.
    kestrum::engine::keep_output_bands(a, bands, band_count);
    VDataset *vds = vds_open_alg_tods(a, error, nullptr, nullptr);
    if (vds == nullptr) {
        ef_algorithm(a);
        return nullptr;
    }
    // From here the virtual dataset owns the copy, so the caller must not free it separately.
    vds->algorithm = a;
    vds->owns_algorithm = 1;
    return vds;
}

extern "C" {

// Prunes the algorithm in place, so callers that need the full one must pass a copy. Both loops
// save the next pointer first because the current element may be freed.
void vds_setup_alg_for_de(Algorithm *a) {
    if (a == nullptr)
        return;
    const bool three_d = a->ViewMode != ViewMode_Planimetric2D;
    for (Surface *s = a->surfaces; s != nullptr;) {
        Surface *next = s->next;
        // Tested against the list as already pruned, so one surface always survives. With three
        // turned-off surfaces in a perspective view, the first two go and the third is then the
        // only one and stays.
        const bool only = a->surfaces == s && s->next == nullptr;
        if ((a->ViewMode == ViewMode_Perspective3D || a->ViewMode == ViewMode_Flythrough) &&
            s->TurnedOff && !only) {
            unlink_surface(a, s);
            s = next;
            continue;
        }
        for (Stream *l = s->streams; l != nullptr;) {
            Stream *after = l->next;
            const bool unusable =
                l->TurnedOff || !check_stream_type(s->ColorMode, l) ||
                (a->ViewMode == ViewMode_Planimetric2D && l->Type == Stream_Height);
            if (!unusable) {
                // In a 3D view without an active height layer, an intensity layer supplies the
                // height, provided another active layer remains to be shown. Once one is
                // converted, turned_on_height is true and later intensity layers keep their type.
                if (three_d && l->Type == Stream_Intensity && s->ColorMode != ColorMode_HSI &&
                    !turned_on_height(s)) {
                    bool other = false;
                    for (const Stream *o = s->streams; o != nullptr; o = o->next)
                        other = other || (o != l && !o->TurnedOff);
                    if (other) {
                        l->Type = Stream_Height;
                        l->DoStaticShade = 0;
                    }
                }
            } else if (s->streams == l && l->next == nullptr) {
                // The last layer is turned off rather than unlinked, so the list is not emptied;
                // the check after the loop then drops the surface unless it is the only one.
                l->TurnedOff = 1;
            } else {
                unlink_layer(a, s, l);
            }
            l = after;
        }
        if (!(only || turned_on_layer(s)))
            unlink_surface(a, s);
        s = next;
    }
}

// Derives the size from the height of the extent in dataset lines: 200 lines at a window aspect
// ratio of 1.5 give a size of 300. Returns 0 with the outputs untouched for null input or a 2D
// view; they are also untouched when a conversion fails.
int vds_calc_3d_alg_output_size(const Algorithm *a, const DatasetHeader *header, double *size,
                                double *lines) {
    if (a == nullptr || header == nullptr || a->ViewMode == ViewMode_Planimetric2D)
        return 0;
    double x = 0, top = 0, bottom = 0;
    if (cvt_header_coord_to_cell(header, &a->TopLeftCorner, &x, &top) != 0)
        return kss_error::internal_error("cvt_coord_to_cell() failed on TL coord");
    if (cvt_header_coord_to_cell(header, &a->BottomRightCorner, &x, &bottom) != 0)
        return kss_error::internal_error("cvt_coord_to_cell() failed on BR coord");
    if (lines != nullptr)
        *lines = bottom - top;
    if (size != nullptr)
        *size = (bottom - top) * a->threed.WindowAspectRatio;
    return 0;
}

// Writes 12 flag bytes per surface and returns the bytes written, so flags must hold 12 times the
// surface count. A height group on the second of two surfaces sets byte 19, and the result is 24.
int vds_buffers_needed(VDataset *vds, uint8_t *flags) {
    if (vds == nullptr || vds->context == nullptr || flags == nullptr)
        return 0;
    const pe_context *c = vds->context;
    for (int32_t i = 0; i < c->surface_count; ++i) {
        uint8_t *f = flags + 12 * i;
        std::memset(f, 0, 12);
        // Set for every surface, whatever groups it has.
        f[8] = 1;
        for (const streamgroup *g = c->raster_groups ? c->raster_groups[i] : nullptr; g;
             g = g->next)
            switch (g->type) {
            case Stream_Red:
            case Stream_Green:
            case Stream_Blue:
                // Any one of the three colours asks for all three buffers, as do the class groups
                // below.
                f[0] = f[1] = f[2] = 1;
                break;
            case Stream_Hue:
                f[3] = 1;
                break;
            case Stream_Saturation:
                f[4] = 1;
                break;
            case Stream_Intensity:
                f[5] = 1;
                break;
            case Stream_Pseudo:
                f[6] = 1;
                break;
            case Stream_Height:
                f[7] = 1;
                break;
            default:
                break;
            }
        if ((c->class_groups && c->class_groups[i]) ||
            (c->classdisplay_groups && c->classdisplay_groups[i]))
            f[0] = f[1] = f[2] = 1;
        if (c->link_groups && c->link_groups[i])
            f[9] = f[10] = f[11] = 1;
    }
    return 12 * c->surface_count;
}

} // extern "C"
