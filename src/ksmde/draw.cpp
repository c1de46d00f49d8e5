// Drawing a window from its tiles (GUI thread): areas without tiles, the driver's scroll, tile
// output images, the tiles themselves, the outline rectangles and the window's busy state.

#include "engine_internal.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/system_info.h"
#include "kestrum/records/algorithm.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Draws one window from its grid of tiles. A pass erases the outlines and scrolls if the view
// moved, repaints what the image does not cover, walks the tiles, draws the outlines and then
// updates the busy, histogram and link state. Each tile goes from processed input through a
// transform into an output image that the driver puts on the window. The drawn_ fields hold the
// view of the previous pass, so they are compared early and written at the end. The count of
// pending tiles decides when a raster run starts and is done.
struct Pass {
    double z;
    int s;              // tile size on the window
    int X0, Y0, X1, Y1; // the image on the window
    int x, y, w, h;     // the requested rectangle
    bool moved;
};

// An unset drawn offset counts as no move on its axis, so a first pass at an unchanged scale does
// not scroll. A different scale counts as a move in either case.
bool view_moved(const KSMroam_info *r) {
    const bool unset = r->drawn_offset.x == ROAM_OFFSET_UNSET;
    return (!unset && r->offset.x != r->drawn_offset.x) ||
           (r->drawn_offset.y != ROAM_OFFSET_UNSET && r->offset.y != r->drawn_offset.y) ||
           r->grid_scale != r->drawn_scale;
}

// Unlike view_moved this does not exempt unset offsets, so a first pass normally counts as a
// change and can start a raster run.
bool view_changed(const KSMroam_info *r) {
    return r->offset.x != r->drawn_offset.x || r->offset.y != r->drawn_offset.y ||
           r->grid_scale != r->drawn_scale;
}

// Drops empty and negative sizes, so callers can pass plain differences of edges without testing
// them.
void repaint(KSMroam_info *r, int x, int y, int w, int h) {
    if (w >= 1 && h >= 1)
        r->driver->repaint_area(r, x, y, w, h);
}

// Repaints a band when its left and top lie in the window.
void repaint_band(KSMroam_info *r, int x, int y, int w, int h) {
    if (x >= 0 && x < r->width && y >= 0 && y < r->height)
        repaint(r, x, y, w, h);
}

// Returns true while the tile still needs another pass; the caller counts these.
bool draw_tile(KSMroam_info *r, KSMroam_tile *tile, int left, int top, const Pass &p) {
    const int state = KSMroam_get_tile_state(tile);
    const bool provisional = (tile->flags & ROAM_TILE_PROVISIONAL) != 0;
    // The part of the tile inside both the image and the window. With a tile size of 64, left at
    // -10 and the image starting at 0, cx0 is 0 and cx1 is 54.
    const int cx0 = std::max({left, p.X0, 0}), cy0 = std::max({top, p.Y0, 0});
    const int cx1 = std::min({left + p.s, p.X1, r->width});
    const int cy1 = std::min({top + p.s, p.Y1, r->height});
    bool pending = false;
    // There is no picture to show yet. After a move the window may hold pixels of the old view
    // here, so the area is cleared; otherwise the old content stays until the tile is ready.
    if (!provisional && (state == ROAM_TILE_EMPTY || state == ROAM_TILE_SPOOLED)) {
        if (p.moved)
            repaint(r, cx0, cy0, cx1 - cx0, cy1 - cy0);
        return true;
    }
    if (state == ROAM_TILE_PROCESSED) {
        KSMroam_transform_tile(r, tile);
        // Below step 64 a progressive tile is shown now and sent back to empty with its step
        // doubled, so 16 is followed by 32 and then 64. At 64 the picture is final and loses its
        // provisional flag.
        if (tile->step >= 64)
            tile->flags &= static_cast<uint16_t>(~ROAM_TILE_PROVISIONAL);
        else if (KSMroam_is_enabled(ROAM_FEATURE_PROGRESSIVE)) {
            tile->step = static_cast<uint8_t>(tile->step * 2);
            KSMroam_set_tile_state(tile, ROAM_TILE_EMPTY);
            pending = true;
        }
        // The transform may have put its work off before an output image was made, which must keep
        // the pass unfinished.
        if (tile->output == nullptr)
            pending = true;
    } else if (provisional)
        pending = true;
    const double z = p.z;
    uint32_t t0 = fast_time();
    r->driver->tile_ready(r, tile, z, left, top, r->width, r->height, p.s, tile->output);
    r->driver_usec[2] += ksm_fast_time_difference(t0, fast_time());
    t0 = fast_time();
    r->driver->draw_tile(r, tile, z, left, top, r->width, r->height, p.s, p.x, p.y, p.w, p.h,
                         tile->output);
    r->driver_usec[3] += ksm_fast_time_difference(t0, fast_time());
    return pending;
}

