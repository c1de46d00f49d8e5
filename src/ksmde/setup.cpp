// The tile space of a window: the raster header that maps grid pixels to coordinates at the
// view's scale, set up whenever a window receives an algorithm or new extents; the datasets'
// extents and limits, the roam extents and the worker's copy of the algorithm.

#include "engine_internal.h"
#include "ksmde/realtime.h"

#include "kestrum/algorithms/alg_extents.h"
#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/algorithms/mapped_dataset.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/lut.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/records/transform.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Display positions in cells are held within +-2^29: sums and differences of a few of them (data
// limits, offsets, sizes) stay within an int however far the page or the data lie from the view.
constexpr double kCellLimit = 1 << 29;

// Converting NaN or an out-of-range double to int is undefined, so NaN becomes 0 and the rest is
// clamped first: 1e12 gives 536870912. The cast drops the fraction, so callers add their rounding
// beforehand.
int held(double r) {
    if (std::isnan(r))
        return 0;
    return static_cast<int>(std::clamp(r, -kCellLimit, kCellLimit));
}

// The nearest whole pixel, halves upwards. Pixel positions left of or above a header's origin are
// negative: truncating v + 0.5 toward zero would move them one pixel right or down, and a view
// that starts inside the data would lose the data's first column and row.
int nearest(double v) {
    // For -2.3 the floor of -1.8 is -2, where truncation would give -1. Halves go up on both sides
    // of zero: 2.5 gives 3 and -2.5 gives -2.
    return held(std::floor(v + 0.5));
}

// Halves go away from zero, 2.5 to 3 and -2.5 to -3, so a distance and its opposite round to
// opposite numbers. That suits offsets and roam steps, which are negated or added up.
int round_away(double v) {
    return held(v > 0 ? v + 0.5 : v - 0.5);
}

// Replaces the window's tile-space header (the worker reads it under the window lock).
void set_tile_header(KSMroam_info *rinfo, DatasetHeader *header) {
    KSMroam_lock(rinfo);
    DatasetHeader *old = rinfo->tile_header;
    rinfo->tile_header = header;
    KSMroam_unlock(rinfo);
    // The old header is freed after the swap: a worker that reads it under the lock can no longer
    // reach it. A null header may be set, and the cell conversions then return false.
    if (old != nullptr)
        ef_dshdr(old);
}

