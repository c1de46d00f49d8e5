// The engine-wide record: limits, locks, callbacks, features, the dither type, memory accounting
// and list growth.

#include "engine_internal.h"

#include "kestrum/platform/memory.h"
#include "kestrum/platform/system_info.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// Holds the process-wide record of devices, limits and features, together with the table of host
// callbacks, and reaches every window by walking the device list and each device's window list.
// Callbacks are stored under one generic function type and cast back to the signature of their
// slot when called. The poll hook is kept apart from that table because worker threads read it.
// The existence checks take the global lock themselves, whereas the memory total and the dither
// change walk the lists without it.
KSMroam_global_info g_info;
bool g_limits_set = false;
KSMroam_callback g_callbacks[ROAMCB_COUNT];
// Read by the windows' workers as they go.
std::atomic<KSMroam_info_cb> g_poll_wanted{nullptr};

// Feature ids in the order their flags are stored.
constexpr int kFeatureSlot[ROAM_FEATURE_COUNT] = {0, 2, 3, 4, 1, 5, 7, 6, 8, 9};

} // namespace

void ksmde_init_limits(void) {
    // Later calls do nothing, so limits changed through the setters after the first call survive.
    // The first call overwrites values set before it.
    if (g_limits_set)
        return;
    g_info.max_mem = static_cast<uint32_t>(ksm_availpmem() / 4);
    g_info.min_varea_border = 64;
    g_info.max_varea_border = 1280;
    g_limits_set = true;
}

extern "C" {

KSMroam_global_info *KSMroam_get_global_info(void) {
    return &g_info;
}

int KSMroam_lock_global_info(void) {
    return ksm_mutex_begin(&g_info.lock);
}

int KSMroam_unlock_global_info(void) {
    return ksm_mutex_end(&g_info.lock);
}

int KSMroam_lock(KSMroam_info *rinfo) {
    return ksm_mutex_begin(&rinfo->lock);
}

int KSMroam_unlock(KSMroam_info *rinfo) {
    return ksm_mutex_end(&rinfo->lock);
}

// Running out of memory ends in Fatal with the requested size. A size of 0 can end there too,
// since malloc may return null for it.
void *KSMroam_alloc(uint32_t size, int zero_fill) {
    void *p = zero_fill ? calloc(1, size) : malloc(size);
    if (p == nullptr) {
        static char message[100];
        snprintf(message, sizeof message, "Could not allocate %d bytes", static_cast<int>(size));
        Fatal(message);
    }
    return p;
}

// Makes room for one more element and counts it. The new element is at index count - 1 and is not
// initialised. The block may move, so pointers into the list must not be kept across a call.
void KSMroam_expand_list(void **list, int32_t *count, int32_t element_size) {
    const size_t size = static_cast<size_t>(element_size);
    // A count of zero means there is no block: the old pointer is overwritten without being freed.
    if (*count == 0) {
        *count = 1;
        *list = KSMroam_alloc(static_cast<uint32_t>(1024 * size), 0);
        return;
    }
    *count += 1;
    // The block grows one step ahead of need: when the count reaches 1024 it is enlarged to 2048
    // elements, and at 2048 to 3072.
    if (*count % 1024 == 0)
        *list = realloc_or_die(*list, (static_cast<size_t>(*count) / 1024 + 1) * 1024 * size);
}

// The pointer is only compared, never followed, so a window already freed may be asked about. The
// answer holds for the moment the lock was held.
bool KSMroam_rinfo_exists(const KSMroam_info *rinfo) {
    bool found = false;
    KSMroam_lock_global_info();
    for (KSMroam_device *d = g_info.devices; d != nullptr && !found; d = d->next)
        for (KSMroam_info *w = d->first_window; w != nullptr; w = w->next)
            if (w == rinfo) {
                found = true;
                // This leaves only the window loop. The device loop stops through its own test of
                // found.
                break;
            }
    KSMroam_unlock_global_info();
    return found;
}

bool KSMroam_device_exists(const KSMroam_device *device) {
    bool found = false;
    KSMroam_lock_global_info();
    for (KSMroam_device *d = g_info.devices; d != nullptr; d = d->next)
        if (d == device)
            found = true;
    KSMroam_unlock_global_info();
    return found;
}

// Adds image size times image count for input and output, plus one KSMroam_tile per grid cell. The
// sum is 32-bit, and the caller must keep the lists from changing meanwhile.
uint32_t KSMroam_total_mem_inuse(void) {
    uint32_t total = 0;
    for (KSMroam_device *d = g_info.devices; d != nullptr; d = d->next)
        for (KSMroam_info *w = d->first_window; w != nullptr; w = w->next)
            total += static_cast<uint32_t>(w->input_image_size) *
                         static_cast<uint32_t>(w->input_image_count) +
                     static_cast<uint32_t>(w->output_image_size) *
                         static_cast<uint32_t>(w->output_image_count) +
                     static_cast<uint32_t>(w->grid.columns) * static_cast<uint32_t>(w->grid.rows) *
                         static_cast<uint32_t>(sizeof(KSMroam_tile));
    return total;
}

uint32_t KSMroam_set_max_mem(uint32_t bytes) {
    return g_info.max_mem = bytes;
}

int KSMroam_set_min_varea_border(int pixels) {
    return g_info.min_varea_border = pixels;
}

int KSMroam_set_max_varea_border(int pixels) {
    return g_info.max_varea_border = pixels;
}

void KSMroam_register_callback(int id, KSMroam_callback function) {
    // Ids outside the table are ignored. Registering null empties a slot, and the helpers then
    // skip it.
    if (id >= 0 && id < ROAMCB_COUNT)
        g_callbacks[id] = function;
}

KSMroam_callback KSMroam_get_callback(int id) {
    return id >= 0 && id < ROAMCB_COUNT ? g_callbacks[id] : nullptr;
}

void KSMroam_enable(int feature) {
    // Feature ids are not flag positions: feature 1 is stored in slot 2 and feature 4 in slot 1.
    // Code that reads the flags directly has to apply the same mapping.
    if (feature >= 0 && feature < ROAM_FEATURE_COUNT)
        g_info.features[kFeatureSlot[feature]] = 1;
}

void KSMroam_disable(int feature) {
    if (feature >= 0 && feature < ROAM_FEATURE_COUNT)
        g_info.features[kFeatureSlot[feature]] = 0;
}

bool KSMroam_is_enabled(int feature) {
    return feature >= 0 && feature < ROAM_FEATURE_COUNT &&
           g_info.features[kFeatureSlot[feature]] != 0;
}

void KSMroam_set_dither_type(int type) {
    // The type is stored first, so the record already holds it when each window's transforms go
    // through init, update and fini.
    g_info.dither_type = type;
    for (KSMroam_device *d = g_info.devices; d != nullptr; d = d->next)
        for (KSMroam_info *w = d->first_window; w != nullptr; w = w->next) {
            KSMrt_trans_init(w);
            KSMrt_trans_update(w);
            KSMrt_trans_fini(w);
        }
}

int KSMroam_get_dither_type(void) {
    return g_info.dither_type;
}

void KSMroam_shutdown(void) {}

void KSMde_free_palette(KSMde_palette *palette) {
    if (palette == nullptr)
        return;
    safe_free(palette->entries);
    free(palette);
}

// Keeps exactly one older palette: the current one becomes the previous one, whose predecessor is
// freed. The device then has no current palette, and a second call without a new one frees the one
// just retired.
void KSMroam_retire_palette(KSMroam_device *device) {
    KSMde_free_palette(device->info.previous_palette);
    device->info.previous_palette = device->info.palette;
    device->info.palette = nullptr;
}

} // extern "C"