int draw_visible_tiles(KSMroam_info *r, Pass &p) {
    if (p.moved)
        r->roam_step = {r->offset.x - r->drawn_offset.x, r->offset.y - r->drawn_offset.y};
    // Tiles are drawn only at zoom 1. At another zoom the driver may show a preview, and the 1
    // returned keeps the window from counting as complete.
    if (p.z != 1.0) {
        if (r->driver->zoom_preview != nullptr)
            r->driver->zoom_preview(r);
        return 1;
    }
    int pending = 0;
    ksmde_for_tiles_in(r, p.x, p.x + p.w, p.y, p.y + p.h,
                       [&](KSMroam_tile *tile, int left, int top) {
                           // A tile drawn in this generation is left alone. One drawn in an
                           // earlier generation turns stale and goes to the driver again.
                           if (KSMroam_get_tile_state(tile) == ROAM_TILE_DRAWN) {
                               if (tile->drawn_generation == r->generation)
                                   return;
                               KSMroam_set_tile_state(tile, ROAM_TILE_STALE);
                           }
                           if (draw_tile(r, tile, left, top, p))
                               pending++;
                       });
    return pending;
}

void outline(KSMroam_info *r, int which, int flag_slot, const KSMroam_rect &rect, int red,
             int green, int blue) {
    // The record and its flag have separate indexes because their orders differ: the image outline
    // is record 1 but flag 2. The driver gets pointers into the record, which KSMroam_erase_rects
    // reads later.
    KSMroam_rect &o = r->outlines[which];
    r->driver->outline_rect(r, rect.left, rect.right, rect.top, rect.bottom, &o.left, &o.right,
                            &o.top, &o.bottom, red, green, blue);
    r->outline_drawn[flag_slot] = 1;
}

// An outline is drawn once per generation, and again after an erase has cleared its flag.
bool needs_outline(const KSMroam_info *r, int feature, int flag_slot) {
    return KSMroam_is_enabled(feature) &&
           (!r->outline_drawn[flag_slot] || r->outline_generation != r->generation);
}

// Extents in the tile space's pixels, truncated.
KSMroam_rect cells_of(KSMroam_info *r, const Dscoord &tl, const Dscoord &br) {
    // Without a tile header the corners stay 0 and the result is an empty rectangle at the origin.
    double ax = 0, ay = 0, bx = 0, by = 0;
    if (r->tile_header != nullptr) {
        cvt_header_coord_to_cell(r->tile_header, &tl, &ax, &ay);
        cvt_header_coord_to_cell(r->tile_header, &br, &bx, &by);
    }
    return {static_cast<int>(ax), static_cast<int>(ay), static_cast<int>(bx), static_cast<int>(by)};
}

} // namespace

