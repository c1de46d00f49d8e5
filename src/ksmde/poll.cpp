// The GUI thread's side of a window: the poll that collects finished tiles, queues the visible
// ones and draws what is ready; exposure; stopping and resuming; the device-wide hooks for
// palette, focus and display-mode changes.

#include "engine_internal.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/transform.h"

#include <cstdlib>
#include <cstring>

namespace {

// Takes over what the workers delivered, all under the lock. A result belongs to the tile that is
// still SPOOLED under the same queue id; its input image then passes to the tile and the entry is
// freed.
void collect_finished(KSMroam_info *r) {
    KSMroam_lock(r);
    r->poll_wanted = 0; // what the poll is wanted for from now on is reported again
    if (r->finished.count > 0 || r->dropped.count > 0) {
        for (tilenode *t = r->grid.first; t != nullptr; t = t->next) {
            auto *tile = reinterpret_cast<KSMroam_tile *>(t);
            if (KSMroam_get_tile_state(tile) != ROAM_TILE_SPOOLED)
                continue;
            bool done = false;
            for (int32_t i = 0; i < r->finished.count && !done; i++) {
                KSMroam_genentry *e = r->finished.items[i];
                if (e == nullptr || e->queue_id != tile->queue_id)
                    continue;
                tile->flags &= static_cast<uint16_t>(~ROAM_TILE_PROVISIONAL);
                KSMroam_set_tile_state(tile, ROAM_TILE_PROCESSED);
                // The tile may still hold an earlier input image, which has to be released before
                // the pointer is overwritten.
                KSMroam_release_tile_input_image(r, tile);
                tile->input = e->input;
                free(e);
                // Clearing the slot keeps the entry from being matched again and from being freed
                // a second time in the clean-up loop below.
                r->finished.items[i] = nullptr;
                done = true;
            }
            if (done)
                continue;
            // A dropped request will bring no result. Back at EMPTY, the tile can be queued again
            // by KSMroam_spool_visible_tiles; left SPOOLED, it would only have its priority reset.
            for (int32_t i = 0; i < r->dropped.count; i++)
                if (r->dropped.ids[i] == tile->queue_id) {
                    KSMroam_set_tile_state(tile, ROAM_TILE_EMPTY);
                    break;
                }
        }
        // What remains here matched no waiting tile, for instance because the tile has since taken
        // another queue id. Nobody else owns these images, so they are freed with their entries.
        for (int32_t i = 0; i < r->finished.count; i++)
            if (KSMroam_genentry *e = r->finished.items[i]) {
                KSMroam_free_input_image(r, e->input);
                free(e);
            }
        free(r->finished.items);
        free(r->dropped.ids);
        r->finished = {};
        r->dropped = {};
    }
    KSMroam_unlock(r);
}

// The answer is a snapshot: the lock is released before it is returned, so the queues may already
// have changed when the caller acts on it. A pending histogram deadline counts as work too.
bool queues_busy(KSMroam_info *r) {
    KSMroam_lock(r);
    const bool busy = r->queues[0].count > 0 || r->queues[1].count > 0 || r->queues[2].count > 0 ||
                      r->hist_deadline != 0;
    KSMroam_unlock(r);
    return busy;
}

// A tile's output image must be made again: PROCESSED and later states become PROCESSED. An RGB
// window released the input image of every converted tile: such a tile has nothing to be made
// from and is rendered again (EMPTY), instead of being drawn from an output image never filled.
void remake_output(KSMroam_info *r, KSMroam_tile *tile) {
    // The comparison relies on the numeric order of the tile states. EMPTY and SPOOLED tiles keep
    // their state, yet they too lose their output image and start over with the drawing step.
    if (KSMroam_get_tile_state(tile) >= ROAM_TILE_PROCESSED)
        KSMroam_set_tile_state(tile,
                               tile->input != nullptr ? ROAM_TILE_PROCESSED : ROAM_TILE_EMPTY);
    tile->flags &= static_cast<uint16_t>(~ROAM_TILE_PROVISIONAL);
    tile->drawn_generation = 0;
    tile->step = KSMroam_is_enabled(ROAM_FEATURE_PROGRESSIVE) ? 1 : 64;
    KSMroam_release_tile_output_image(r, tile);
}

// Two missing palettes are equal, one missing palette is a difference. Entries are compared
// position by position, so the same colours in another order also count as a change.
bool palettes_differ(const KSMde_palette *a, const KSMde_palette *b) {
    if ((a == nullptr) != (b == nullptr))
        return true;
    if (a == nullptr)
        return false;
    if (a->count != b->count)
        return true;
    for (int32_t i = 0; i < a->count; i++) {
        const KSMde_palette_entry &x = a->entries[i], &y = b->entries[i];
        if (x.red != y.red || x.green != y.green || x.blue != y.blue || x.index != y.index ||
            x.flags != y.flags || x.kind != y.kind)
            return true;
    }
    return false;
}

} // namespace