// Builds the tile space in two passes. A header over the view gives the size of a cell and the
// data limits in cells; a second header over those limits then becomes the tile space, with the
// view placed in it by the offset.
bool rethink(KSMroam_info *rinfo, int recreate, bool update) {
    Algorithm *alg = rinfo->alg;
    // Only surfaces that are on, name a table and have none loaded get one.
    // KSMroam_update_algorithm clears the tables so that this loads them afresh.
    for (Surface *s = alg->surfaces; s != nullptr; s = s->next)
        if (s->lut == nullptr && !s->TurnedOff && s->LookupTable != nullptr &&
            s->LookupTable[0] != '\0')
            eg_lut_standard(&s->lut, s->LookupTable);
    // The aspect adjustment for the span overwrites the corners, so the caller's are put back
    // further down.
    const Dscoord keep_tl = alg->TopLeftCorner, keep_br = alg->BottomRightCorner;

    // The span must hold the window's size on entry. It is set to one tile before this function
    // ends, so a caller has to set it again before the next call.
    alg->OutputWidth = rinfo->span_width;
    alg->OutputHeight = rinfo->span_height;
    alg->EnforceAspect = 1;
    adjust_for_aspect(alg, alg->DotsPerInchAcross, alg->DotsPerInchDown);
    alg->BottomRightCorner = alg->AdjustedBottomRight;
    alg->CanvasWidth = alg->OutputWidth;
    alg->CanvasHeight = alg->OutputHeight;
    alg->Colour24Flag = 1;
    setup_color24(alg);

    // This header has one cell per output pixel over the adjusted view, so cell 0, 0 is the view's
    // top-left corner for now.
    set_tile_header(rinfo,
                    KSMroam_create_dshdr(&alg->TopLeftCorner, &alg->AdjustedBottomRight,
                                         &alg->coordspace, alg->OutputWidth, alg->OutputHeight));
    KSMroam_setup_alg_abs_limits(rinfo);

    const KSMroam_rect lim = rinfo->abs_limits;
    Dscoord a{}, b{};
    int w = 1, h = 1;
    bool ok;
    // The cell size stays and only the origin moves. Limits from -100 to 900 give a header 1000
    // cells wide whose cell 0 is the former cell -100. Empty limits still give a header of one
    // cell, which avoids a division by zero.
    if (lim.left != lim.right && lim.top != lim.bottom) {
        ok = ksmde_cell_coord(rinfo, lim.left, lim.top, &a) &&
             ksmde_cell_coord(rinfo, lim.right, lim.bottom, &b);
        w = lim.right - lim.left;
        h = lim.bottom - lim.top;
    } else
        ok = ksmde_cell_coord(rinfo, lim.left, lim.top, &a) &&
             ksmde_cell_coord(rinfo, lim.left + 1, lim.top + 1, &b);
    // From here cells count from the data's corner, while abs_limits still holds cells of the
    // first header. setup_algorithm and KSMroam_zoom_rinfo therefore measure the limits again
    // afterwards.
    set_tile_header(rinfo, ok ? KSMroam_create_dshdr(&a, &b, &alg->coordspace, w, h) : nullptr);

    double x = 0, y = 0;
    // The offset is minus the cell at the window's left and top edge: in the example above the
    // view starts at cell 100, so offset.x is -100.
    if (ksmde_coord_cell(rinfo, &alg->TopLeftCorner, &x, &y)) {
        rinfo->offset.x = -round_away(x);
        rinfo->offset.y = -round_away(y);
    }
    // These two corners describe the tile at the origin, 64 cells each way, from which the grid is
    // laid out.
    ksmde_cell_coord(rinfo, 0, 0, &rinfo->grid_origin);
    ksmde_cell_coord(rinfo, 64, 64, &rinfo->grid_step);
    KSMroam_lock(rinfo); // the worker's snapshot reads the span
    rinfo->span_width = 64;
    rinfo->span_height = 64;
    KSMroam_unlock(rinfo);

    // The grid must match the new header. KSMroam_zoom_rinfo passes 0 because it replaces the grid
    // itself.
    if (recreate) {
        KSMroam_destroy_tiles(rinfo);
        KSMroam_lock(rinfo);
        KSM_create_tiles(&rinfo->grid, sizeof(KSMroam_tile), 64, 64, 1, 1, 64.0, 64.0,
                         &alg->coordspace, &rinfo->grid_origin, &rinfo->grid_step, 0,
                         KSMroam_create_tile_func, KSMroam_destroy_tile_func);
        KSMroam_unlock(rinfo);
    }

    // The algorithm itself describes the window, not the span, so the aspect is adjusted again at
    // the window's size. An extents update keeps the bottom-right corner it was given; otherwise
    // the adjusted one is stored.
    alg->TopLeftCorner = keep_tl;
    alg->BottomRightCorner = keep_br;
    alg->OutputWidth = rinfo->width;
    alg->OutputHeight = rinfo->height;
    adjust_for_aspect(alg, alg->DotsPerInchAcross, alg->DotsPerInchDown);
    if (!update)
        alg->BottomRightCorner = alg->AdjustedBottomRight;
    alg->CanvasWidth = alg->OutputWidth;
    alg->CanvasHeight = alg->OutputHeight;

    // What was drawn belongs to the previous tile space, so its offset is marked as unset.
    rinfo->drawn_offset = {ROAM_OFFSET_UNSET, ROAM_OFFSET_UNSET};
    if (update)
        KSMroam_calc_roam_extents_from_extents_update(rinfo);
    else
        KSMroam_calc_roam_extents(rinfo);
    return true;
}

// Gives the window an algorithm, or its present one at a new scale: scale 1.0, a new tile space
// and grid, limits and zones, then a fresh copy for the worker.
void setup_algorithm(KSMroam_info *rinfo, Algorithm *alg, int width, int height, bool update) {
    rinfo->grid_scale = rinfo->zoom_factor = rinfo->drawn_scale = 1.0;
    rinfo->alg = alg;
    KSMroam_lock(rinfo);
    // rethink takes the span as its output size, so it starts as the whole window.
    rinfo->span_width = width;
    rinfo->span_height = height;
    KSMroam_unlock(rinfo);
    if (rinfo->driver != nullptr && rinfo->driver->free_memory_bitmap != nullptr)
        rinfo->driver->free_memory_bitmap(rinfo);
    rethink(rinfo, 1, update);
    if (update)
        KSMroam_calc_roam_extents_from_extents_update(rinfo);
    else
        KSMroam_calc_roam_extents(rinfo);
    // rethink moved the origin of the cells, so the limits are measured again in the final header.
    KSMroam_setup_alg_abs_limits(rinfo);
    KSMroam_calc_zones(rinfo);

    // The worker's algorithm is made whole, and in real-time mode the surface table with it,
    // before either is handed over: a worker copies them together under the window lock.
    Algorithm *copy = nullptr;
    // The worker gets its own copy, so edits made to the window's algorithm on the GUI thread do
    // not reach a pass that is running.
    cp_algorithm(&copy, alg);
    KSMrt_clone_transform_ids(alg, copy);
    uint8_t *table = nullptr;
    int32_t surfaces = 0;
    if (rinfo->realtime) {
        KSMrt_save_transforms(alg);
        // The bins map values made with the saved transforms to what the transforms give now;
        // the new tiles are made with the transforms as they stand, so the bins are built anew
        // for them (bins of an earlier edit would apply it a second time).
        rinfo->rt_pending = 1;
        table = ksmde_setup_surface_table(rinfo, copy, &surfaces);
    }
    KSMroam_lock(rinfo);
    Algorithm *old = rinfo->worker_alg;
    rinfo->worker_alg = copy;
    uint8_t *old_table = nullptr;
    // Without real-time mode no table is made, and the present one and its count stay. old_table
    // is then null, which free accepts.
    if (table != nullptr) {
        old_table = rinfo->surface_table;
        rinfo->surface_table = table;
        rinfo->surface_count = surfaces;
    }
    KSMroam_unlock(rinfo);
    // The old table and algorithm are freed outside the lock, once the worker can only pick up the
    // new ones.
    free(old_table);
    if (old != nullptr)
        ef_algorithm(old);
}