// Callback helpers: each calls the slot when it is registered.
void ksmde_cb_info(int id, KSMroam_info *rinfo) {
    // The id is used without a range check, so it must be a valid slot. The registered function
    // must really have the type it is cast to here.
    if (KSMroam_callback f = g_callbacks[id])
        reinterpret_cast<KSMroam_info_cb>(f)(rinfo);
}

void ksmde_cb_error(int code, KSMroam_info *rinfo, const char *text, long number) {
    if (KSMroam_callback f = g_callbacks[ROAMCB_ERROR])
        reinterpret_cast<KSMroam_error_cb>(f)(code, rinfo, text, number);
}

void ksmde_cb_find_window(KSMroam_info *rinfo) {
    if (KSMroam_callback f = g_callbacks[ROAMCB_FIND_WINDOW])
        (void)reinterpret_cast<KSMroam_find_window_cb>(f)(rinfo);
}

void ksmde_cb_extents(KSMroam_info *rinfo, const Dscoord *top_left, const Dscoord *bottom_right) {
    if (KSMroam_callback f = g_callbacks[ROAMCB_EXTENTS_CHANGED])
        reinterpret_cast<KSMroam_extents_cb>(f)(rinfo, top_left, bottom_right);
}

void ksmde_cb_geolink(KSMroam_info *rinfo, int mode) {
    if (KSMroam_callback f = g_callbacks[ROAMCB_GEOLINK])
        reinterpret_cast<KSMroam_geolink_cb>(f)(rinfo, mode);
}

void KSMroam_set_poll_wanted_hook(KSMroam_info_cb hook) {
    g_poll_wanted = hook;
}

void ksmde_cb_poll_wanted(KSMroam_info *rinfo) {
    // The hook is loaded once, so the null test and the later call see the same value even if it
    // is replaced in between.
    const KSMroam_info_cb f = g_poll_wanted.load();
    if (f == nullptr)
        return;
    KSMroam_lock(rinfo);
    // Testing and setting the flag under the window lock lets just one of several callers report
    // until the flag is cleared.
    const bool report = rinfo->poll_wanted == 0;
    rinfo->poll_wanted = 1;
    KSMroam_unlock(rinfo);
    // The hook runs after the lock is released, so it may take the window lock itself.
    if (report)
        f(rinfo);
}

void ksmde_cb_poll_wanted_after_end(KSMroam_info *rinfo) {
    // The window is not touched here, only its address is passed on.
    if (const KSMroam_info_cb f = g_poll_wanted.load())
        f(rinfo);
}

bool ksmde_cb_post(void (*function)(void *), void *data) {
    KSMroam_callback f = g_callbacks[ROAMCB_POST_TO_GUI];
    // On false the function will not be called, so the caller still has to deal with the data.
    if (f == nullptr)
        return false;
    reinterpret_cast<KSMroam_post_cb>(f)(function, data);
    return true;
}