extern "C" {

// Collecting comes first so that tiles finished since the last poll can be drawn in this same
// call. The result tells only what KSMroam_draw_tiles returned, not whether an error or a
// histogram was reported.
bool KSMroam_poll(KSMroam_info *r) {
    collect_finished(r);
    if (queues_busy(r))
        KSMroam_setup_threads(r);
    KSMroam_update_varea(r, 0);
    if (r->zoom_factor == 1.0) {
        KSMroam_lock(r);
        KSMroam_spool_visible_tiles(r, ROAM_PRIORITY_VISIBLE, 0, r->width, 0, r->height, 0);
        KSMroam_unlock(r);
    }
    const bool result = KSMroam_draw_tiles(r, 0, 0, r->width, r->height, 1) != 0;
    if (KSMroam_get_callback(ROAMCB_ERROR) != nullptr) {
        // The text and code are taken out under the lock and the callback runs after it is
        // released, so the callback does not hold up the workers. Without an error callback they
        // stay where they are.
        KSMroam_lock(r);
        char *text = r->error_text;
        const int code = r->error_code;
        r->error_text = nullptr;
        r->error_code = 0;
        KSMroam_unlock(r);
        if (text != nullptr && (code == ROAM_FAIL_ALG_OPEN || code == ROAM_FAIL_ALG_READ) &&
            !r->error_reported) {
            // Set before the callback, this limits the report to once and also stops
            // KSMroam_spool_visible_tiles from queueing more tiles for the window.
            r->error_reported = 1;
            ksmde_cb_error(code, r, text, 0);
            if (r->raster_busy) {
                ksmde_cb_info(ROAMCB_RASTER_DONE, r);
                r->raster_busy = 0;
            }
        }
        safe_free(text);
    }
    if (KSMroam_is_enabled(ROAM_FEATURE_HISTOGRAMS)) {
        KSMroam_lock(r);
        Histogram *h = r->hist_ready;
        // Clearing the pointer under the lock makes sure each ready histogram set is handed on
        // once, even if a worker stores a new one right after.
        r->hist_ready = nullptr;
        KSMroam_unlock(r);
        if (h != nullptr) {
            KSMroam_copy_histograms_to_alg(r, h);
            ksmde_cb_info(ROAMCB_STATE_CHANGED, r);
        }
    }
    ksmde_report_histogram_failure(r);
    KSMroam_check_links(r);
    return result;
}

// Must be called with the window's lock held, as the poll does; it takes none itself. The result
// is true when at least one tile in the area waits for data, whether newly queued or queued
// before. After a reported error or a stop nothing is queued.
bool KSMroam_spool_visible_tiles(KSMroam_info *r, int priority, int x0, int x1, int y0, int y1,
                                 int restale) {
    if (r->error_reported || r->processing_stopped)
        return false;
    bool queued = false;
    ksmde_for_tiles_in(r, x0, x1, y0, y1, [&](KSMroam_tile *tile, int, int) {
        switch (KSMroam_get_tile_state(tile)) {
        case ROAM_TILE_EMPTY:
            KSMroam_add_tile_to_genlist(r, tile, priority);
            queued = true;
            break;
        case ROAM_TILE_SPOOLED:
            KSMroam_reset_tile_priority(r, tile, priority);
            queued = true;
            break;
        case ROAM_TILE_DRAWN:
            if (restale)
                KSMroam_set_tile_state(tile, ROAM_TILE_STALE);
            break;
        default:
            break;
        }
    });
    return queued;
}

void KSMroam_expose(KSMroam_info *r, int x, int y, int width, int height) {
    if (r == nullptr || r->tile_header == nullptr)
        return;
    // Cutting at the left edge also shortens the width: x = -10 with width 50 becomes x = 0 with
    // width 40. The right edge is cut afterwards, so in a window 100 wide x = 90 with width 50
    // leaves 10.
    if (x < 0) {
        width += x;
        x = 0;
    } else if (x >= r->width)
        return;
    if (y < 0) {
        height += y;
        y = 0;
    } else if (y >= r->height)
        return;
    if (x + width > r->width)
        width = r->width - x;
    if (y + height > r->height)
        height = r->height - y;
    ksmde_for_tiles_in(r, x, x + width, y, y + height, [](KSMroam_tile *tile, int, int) {
        // Only DRAWN tiles need marking, since the others have not reached the screen in their
        // present form or are marked already. Without the change of state the draw below could
        // take them as done.
        if (KSMroam_get_tile_state(tile) == ROAM_TILE_DRAWN) {
            KSMroam_set_tile_state(tile, ROAM_TILE_STALE);
            tile->drawn_generation = 0;
        }
    });
    KSMroam_draw_tiles(r, x, y, width, height, 0);
}

void KSMroam_invalidate_window(KSMroam_info *r) {
    if (r != nullptr)
        r->invalidated = 1;
}

void KSMroam_stop_processing(KSMroam_info *r) {
    // The flag goes up before the tiles are taken off the queues, so that
    // KSMroam_spool_visible_tiles cannot put them back.
    r->processing_stopped = 1;
    KSMroam_unspool_tiles(r);
}

void KSMroam_refresh_image(KSMroam_info *r) {
    // The flag has to be cleared before the redraw, because while it is set no visible tile is
    // queued.
    r->processing_stopped = 0;
    KSMroam_expose(r, 0, 0, r->width, r->height);
}

void KSMroam_check_palette_change(void) {
    for (KSMroam_device *d = KSMroam_get_global_info()->devices; d != nullptr; d = d->next) {
        KSMroam_info *first = d->first_window;
        if (d->info.depth > 12 || first == nullptr || first->driver == nullptr)
            continue;
        KSMde_palette *now = first->driver->read_palette(first);
        // The palette read from the driver is owned here: it is freed when nothing changed and
        // otherwise handed to the device below.
        if (!palettes_differ(now, d->info.palette)) {
            KSMde_free_palette(now);
            continue;
        }
        for (KSMroam_info *w = first; w != nullptr; w = w->next) {
            for (tilenode *t = w->grid.first; t != nullptr; t = t->next)
                remake_output(w, reinterpret_cast<KSMroam_tile *>(t));
            w->generation++;
        }
        // Retiring takes only the device, so it has to run while info.palette still points to the
        // old palette; the assignment that follows would lose that pointer.
        KSMroam_retire_palette(d);
        d->info.palette = now;
        KSMrt_rescan_palette(first);
    }
}

void KSMroam_realize_palette(void) {
    for (KSMroam_device *d = KSMroam_get_global_info()->devices; d != nullptr; d = d->next)
        for (KSMroam_info *w = d->first_window; w != nullptr; w = w->next) {
            // The driver hook is optional. The window is exposed in either case, so its drawn
            // tiles are put on the screen again.
            if (w->driver != nullptr && w->driver->realize_palette != nullptr)
                w->driver->realize_palette(w);
            KSMroam_expose(w, 0, 0, w->width, w->height);
        }
}

void KSMroam_focus_change(void) {
    for (KSMroam_device *d = KSMroam_get_global_info()->devices; d != nullptr; d = d->next)
        for (KSMroam_info *w = d->first_window; w != nullptr; w = w->next)
            KSMroam_expose(w, 0, 0, w->width, w->height);
}

void KSMroam_display_settings_change(void) {
    for (KSMroam_device *d = KSMroam_get_global_info()->devices; d != nullptr; d = d->next) {
        KSMroam_info *first = d->first_window;
        if (first == nullptr || first->driver == nullptr)
            continue;
        KSMroam_device_info scratch{};
        first->driver->describe_display(first, &scratch);
        // Output images depend on the depth, so a new depth means making them again and reopening
        // each window's device. At the same depth the tiles stay, but the palette and the
        // description are still replaced.
        if (scratch.depth != d->info.depth)
            for (KSMroam_info *w = first; w != nullptr; w = w->next) {
                for (tilenode *t = w->grid.first; t != nullptr; t = t->next)
                    remake_output(w, reinterpret_cast<KSMroam_tile *>(t));
                w->driver->close_device(w);
                w->driver->open_device(w);
            }
        KSMroam_retire_palette(d);
        // The whole description is overwritten next, so the previous palette has to be carried
        // over, and only after KSMroam_retire_palette has had its chance to change it.
        scratch.previous_palette = d->info.previous_palette;
        d->info = scratch;
        KSMrt_rescan_palette(first);
    }
}

} // extern "C"