// Moves the view to new corners. Corners that keep the scale only change the offset and reuse the
// grid; a different scale sets the algorithm up again. Extents that cannot be used return before
// anything is stopped or changed.
void update_extents(KSMroam_info *rinfo, const Dscoord *top_left, const Dscoord *bottom_right,
                    bool clear, bool others) {
    // The guard is set while the extents callback runs, so a call made from within it is ignored.
    if (rinfo == nullptr || rinfo->extents_guard || rinfo->alg == nullptr)
        return;
    const Dscoord tl = *top_left, br = *bottom_right; // the caller may pass the window's fields
    // The address is compared, not the value: a caller that passes the window's own requested
    // corner wants it kept, and br holds a copy because the steps below can change the field.
    const bool passed_requested = bottom_right == &rinfo->requested_br;
    double ax, ay, bx, by;
    if (!ksmde_coord_cell(rinfo, &tl, &ax, &ay) || !ksmde_coord_cell(rinfo, &br, &bx, &by) ||
        bx == ax)
        return;
    // The factor turns present cells into pixels of the new view: 800 pixels over 400 cells gives
    // 2, so a limit at cell 10000 would lie at 20000. Equal x positions were refused above because
    // they would divide by zero.
    const double f = rinfo->width / (bx - ax);
    const KSMroam_rect &lim = rinfo->abs_limits;
    // A limit beyond the value that marks an unset offset is refused, so real positions stay
    // within that range.
    for (double v : {lim.left * f, lim.top * f, lim.right * f, lim.bottom * f})
        if (v < -static_cast<double>(ROAM_OFFSET_UNSET) ||
            v > static_cast<double>(ROAM_OFFSET_UNSET))
            return;
    // Links, cached files and queued tiles belong to the old view and are cleared while that view
    // is still in place.
    KSMroam_kill_dlinks(rinfo);
    KSMroam_clean_ps_cache(rinfo);
    KSMroam_unspool_tiles(rinfo);
    rinfo->processing_stopped = 0;

    Algorithm *alg = rinfo->alg;
    ksmde_coord_cell(rinfo, &tl, &ax, &ay);
    ksmde_coord_cell(rinfo, &br, &bx, &by);
    // The new corners are a plain roam when they span the window's size to the nearest pixel:
    // 800.3 cells in a window 800 wide count, 801 do not.
    const bool pure = nearest(bx - ax) == rinfo->width && nearest(by - ay) == rinfo->height;
    KSMroam_point step{0, 0};
    if (pure) {
        double rx = 0, ry = 0;
        // The step is the old top-left cell less the new one: from cell 100 to 130 it is -30, and
        // adding it to the offset moves the picture left. roam_tl still holds the old corner
        // because it is recalculated later.
        ksmde_coord_cell(rinfo, &rinfo->roam_tl, &rx, &ry);
        step = {round_away(rx - ax), round_away(ry - ay)};
    }
    alg->TopLeftCorner = tl;
    alg->BottomRightCorner = br;
    rinfo->zoom_anchor = {0, 0};
    if (pure) {
        rinfo->prev_offset = rinfo->offset;
        rinfo->offset.x += step.x;
        rinfo->offset.y += step.y;
        // KSMroam_update_varea reads the direction of motion from this.
        rinfo->roam_step = step;
        alg->CanvasTopLeft = tl;
        alg->CanvasBottomRight = br;
        // With no movement the offset is unchanged, so the drawn offset is unset to keep the
        // earlier drawing from counting as current.
        if (step.x == 0 && step.y == 0)
            rinfo->drawn_offset = {ROAM_OFFSET_UNSET, ROAM_OFFSET_UNSET};
        alg->OutputWidth = rinfo->width;
        alg->OutputHeight = rinfo->height;
        adjust_for_aspect(alg, alg->DotsPerInchAcross, alg->DotsPerInchDown);
        KSMroam_calc_zones(rinfo);
        KSMroam_calc_roam_extents_from_extents_update(rinfo);
    } else {
        // The old offsets mean nothing in a new tile space. rethink sets the new offset, and zero
        // remains if the corner does not convert.
        rinfo->offset = rinfo->prev_offset = {0, 0};
        setup_algorithm(rinfo, alg, rinfo->width, rinfo->height, true);
    }
    if (!passed_requested)
        rinfo->requested_br = br;
    if (clear)
        KSMroam_clear(rinfo);
    // The grid is fitted before the expose, so the tiles for the new view exist when the window is
    // drawn; this also sets the image rectangle copied next.
    KSMroam_update_varea(rinfo, 0);
    rinfo->drawn_image_rect = rinfo->image_rect;
    rinfo->link_generation = 0;
    KSMroam_expose(rinfo, 0, 0, rinfo->width, rinfo->height);
    if (others)
        KSMroam_rethink_extents_others(rinfo);
    ksmde_cb_poll_wanted(rinfo);
}

} // namespace

