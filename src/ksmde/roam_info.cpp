// Creating and destroying the view of one window (the roam info).

#include "engine_internal.h"

#include "ksmde/canvas.h"

#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/transform.h"

#include <cstdlib>
#include <new>

namespace {

// The device list and window lists change under the global lock only.
void link_window(KSMroam_info *rinfo) {
    KSMroam_global_info *g = KSMroam_get_global_info();
    KSMroam_lock_global_info();
    if (g->devices == nullptr)
        g->devices = static_cast<KSMroam_device *>(KSMroam_alloc(sizeof(KSMroam_device), 1));
    KSMroam_unlock_global_info();
    KSMroam_lock_global_info();
    KSMroam_device *d = g->devices;
    KSMroam_info **tail = &d->first_window;
    KSMroam_info *prev = nullptr;
    while (*tail != nullptr) {
        prev = *tail;
        tail = &(*tail)->next;
    }
    *tail = rinfo;
    rinfo->prev = prev;
    rinfo->device = d;
    KSMroam_unlock_global_info();
}

void unlink_window(KSMroam_info *rinfo) {
    KSMroam_lock_global_info();
    KSMroam_device *d = rinfo->device;
    if (d != nullptr) {
        if (d->first_window == rinfo)
            d->first_window = rinfo->next;
        else if (rinfo->prev != nullptr)
            rinfo->prev->next = rinfo->next;
        if (rinfo->next != nullptr)
            rinfo->next->prev = rinfo->prev;
    }
    rinfo->next = rinfo->prev = nullptr;
    KSMroam_unlock_global_info();
}

// Stops the worker: it ends at the end of a pass that saw the stop request.
void stop_worker(KSMroam_info *rinfo) {
    KSMroam_lock(rinfo);
    while (rinfo->running) {
        rinfo->stop_request = 1;
        KSMroam_unlock(rinfo);
        ksmde_wake_worker(rinfo);
        ksm_usleep(10000);
        KSMroam_lock(rinfo);
    }
    KSMroam_unlock(rinfo);
}

// Frees everything the window owns; `everything` is false off the GUI thread.
void release(KSMroam_info *rinfo) {
    stop_worker(rinfo);
    KSMroam_unspool_tiles(rinfo);
    KSMroam_kill_dlinks(rinfo);
    KSMroam_clean_ps_cache(rinfo);
    KSMroam_destroy_tiles(rinfo);
    // Unspooling starts a worker when a histogram deadline is pending (a window whose processing
    // the user stopped keeps it): that worker clears it, and must have ended before the window's
    // memory goes.
    stop_worker(rinfo);
    free(rinfo->cancelled.ids);
    for (int32_t i = 0; i < rinfo->finished.count; i++) {
        KSMroam_free_input_image(rinfo, rinfo->finished.items[i]->input);
        free(rinfo->finished.items[i]);
    }
    free(rinfo->finished.items);
    free(rinfo->dropped.ids);
    rinfo->cancelled = {};
    rinfo->finished = {};
    rinfo->dropped = {};
    if (rinfo->driver != nullptr && rinfo->driver->close_device != nullptr)
        rinfo->driver->close_device(rinfo);
    if (rinfo->tile_header != nullptr)
        ef_dshdr(rinfo->tile_header);
    rinfo->tile_header = nullptr;
    KSMroam_unload_driver(rinfo);
    if (rinfo->realtime) {
        free(rinfo->surface_table);
        rinfo->surface_table = nullptr;
        KSMrt_free_rtbins(rinfo);
    }
    unlink_window(rinfo);
    if (rinfo->worker_alg != nullptr)
        ef_algorithm(rinfo->worker_alg);
    safe_free(rinfo->error_text);
    safe_free(rinfo->hist_error_text);
    ef_histlist(rinfo->hist_ready);
    ksmde_free_worker_wake(rinfo);
    ksm_mutex_destroy(&rinfo->lock);
    rinfo->~KSMroam_info();
    free(rinfo);
}

} // namespace

extern "C" {

KSMroam_info *KSMroam_create_info(KSMcanvas *window, int screen_x, int screen_y, int origin_x,
                                  int origin_y, int width, int height, Algorithm *alg) {
    // The window and global locks work only once the library's threads are set up.
    ksm_thread_init();
    void *memory = calloc(1, sizeof(KSMroam_info));
    if (memory == nullptr)
        return nullptr;
    auto *rinfo = new (memory) KSMroam_info{};
    rinfo->screen_pos = {screen_x, screen_y};
    rinfo->origin = {origin_x, origin_y};
    rinfo->width = width;
    rinfo->height = height;
    rinfo->realtime = KSMroam_is_enabled(ROAM_FEATURE_REALTIME) ? 1 : 0;
    rinfo->runner_in = rinfo->runner_out = rinfo->runner_err = -1;
    rinfo->runner_pid = -1;
    rinfo->generation = 1;
    rinfo->thread = _null_thread_id;
    ksmde_init_limits();
    rinfo->window = window;
    link_window(rinfo);

    const char *driver = window != nullptr && window->driver != nullptr ? window->driver : "";
    if (!KSMroam_load_driver(rinfo, driver)) {
        release(rinfo);
        return nullptr;
    }
    if (!rinfo->driver->open_device(rinfo)) {
        KSMroam_unload_driver(rinfo);
        ksmde_cb_error(ROAM_FAIL_INIT_WINDOW, nullptr, nullptr, 0);
        release(rinfo);
        return nullptr;
    }
    KSMroam_device *device = rinfo->device;
    KSMroam_retire_palette(device);
    rinfo->driver->describe_display(rinfo, &device->info);
    if (alg->DotsPerInchAcross == 0.0)
        alg->DotsPerInchAcross = device->info.dpi_x;
    if (alg->DotsPerInchDown == 0.0)
        alg->DotsPerInchDown = device->info.dpi_y;
    if (KSMrt_setup_dev_info(rinfo)) {
        release(rinfo);
        return nullptr;
    }
    KSMroam_setup_algorithm_from_extents_update(rinfo, alg, width, height);
    KSMroam_clear(rinfo);
    KSMroam_update_varea(rinfo, 0);
    KSMroam_expose(rinfo, 0, 0, width, height);
    rinfo->input_image_size =
        static_cast<int32_t>(sizeof(KSMroam_input_image)) + ROAM_TILE_PIXELS * 4;
    rinfo->geolink = ROAM_GEOLINK_NONE;
    // The set-up dropped the (empty) queues and asked a worker to stop; none has run yet, and a
    // request left standing would make the first one drop the first tiles queued. The worker
    // starts once that is cleared, and waits for the tiles the first poll queues; the first of
    // them is drawn from the lines it shows alone, not after the lines of its whole row.
    rinfo->stop_request = 0;
    KSMroam_lock(rinfo);
    rinfo->first_tile_alone = 1;
    KSMroam_unlock(rinfo);
    KSMroam_setup_threads(rinfo);
    return rinfo;
}

bool KSMroam_destroy_info(KSMroam_info *rinfo) {
    if (rinfo == nullptr)
        return true;
    if (!ksm_thread_ismain()) {
        // A kill-request clean-up: the GUI thread may be inside the engine, so only stop the
        // worker and the link runner and remove temporary files; nothing is freed.
        stop_worker(rinfo);
        KSMroam_kill_dlinks(rinfo);
        KSMroam_clean_ps_cache(rinfo);
        return true;
    }
    release(rinfo);
    return true;
}

} // extern "C"
