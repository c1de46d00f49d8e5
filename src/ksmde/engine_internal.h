#pragma once
// Declarations shared inside the display engine: the callback helpers, the limits set at the
// first window, and the services of the neighbouring parts of the engine (real-time colour
// transforms, palettes, histograms, roaming) in their present form.

#include "ksmde/driver.h"
#include "ksmde/roam.h"

// The window's zoom factor (0, never set, counts as 1).
inline double ksmde_zoom(const KSMroam_info *rinfo) {
    return rinfo->zoom_factor == 0.0 ? 1.0 : rinfo->zoom_factor;
}

// Window position of grid pixel p (across or down) with the zoom placement about the window's
// centre.
inline int ksmde_placed(int p, double z, int offset, int size) {
    return static_cast<int>(p * z + offset - (size / 2 - offset) * (z - 1.0));
}

// Calls visit(tile, left, top) for every tile that intersects [x0, x1) x [y0, y1) of the window,
// with the tile's placed position on the window.
template <typename Visit>
void ksmde_for_tiles_in(KSMroam_info *r, int x0, int x1, int y0, int y1, Visit visit) {
    const double z = ksmde_zoom(r);
    const int s = static_cast<int>(64 * z);
    tilenode *row = r->grid.first;
    int left0 = 0;
    for (; row != nullptr; row = row->right) {
        left0 = ksmde_placed(row->column * r->grid.tile_width, z, r->offset.x, r->width);
        if (left0 > x0 - s)
            break;
    }
    if (row == nullptr)
        return;
    int top = ksmde_placed(row->row * r->grid.tile_height, z, r->offset.y, r->height);
    for (; row != nullptr; row = row->down, top += s) {
        if (top <= y0 - s)
            continue;
        if (top >= y1)
            break;
        int left = left0;
        for (tilenode *t = row; t != nullptr && left < x1; t = t->right, left += s)
            visit(reinterpret_cast<KSMroam_tile *>(t), left, top);
    }
}

// A cell of the window's tile space as a coordinate and back; false without a tile-space header
// or when the conversion fails.
bool ksmde_cell_coord(const KSMroam_info *rinfo, double x, double y, Dscoord *out);
bool ksmde_coord_cell(const KSMroam_info *rinfo, const Dscoord *c, double *x, double *y);

// Whether an engine message says the view has all its layers off or invisible (histograms.cpp).
bool ksmde_overlays_off(const char *message);

// Limits set at the first window creation (memory limit, virtual-area borders).
void ksmde_init_limits(void);

// Callbacks: each is called when its slot is registered.
void ksmde_cb_info(int id, KSMroam_info *rinfo);
void ksmde_cb_error(int code, KSMroam_info *rinfo, const char *text, long number);
void ksmde_cb_find_window(KSMroam_info *rinfo);
void ksmde_cb_extents(KSMroam_info *rinfo, const Dscoord *top_left, const Dscoord *bottom_right);
void ksmde_cb_geolink(KSMroam_info *rinfo, int mode);
// False when no function is registered for posting.
bool ksmde_cb_post(void (*function)(void *), void *data);
// Tells the host that the window's poll has work now (its poll-wanted hook): finished tiles to
// draw (the worker's thread) or a changed view's tiles to ask for (the GUI thread).
void ksmde_cb_poll_wanted(KSMroam_info *rinfo);
// The same from a worker that has ended, the wanted flag set under the window lock already: the
// window may be gone by the time the host's callback runs.
void ksmde_cb_poll_wanted_after_end(KSMroam_info *rinfo);

// Queues (tiles.cpp): removes entry `index` of a queue (freeing it and its input image when
// asked), closing the gap and freeing an emptied array; appends an id to a list; the grid's tile
// that carries a queue id (null when none).
void ksmde_remove_queue_entry(KSMroam_info *rinfo, int priority, int index, bool free_entry);
void ksmde_append_id(KSMroam_id_list *list, uint32_t id);
KSMroam_tile *ksmde_find_tile_by_id(KSMroam_info *rinfo, uint32_t id);

// The clock of the histogram deadline (worker.cpp): the fast clock unless a test sets another
// (null restores it). A deadline has passed when the clock lies less than half its wrap after it.
void ksmde_set_clock(uint32_t (*clock)(void));
uint32_t ksmde_now(void);
bool ksmde_deadline_passed(uint32_t deadline, uint32_t now);

// While held, KSMroam_setup_threads starts no worker (tests drive blocks by hand).
void ksmde_hold_workers(bool hold);
// Frees what wakes the worker (after it has ended).
void ksmde_free_worker_wake(KSMroam_info *rinfo);
// Wakes the window's worker from its idle wait (a stop request is seen at once).
void ksmde_wake_worker(KSMroam_info *rinfo);

// The per-surface table of a real-time window's algorithm (setup.cpp), `surfaces` entries, for
// the caller to hand over with `worker`, the worker's copy of the algorithm, which it readies for
// the display engine: each surface of both gets its buffer id, its slot in the table.
uint8_t *ksmde_setup_surface_table(KSMroam_info *rinfo, Algorithm *worker, int32_t *surfaces);

extern "C" {

// Real-time colour transforms and device colour tables.
bool KSMrt_setup_dev_info(KSMroam_info *rinfo);
bool KSMrt_rescan_palette(KSMroam_info *rinfo);
int KSMrt_trans_go(KSMroam_info *rinfo, KSMroam_tile *tile);
void KSMrt_free_rtbins(KSMroam_info *rinfo);
void KSMrt_clone_transform_ids(Algorithm *from, Algorithm *to);
void KSMrt_setup_surfbuf_ids(KSMroam_info *rinfo, Algorithm *alg);
void KSMrt_setup_rtbin_ids(KSMroam_info *rinfo, Algorithm *alg);
void KSMrt_trans_init(KSMroam_info *rinfo);
void KSMrt_trans_update(KSMroam_info *rinfo);
void KSMrt_trans_fini(KSMroam_info *rinfo);

// Histograms of the view.
void KSMroam_copy_histograms_to_alg(KSMroam_info *rinfo, Histogram *histograms);
// 0 when the pass ran or was abandoned; 1 without a worker copy or when the view cannot be
// opened. Failures are kept for the poll.
int KSMroam_calc_histograms(KSMroam_info *rinfo, Algorithm *alg);
// Reports a failure of the histogram pass kept for the GUI thread (the poll calls it).
void ksmde_report_histogram_failure(KSMroam_info *rinfo);

} // extern "C"