// Builds the table of 25 bytes per surface that tells which kinds of layer each one carries,
// numbers the surfaces of both algorithms, prepares the worker's one and sets the input image
// size. The caller owns the table.
uint8_t *ksmde_setup_surface_table(KSMroam_info *rinfo, Algorithm *worker, int32_t *surfaces) {
    Algorithm *alg = rinfo->alg;
    *surfaces = nr_surfaces_in_alg(alg);
    // An algorithm without surfaces still gets one entry, so the allocation is not of size zero.
    auto *table = static_cast<uint8_t *>(
        KSMroam_alloc(static_cast<uint32_t>(*surfaces > 0 ? *surfaces : 1) * 25, 1));
    // A surface's buffer id is its position in the window's algorithm, and its slot in the
    // table and in the tiles: the worker's algorithm keeps the ids of the surfaces it keeps.
    for (Algorithm *a : {alg, worker}) {
        int id = 1;
        for (Surface *s = a->surfaces; s != nullptr; s = s->next)
            s->buffer_id = id++;
    }
    KSMrt_setup_rtbin_ids(rinfo, alg);
    // The ids are given before this call because the worker's list can end up shorter; after it, a
    // surface is found by id and not by position.
    vds_setup_alg_for_de(worker);
    // Kinds present and shaded, per surface: 1 Red ... 8 Height (bytes 1 to 8, shaded 13 to 20);
    // byte 0 the most bytes a cell of the surface can carry.
    const bool intensity_layer = got_active_intensity_stream_in_alg(alg) != 0;
    uint32_t total = 0;
    int index = 0;
    for (Surface *s = alg->surfaces; s != nullptr; s = s->next, index++) {
        // The entry of the second surface starts at byte 25, that of the third at byte 50.
        uint8_t *entry = table + index * 25;
        bool shaded_surface = false;
        for (const Stream *l = s->streams; l != nullptr; l = l->next)
            shaded_surface = shaded_surface || (!l->TurnedOff && l->DoStaticShade);
        // A shaded surface is drawn in real-time shading: its colour layers (and its height
        // when no layer gives the intensity) come as two-byte shading codes, shaded or not.
        const bool realtime = shaded_surface || s->ColorMode == ColorMode_RTSHADE;
        bool two_bytes[9] = {};
        for (Stream *l = s->streams; l != nullptr; l = l->next) {
            if (l->TurnedOff)
                continue;
            auto mark = [&](int kind, bool shade) {
                entry[kind] = 1;
                if (shade)
                    entry[12 + kind] = 1;
            };
            // The kind is the layer's type less one. Turned-off layers were skipped above, so they
            // add neither a kind nor bytes.
            if (l->Type >= Stream_Red && l->Type <= Stream_Height) {
                mark(l->Type - 1, l->DoStaticShade != 0);
                if (realtime && (l->Type <= Stream_Pseudo || !intensity_layer))
                    two_bytes[l->Type - 1] = true;
            } else if (l->Type == 10 || l->Type == 11) {
                mark(1, false);
                mark(2, false);
                mark(3, false);
            }
        }
        // A kind counts two bytes when it is shaded or comes as a shading code, one when merely
        // present and none when absent. Three plain kinds give 3; a shaded surface with one colour
        // layer and a shaded height gives 4.
        int count = 0;
        for (int k = 1; k <= 8; k++)
            count += two_bytes[k] || entry[12 + k] ? 2 : entry[k];
        entry[0] = static_cast<uint8_t>(count);
        total += static_cast<uint32_t>(count);
        // Only the worker's copy changes its mode; the window's algorithm keeps the one it has.
        // Ids start at 1, hence index + 1.
        if (shaded_surface)
            for (Surface *w = worker->surfaces; w != nullptr; w = w->next)
                if (w->buffer_id == index + 1)
                    w->ColorMode = 5;
    }
    // One input image holds a whole tile for all the surfaces together, so the bytes per cell are
    // added up and multiplied by the pixels of a tile.
    rinfo->input_image_size = static_cast<int32_t>(total * ROAM_TILE_PIXELS);
    return table;
}

// Cells count right and down from the tile-space header's top-left corner, and fractions are
// allowed. The result is false without a header or when the conversion fails, so callers that need
// the corner must check it.
bool ksmde_cell_coord(const KSMroam_info *rinfo, double x, double y, Dscoord *out) {
    return rinfo->tile_header != nullptr && cvt_cell_to_coord(rinfo->tile_header, x, y, out) == 0;
}

bool ksmde_coord_cell(const KSMroam_info *rinfo, const Dscoord *c, double *x, double *y) {
    return rinfo->tile_header != nullptr &&
           cvt_header_coord_to_cell(rinfo->tile_header, c, x, y) == 0;
}