extern "C" {

// Returns the number of pending tiles, or 0 without a driver. With full set, the bands to repaint
// come from comparing the old and new image positions; otherwise they come from the requested
// rectangle.
int KSMroam_draw_tiles(KSMroam_info *r, int x, int y, int width, int height, int full) {
    if (r->driver == nullptr)
        return 0;
    const int W = r->width, H = r->height;
    KSMroam_rect img = r->image_rect;
    // When zoomed, the image is first cut to what the window can show, in unscaled coordinates.
    // With W 800 and offset.x -100, left is at least 100 and right at most 900.
    if (r->grid_scale != 1.0) {
        img.left = std::max(img.left, -r->offset.x);
        img.top = std::max(img.top, -r->offset.y);
        img.right = std::min(img.right, W - r->offset.x);
        img.bottom = std::min(img.bottom, H - r->offset.y);
    }
    int X0 = 0, Y0 = 0, iw = 0, ih = 0;
    KSMroam_zoomrect_to_absrect(r, img.left, img.top, img.right - img.left, img.bottom - img.top,
                                &X0, &Y0, &iw, &ih);
    const int X1 = X0 + iw, Y1 = Y0 + ih;
    if (r->driver->begin_draw != nullptr)
        r->driver->begin_draw(r);
    const bool M = view_moved(r);
    if (M) {
        // The outlines go before the scroll, while their pixels still lie where the records say.
        KSMroam_erase_rects(r);
        if (r->driver->scroll_window != nullptr) {
            const uint32_t t0 = fast_time();
            r->driver->scroll_window(r, ksmde_zoom(r));
            r->driver_usec[0] += ksm_fast_time_difference(t0, fast_time());
        }
    }
    if (!full) {
        const int cx0 = std::max(x, 0), cy0 = std::max(y, 0);
        const int cx1 = std::min(x + width, W), cy1 = std::min(y + height, H);
        repaint_band(r, cx0, cy0, std::min(X0, cx1) - cx0, cy1 - cy0);
        // Requesting x 700 with width 200 in a window 800 wide gives cx1 800; an image ending at
        // 750 then leaves a band of 50 columns.
        const int rx = std::max(X1, cx0);
        repaint_band(r, rx, cy0, cx1 - rx, cy1 - cy0);
        // The bands above and below are limited to the image's columns, as the side bands already
        // cover the corners.
        const int mx0 = std::max(X0, cx0), mx1 = std::min(X1, cx1);
        repaint_band(r, mx0, cy0, mx1 - mx0, std::min(Y0, cy1) - cy0);
        const int by = std::max(Y1, cy0);
        repaint_band(r, mx0, by, mx1 - mx0, cy1 - by);
    } else {
        // What the image uncovered: the rows above and below it span the image's columns, which
        // may begin left of the window; the driver clips each band to the window.
        const KSMroam_rect &d = r->drawn_image_rect;
        // If the image began at column 10 and now begins at 30, columns 10 to 29 are repainted
        // over the full height.
        if (X0 > 0 && X0 > d.left)
            repaint(r, std::max(d.left, 0), 0, X0 - std::max(d.left, 0), H);
        if (Y0 > 0 && Y0 > d.top)
            repaint(r, X0, std::max(d.top, 0), X1 - X0, Y0 - std::max(d.top, 0));
        if (X1 < W && X1 < d.right)
            repaint(r, X1, 0, std::min(d.right, W) - X1, H);
        if (Y1 < H && Y1 < d.bottom)
            repaint(r, X0, Y1, X1 - X0, std::min(d.bottom, H) - Y1);
    }
    Pass p{};
    p.z = ksmde_zoom(r);
    // Truncated to whole pixels: zoom 1.5 gives 96, zoom 0.33 gives 21.
    p.s = static_cast<int>(64 * p.z);
    p.X0 = X0;
    p.Y0 = Y0;
    p.X1 = X1;
    p.Y1 = Y1;
    p.x = x;
    p.y = y;
    p.w = width;
    p.h = height;
    // A stopped or failed run also counts as moved, so that tiles without a picture are cleared.
    p.moved = M || r->processing_stopped || r->error_reported;
    const int P = r->no_datasets ? 0 : draw_visible_tiles(r, p);
    KSMroam_draw_rects(r);

    // Must be read before the drawn_ fields are overwritten below, or no change would be seen.
    const bool C = view_changed(r);
    const bool dragging = r->drag_kind != ROAM_DRAG_NONE;
    // Tests raster_busy before the next block sets it. The flag survives until a pass with nothing
    // pending, which makes the find-window callback once for the whole run.
    if (!r->raster_busy && ((P > 0 && !r->processing_stopped) || C))
        r->view_change_pending = 1;
    else if (r->view_change_pending && P == 0) {
        ksmde_cb_find_window(r);
        r->view_change_pending = 0;
    }
    // A changed view starts a run even with no tile pending; the done callback then comes from a
    // later pass. Dragging holds the done callback back.
    if (!r->raster_busy && !r->processing_stopped && !r->error_reported && (P > 0 || C)) {
        ksmde_cb_info(ROAMCB_RASTER_START, r);
        r->raster_busy = 1;
    } else if (r->raster_busy && !dragging &&
               (P == 0 || r->processing_stopped || r->error_reported)) {
        r->hist_wanted = 1;
        ksmde_cb_info(ROAMCB_RASTER_DONE, r);
        r->raster_busy = 0;
    }
    if (r->hist_wanted && !dragging) {
        if (!r->error_reported && KSMroam_is_enabled(ROAM_FEATURE_HISTOGRAMS) &&
            r->alg != nullptr) {
            KSMroam_lock(r);
            // The sum wraps at 4194304000, so a time of 4193900000 gives 96000. A result of
            // exactly 0 is stored as 1, so a set deadline is never 0.
            uint32_t deadline = (ksmde_now() + 500000u) % 4194304000u;
            r->hist_deadline = deadline != 0 ? deadline : 1;
            r->hist_tl = r->alg->TopLeftCorner;
            r->hist_br = r->alg->BottomRightCorner;
            KSMroam_unlock(r);
            KSMroam_setup_threads(r);
        }
        r->hist_wanted = 0;
    }
    // Links wait until the picture is complete. The generation is recorded whatever the spooling
    // returned, so each generation gets one attempt.
    if (P == 0 && !dragging && !r->processing_stopped && r->link_generation != r->generation) {
        if (KSMroam_is_enabled(ROAM_FEATURE_DLINKS) && KSMroam_have_dlinks(r)) {
            KSMroam_kill_dlinks(r);
            if (r->driver->free_memory_bitmap != nullptr)
                r->driver->free_memory_bitmap(r);
            if (r->driver->make_memory_bitmap != nullptr)
                r->driver->make_memory_bitmap(r);
            KSMroam_spool_dlinks(r);
        }
        r->link_generation = r->generation;
    }
    r->drawn_image_rect = {X0, Y0, X1, Y1};
    r->drawn_offset = r->offset;
    r->drawn_scale = r->grid_scale;
    if (r->driver->end_draw != nullptr)
        r->driver->end_draw(r);
    return P;
}

// In page view the data, image and content outlines are separate; otherwise the data outline
// simply follows the image rectangle.
void KSMroam_draw_rects(KSMroam_info *r) {
    const Algorithm *alg = r->alg;
    if (alg != nullptr && alg->PageViewMode == 1) {
        if (needs_outline(r, ROAM_FEATURE_DATA_OUTLINE, 0)) {
            Dscoord tl{}, br{};
            KSMroam_calc_alg_ds_abs_extents(r, &tl, &br, 1);
            r->no_datasets = 0;
            outline(r, 0, 0, cells_of(r, tl, br), 0, 255, 0);
        }
        if (needs_outline(r, ROAM_FEATURE_IMAGE_OUTLINE, 2))
            outline(r, 1, 2, r->image_rect, 255, 0, 0);
        if (needs_outline(r, ROAM_FEATURE_CONTENT_OUTLINE, 1))
            outline(r, 2, 1,
                    cells_of(r, alg->pagesize.ContentExtents.TopLeftCorner,
                             alg->pagesize.ContentExtents.BottomRightCorner),
                    0, 255, 0);
    } else if (needs_outline(r, ROAM_FEATURE_DATA_OUTLINE, 0))
        outline(r, 0, 0, r->image_rect, 0, 255, 0);
    // Set after the last test, since needs_outline compares with it and an earlier update would
    // suppress the remaining outlines.
    r->outline_generation = r->generation;
}

void KSMroam_erase_rects(KSMroam_info *r) {
    // Outline records: data, image, content; their drawn flags: data, content, image.
    static constexpr int kFlag[3] = {0, 2, 1};
    for (int i = 0; i < 3; i++) {
        if (!r->outline_drawn[kFlag[i]])
            continue;
        const KSMroam_rect &o = r->outlines[i];
        repaint(r, o.left, o.top, 1, o.bottom - o.top + 1);
        repaint(r, o.right, o.top, 1, o.bottom - o.top + 1);
        repaint(r, o.left, o.top, o.right - o.left + 1, 1);
        repaint(r, o.left, o.bottom, o.right - o.left + 1, 1);
        r->outline_drawn[kFlag[i]] = 0;
    }
}

void KSMroam_transform_tile(KSMroam_info *r, KSMroam_tile *tile) {
    // Limits the transform time spent before the GUI gets control back. At an average of 50000,
    // the product passes 2500000 after 51 tiles; the next tile stays processed and a single redraw
    // is posted. The 64-bit product cannot overflow.
    if (static_cast<uint64_t>(r->transform_usec) * r->transform_count > 2500000u &&
        KSMroam_get_callback(ROAMCB_POST_TO_GUI) != nullptr) {
        if (!r->redraw_posted) {
            r->redraw_posted = 1;
            ksmde_cb_post(KSMroam_redraw_posted, r);
        }
        return;
    }
    const uint32_t t0 = fast_time();
    KSMroam_setup_tile_output_image(r, tile);
    if (r->realtime && KSMrt_trans_go(r, tile) != 0)
        return;
    r->driver->convert_tile(r, tile, tile->input, tile->output);
    r->pixels_out += ROAM_TILE_PIXELS * 4;
    KSMroam_set_tile_state(tile, ROAM_TILE_TRANSFORMED);
    const uint32_t elapsed = ksm_fast_time_difference(t0, fast_time());
    // The first time is taken whole and later ones are averaged in with half weight: 1000 followed
    // by 3000 gives 2000.
    r->transform_usec = r->transform_usec == 0 ? elapsed : (elapsed + r->transform_usec) / 2;
    r->transform_count++;
    // A real-time window keeps its input.
    if (!r->realtime)
        KSMroam_release_tile_input_image(r, tile);
}

void KSMroam_redraw_posted(void *data) {
    auto *r = static_cast<KSMroam_info *>(data);
    // The window may have gone between the posting and this call, so its existence is checked
    // before any field is touched.
    if (!KSMroam_rinfo_exists(r))
        return;
    // Both are reset before drawing, so that this pass has a fresh time budget and can post the
    // next redraw itself.
    r->transform_count = 0;
    r->redraw_posted = 0;
    KSMroam_draw_tiles(r, 0, 0, r->width, r->height, 1);
}

KSMroam_output_image *KSMroam_alloc_output_image(KSMroam_info *r) {
    auto *image =
        static_cast<KSMroam_output_image *>(KSMroam_alloc(sizeof(KSMroam_output_image), 1));
    r->driver->alloc_output_bits(r, image);
    r->output_image_count++;
    return image;
}

// Accepts null. The driver frees its bits while the image still exists; the error buffers made
// during conversion are freed here.
void KSMroam_free_output_image(KSMroam_info *r, KSMroam_output_image *image) {
    if (image == nullptr)
        return;
    if (r->driver != nullptr)
        r->driver->free_output_bits(r, image);
    free(image->down_errors);
    free(image->right_errors);
    free(image);
    r->output_image_count--;
}

// An existing image is kept, together with its error buffers.
void KSMroam_setup_tile_output_image(KSMroam_info *r, KSMroam_tile *tile) {
    if (tile->output == nullptr)
        tile->output = KSMroam_alloc_output_image(r);
}

void KSMroam_release_tile_output_image(KSMroam_info *r, KSMroam_tile *tile) {
    KSMroam_free_output_image(r, tile->output);
    // Cleared so that a later setup allocates again and a second release does nothing.
    tile->output = nullptr;
}

void KSMroam_release_tile_image(KSMroam_info *r, KSMroam_tile *tile) {
    KSMroam_release_tile_input_image(r, tile);
    KSMroam_release_tile_output_image(r, tile);
}

} // extern "C"