extern "C" {

// Makes a raster header that lays width by height cells between two corners. The sizes must not be
// zero because the cell dimensions are divided by them. The caller frees the header with ef_dshdr.
DatasetHeader *KSMroam_create_dshdr(const Dscoord *top_left, const Dscoord *bottom_right,
                                    const CoordSpace *space, int width, int height) {
    DatasetHeader *h = nullptr;
    if (ea_dshdr(&h) != 0 || h == nullptr)
        return nullptr;
    cp_coordspace_noalloc(&h->coordspace, space);
    // The header starts as a vector one so that the corners can be converted before it has a cell
    // size. It becomes a raster once the distances are known.
    h->DataType = DataType_Vector;
    h->vectorinfo.extents.TopLeftCorner = *top_left;
    h->vectorinfo.extents.BottomRightCorner = *bottom_right;
    double ax, ay, bx, by;
    if (cvt_header_coord_to_cell(h, top_left, &ax, &ay) != 0 ||
        cvt_header_coord_to_cell(h, bottom_right, &bx, &by) != 0) {
        // Corners that do not convert give no header, and the half-made one is freed.
        ef_dshdr(h);
        return nullptr;
    }
    h->DataType = DataType_Raster;
    h->rasterinfo.NrOfCellsPerLine = width;
    h->rasterinfo.NrOfLines = height;
    // Corners 500 units apart over 1000 cells give cells of 0.5. Height is handled alike.
    h->rasterinfo.cellinfo.Xdimension = (bx - ax) / width;
    h->rasterinfo.cellinfo.Ydimension = (by - ay) / height;
    // Cell 0, 0 is tied to the top-left corner, so cell width, height falls on the bottom-right
    // one.
    h->rasterinfo.RegistrationCoord.x = top_left->x;
    h->rasterinfo.RegistrationCoord.y = top_left->y;
    h->rasterinfo.RegistrationCellX = 0;
    h->rasterinfo.RegistrationCellY = 0;
    return h;
}

bool KSMroam_rethink_alg(KSMroam_info *rinfo, int recreate_tiles) {
    return rethink(rinfo, recreate_tiles, false);
}

bool KSMroam_rethink_alg_from_extents_update(KSMroam_info *rinfo, int recreate_tiles) {
    return rethink(rinfo, recreate_tiles, true);
}

// Lets the aspect adjustment move the algorithm's bottom-right corner. The variant below keeps the
// corner as the extents update gave it.
void KSMroam_setup_algorithm(KSMroam_info *rinfo, Algorithm *alg, int width, int height) {
    setup_algorithm(rinfo, alg, width, height, false);
}

void KSMroam_setup_algorithm_from_extents_update(KSMroam_info *rinfo, Algorithm *alg, int width,
                                                 int height) {
    setup_algorithm(rinfo, alg, width, height, true);
}

// Finds the rectangle around the layers that are on and valid, in the tile space, and returns its
// corners as coordinates. It also sets no_datasets, which a caller that only wants to measure has
// to restore.
void KSMroam_calc_alg_ds_abs_extents(KSMroam_info *rinfo, Dscoord *top_left, Dscoord *bottom_right,
                                     int include_links) {
    // The extremes start reversed so that the first layer found replaces them.
    double minx = DBL_MAX, miny = DBL_MAX, maxx = -DBL_MAX, maxy = -DBL_MAX;
    bool found = false;
    const DatasetHeader *H = rinfo->tile_header;
    for (Surface *s = rinfo->alg->surfaces; s != nullptr && H != nullptr; s = s->next) {
        if (s->TurnedOff)
            continue;
        for (Stream *l = s->streams; l != nullptr; l = l->next) {
            // Height layers do not widen the extents, nor do layers the surface's colour mode
            // cannot use.
            if (l->TurnedOff || !stream_is_valid(l, s->ColorMode) || l->Type == Stream_Height)
                continue;
            Dscoord tl{}, br{};
            const CoordSpace *space;
            // The layer's own corners are used when it has no header, or when its raster comes
            // from several coordinate spaces and one header cannot describe them.
            const bool own = l->dshdr == nullptr ||
                             (l->dshdr->DataType == DataType_Raster && l->MultipleCoordspaces);
            if (!own) {
                // A layer whose extents cannot be read is left out and the others still count.
                if (setup_extents_from_dsh(l->dshdr, &tl, &br) != 0)
                    continue;
                space = &l->dshdr->coordspace;
            } else {
                tl = l->TopLeftCorner;
                br = l->BottomRightCorner;
                space = &l->coordspace;
            }
            // The corners are converted from the form they are really in. The degrees of a
            // raster header's extents in latitude and longitude of "GEODETIC" become the radians
            // of that space; a dynamic link's and a reprojected raster's corners, and a vector
            // header's extents, are already in the form of the space they hold.
            CoordSpace form = layer_corners_form(rinfo->alg, l, own);
            if (!own && l->dshdr->DataType == DataType_Raster &&
                space->coordinate_type == CoordSys_LL && space->projection != nullptr &&
                strcmp(space->projection, "GEODETIC") == 0) {
                // This is pi / 180: 45 degrees become 0.7854 radians. The form is then the
                // header's own space, matching the values just converted.
                const double k = 0.017453292519943295;
                tl.x *= k;
                tl.y *= k;
                br.x *= k;
                br.y *= k;
                form = *space;
            }
            Dscoord ctl{}, cbr{};
            const bool tl_ok = cvt_any_coord_to_coord(&form, &tl, &H->coordspace, &ctl) == 0;
            const bool br_ok = cvt_any_coord_to_coord(&form, &br, &H->coordspace, &cbr) == 0;
            double x, y;
            // Top-left corners feed the minimum and bottom-right corners the maximum, because
            // cells grow right and down. Layers over cells 0 to 100 and 50 to 300 give 0 to 300.
            // Dynamic links count only when asked for.
            if (tl_ok && cvt_header_coord_to_cell(H, &ctl, &x, &y) == 0 &&
                (l->Type != Stream_DynamicLink || include_links)) {
                minx = std::min(minx, x);
                miny = std::min(miny, y);
                found = true;
            }
            if (br_ok && cvt_header_coord_to_cell(H, &cbr, &x, &y) == 0 &&
                (l->Type != Stream_DynamicLink || include_links)) {
                maxx = std::max(maxx, x);
                maxy = std::max(maxy, y);
            }
        }
    }
    if (found) {
        cvt_cell_to_coord(H, minx, miny, top_left);
        cvt_cell_to_coord(H, maxx, maxy, bottom_right);
        rinfo->no_datasets = 0;
    } else {
        // With no layer found both corners are cell 0, 0, an empty rectangle. Without a header the
        // corners are left as the caller set them.
        if (H != nullptr) {
            cvt_cell_to_coord(H, 0, 0, top_left);
            cvt_cell_to_coord(H, 0, 0, bottom_right);
        }
        rinfo->no_datasets = 1;
    }
}

// Stores the limits of the data, or of the page when it constrains the view, as whole cells and as
// coordinates. Without a tile-space header the old limits stay.
void KSMroam_setup_alg_abs_limits(KSMroam_info *rinfo) {
    if (rinfo->tile_header == nullptr)
        return;
    Dscoord tl{}, br{};
    KSMroam_calc_alg_ds_abs_extents(rinfo, &tl, &br, 1);
    const Algorithm *alg = rinfo->alg;
    // The page takes the place of the data's extents and counts as something to show, even when no
    // layer was found.
    if (alg->pagesize.PageConstraint != 0 && alg->PageViewMode == 1) {
        tl = alg->pagesize.PageExtents.TopLeftCorner;
        br = alg->pagesize.PageExtents.BottomRightCorner;
        rinfo->no_datasets = 0;
    }
    // The zeros stand for a corner that does not convert.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ksmde_coord_cell(rinfo, &tl, &x0, &y0);
    ksmde_coord_cell(rinfo, &br, &x1, &y1);
    // The cells and their coordinates change under one lock so that they are seen together. The
    // coordinates are taken from the rounded cells, so both describe the same edges.
    KSMroam_lock(rinfo);
    rinfo->abs_limits = {nearest(x0), nearest(y0), nearest(x1), nearest(y1)};
    ksmde_cell_coord(rinfo, rinfo->abs_limits.left, rinfo->abs_limits.top, &rinfo->abs_tl);
    ksmde_cell_coord(rinfo, rinfo->abs_limits.right, rinfo->abs_limits.bottom, &rinfo->abs_br);
    KSMroam_unlock(rinfo);
}

// Turns the offset into the coordinates at the window's corners: offset.x -100 in a window 800
// wide means cells 100 to 900. The zoom is applied afterwards, by the zoom extents built on these
// corners.
void KSMroam_calc_roam_extents(KSMroam_info *rinfo) {
    KSMroam_clean_ps_cache(rinfo);
    ksmde_cell_coord(rinfo, -rinfo->offset.x, -rinfo->offset.y, &rinfo->roam_tl);
    ksmde_cell_coord(rinfo, rinfo->width - rinfo->offset.x, rinfo->height - rinfo->offset.y,
                     &rinfo->roam_br);
    KSMroam_calc_zoom_extents(rinfo);
}

void KSMroam_calc_roam_extents_from_extents_update(KSMroam_info *rinfo) {
    KSMroam_clean_ps_cache(rinfo);
    ksmde_cell_coord(rinfo, -rinfo->offset.x, -rinfo->offset.y, &rinfo->roam_tl);
    ksmde_cell_coord(rinfo, rinfo->width - rinfo->offset.x, rinfo->height - rinfo->offset.y,
                     &rinfo->roam_br);
    KSMroam_calc_zoom_extents_from_extents_update(rinfo);
}

// Replaces the algorithm of a window in use: work under way is stopped, finished tiles and tables
// are dropped, the set-up runs, and every tile is made again.
void KSMroam_update_algorithm(KSMroam_info *rinfo, Algorithm *alg) {
    if (rinfo == nullptr)
        return;
    KSMroam_kill_dlinks(rinfo);
    KSMroam_clean_ps_cache(rinfo);
    KSMroam_unspool_tiles(rinfo);
    KSMrt_free_rtbins(rinfo);
    // rethink loads a lookup table only where none is set, so the old ones are freed here to pick
    // up changed names.
    for (Surface *s = alg->surfaces; s != nullptr; s = s->next) {
        ef_lut(s->lut);
        s->lut = nullptr;
    }
    KSMroam_lock(rinfo);
    rinfo->zoom_anchor = rinfo->offset = rinfo->prev_offset = {0, 0};
    // Tiles finished by the worker but not yet taken were made from the old algorithm, so they are
    // freed with their input images. The list is shared with the worker, hence the lock.
    for (int32_t i = 0; i < rinfo->finished.count; i++) {
        KSMroam_free_input_image(rinfo, rinfo->finished.items[i]->input);
        free(rinfo->finished.items[i]);
    }
    free(rinfo->finished.items);
    rinfo->finished.items = nullptr;
    rinfo->finished.count = 0;
    rinfo->link_generation = 0;
    rinfo->requested_br = alg->BottomRightCorner;
    KSMroam_unlock(rinfo);
    // The set-up takes the window lock itself wherever the worker reads what it changes (the
    // tile-space header, the grid, the worker copy), and calls the extents callback unlocked.
    setup_algorithm(rinfo, alg, rinfo->width, rinfo->height, true);
    // A reported error makes the drag functions return at once, so it is cleared for the new
    // algorithm.
    rinfo->error_reported = 0;
    rinfo->processing_stopped = 0;
    KSMroam_update_varea(rinfo, 0);
    rinfo->drawn_image_rect = rinfo->image_rect;
    // Tiles marked empty hold nothing to draw, so the expose below does not show the old
    // algorithm's picture.
    for (tilenode *t = rinfo->grid.first; t != nullptr; t = t->next)
        KSMroam_set_tile_state(reinterpret_cast<KSMroam_tile *>(t), ROAM_TILE_EMPTY);
    rinfo->generation++;
    KSMroam_expose(rinfo, 0, 0, rinfo->width, rinfo->height);
    KSMroam_rethink_extents_this(rinfo);
    ksmde_cb_poll_wanted(rinfo);
}

void KSMroam_update_extents(KSMroam_info *rinfo, const Dscoord *top_left,
                            const Dscoord *bottom_right) {
    update_extents(rinfo, top_left, bottom_right, true, true);
}

void KSMroam_update_extents_noclear(KSMroam_info *rinfo, const Dscoord *top_left,
                                    const Dscoord *bottom_right) {
    update_extents(rinfo, top_left, bottom_right, false, true);
}

// Neither clears the window nor tells the linked ones. The resize code uses it and informs them
// itself where the link mode needs it.
void KSMroam_update_extents_no_others(KSMroam_info *rinfo, const Dscoord *top_left,
                                      const Dscoord *bottom_right) {
    update_extents(rinfo, top_left, bottom_right, false, false);
}

// Sets the zones around the window, in the order left, right, top, bottom, unlike the rectangles.
// A width of 800 gives -256 to 1056 for the outer zone and -64 to 864 for the virtual area. Any
// growth of that area is undone, and a change of size needs a new call.
void KSMroam_calc_zones(KSMroam_info *rinfo) {
    rinfo->margin = 256;
    rinfo->outer = {-256, rinfo->width + 256, -256, rinfo->height + 256};
    rinfo->varea = {-64, rinfo->width + 64, -64, rinfo->height + 64};
}

// Converts a rectangle of grid cells to window pixels at the present zoom, after clipping it to
// the image rectangle. Without a header the outputs are left untouched.
void KSMroam_zoomrect_to_absrect(KSMroam_info *rinfo, int x, int y, int width, int height,
                                 int *out_x, int *out_y, int *out_width, int *out_height) {
    if (rinfo->tile_header == nullptr)
        return;
    // A temporary header spreads the corners now seen over the window's pixels, so converting
    // through coordinates applies both zoom and offset. It is freed at the end.
    DatasetHeader *V =
        KSMroam_create_dshdr(&rinfo->view_tl, &rinfo->view_br, &rinfo->tile_header->coordspace,
                             rinfo->width, rinfo->height);
    if (V == nullptr)
        return;
    double x0 = std::max(x, rinfo->image_rect.left), y0 = std::max(y, rinfo->image_rect.top);
    double x1 = std::min(x + width, rinfo->image_rect.right);
    double y1 = std::min(y + height, rinfo->image_rect.bottom);
    // From scale 1.0 upwards the edges go outwards to whole cells, so a cell touched in part is
    // covered in full. Below that they go to the nearest cell.
    if (rinfo->grid_scale >= 1.0) {
        x0 = floor(x0);
        y0 = floor(y0);
        x1 = ceil(x1);
        y1 = ceil(y1);
    } else {
        x0 = nearest(x0);
        y0 = nearest(y0);
        x1 = nearest(x1);
        y1 = nearest(y1);
    }
    Dscoord a{}, b{};
    double ax = 0, ay = 0, bx = 0, by = 0;
    ksmde_cell_coord(rinfo, x0, y0, &a);
    ksmde_cell_coord(rinfo, x1, y1, &b);
    cvt_header_coord_to_cell(V, &a, &ax, &ay);
    cvt_header_coord_to_cell(V, &b, &bx, &by);
    // At scale 1.0 cells and pixels match, so edges go to the nearest pixel. Otherwise they go
    // outwards: 10.4 to 20.2 gives x 10 and width 11. The size comes from the rounded edges.
    if (rinfo->grid_scale == 1.0) {
        *out_x = nearest(ax);
        *out_y = nearest(ay);
        *out_width = nearest(bx) - *out_x;
        *out_height = nearest(by) - *out_y;
    } else {
        *out_x = static_cast<int>(floor(ax));
        *out_y = static_cast<int>(floor(ay));
        *out_width = static_cast<int>(ceil(bx)) - *out_x;
        *out_height = static_cast<int>(ceil(by)) - *out_y;
    }
    ef_dshdr(V);
}

// Cuts the visible extents to the data. The unadjusted form measures the layers instead of using
// the stored limits, which may be the page's, and takes the requested corner instead of the
// aspect-adjusted one.
static bool clip_extents(KSMroam_info *rinfo, Dscoord *top_left, Dscoord *bottom_right,
                         bool unadjusted) {
    if (rinfo == nullptr || rinfo->alg == nullptr)
        return false;
    Dscoord dtl = rinfo->abs_tl, dbr = rinfo->abs_br;
    if (unadjusted)
        KSMroam_calc_alg_ds_abs_extents(rinfo, &dtl, &dbr, 1);
    const Dscoord other = unadjusted ? rinfo->requested_br : rinfo->view_br;
    double X0, Y0, X1, Y1, vx0, vy0, vx1, vy1;
    if (!ksmde_coord_cell(rinfo, &dtl, &X0, &Y0) || !ksmde_coord_cell(rinfo, &dbr, &X1, &Y1) ||
        !ksmde_coord_cell(rinfo, &rinfo->view_tl, &vx0, &vy0) ||
        !ksmde_coord_cell(rinfo, &other, &vx1, &vy1))
        return false;
    // The overlap is the larger of the first edges and the smaller of the last ones. True means
    // the corners converted, not that they overlap: a view of 0 to 800 against data from 900 gives
    // 900 and 800.
    vx0 = std::max(vx0, X0);
    vy0 = std::max(vy0, Y0);
    vx1 = std::min(vx1, X1);
    vy1 = std::min(vy1, Y1);
    if (!ksmde_cell_coord(rinfo, vx0, vy0, top_left))
        return false;
    return ksmde_cell_coord(rinfo, vx1, vy1, bottom_right);
}

bool KSMroam_calc_clip_extents(KSMroam_info *rinfo, Dscoord *top_left, Dscoord *bottom_right) {
    return clip_extents(rinfo, top_left, bottom_right, false);
}

bool KSMroam_calc_unadjusted_extents(KSMroam_info *rinfo, Dscoord *top_left,
                                     Dscoord *bottom_right) {
    return clip_extents(rinfo, top_left, bottom_right, true);
}

// Gives the slider ranges in grid cells. The range covers data and view together, so the position
// stays inside it: data 0 to 5000 and a view of -100 to 700 give minimum -100, maximum 5000, size
// 800 and position -100.
void KSMroam_recalc_sliders(KSMroam_info *rinfo, int *h_min, int *h_max, int *h_pos, int *h_size,
                            int *v_min, int *v_max, int *v_pos, int *v_size) {
    *h_min = *h_max = *h_pos = *h_size = *v_min = *v_max = *v_pos = *v_size = 0;
    if (rinfo == nullptr || rinfo->alg == nullptr)
        return;
    Dscoord dtl = rinfo->abs_tl, dbr = rinfo->abs_br;
    if (rinfo->no_datasets) {
        // Measuring the layers sets no_datasets, so its value is put back and reading the sliders
        // leaves the window's state unchanged.
        const uint8_t keep = rinfo->no_datasets;
        KSMroam_calc_alg_ds_abs_extents(rinfo, &dtl, &dbr, 1);
        rinfo->no_datasets = keep;
    }
    double ax0 = 0, ay0 = 0, ax1 = 0, ay1 = 0, vx0 = 0, vy0 = 0, vx1 = 0, vy1 = 0;
    ksmde_coord_cell(rinfo, &dtl, &ax0, &ay0);
    ksmde_coord_cell(rinfo, &dbr, &ax1, &ay1);
    ksmde_coord_cell(rinfo, &rinfo->view_tl, &vx0, &vy0);
    ksmde_coord_cell(rinfo, &rinfo->view_br, &vx1, &vy1);
    *h_min = nearest(std::min(ax0, vx0));
    *h_max = nearest(std::max(ax1, vx1));
    *h_size = nearest(vx1 - vx0);
    *h_pos = nearest(vx0);
    *v_min = nearest(std::min(ay0, vy0));
    *v_max = nearest(std::max(ay1, vy1));
    *v_size = nearest(vy1 - vy0);
    *v_pos = nearest(vy0);
}

} // extern "C"
