#pragma once
// The display engine's records: the engine-wide record, the display device, the view of one
// image window (the roam info), its tiles, their queue entries and images, and the ids of the
// callbacks, features and errors through which the engine talks to its host.
//
// Every exported function runs on the host's GUI thread, except that a kill-request clean-up may
// destroy roam infos from another thread; each window has one worker thread of its own.

#include "kestrum/engine/tile_grid.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/coordspace.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

struct Algorithm;
struct DatasetHeader;
struct Histogram;
struct Stream;

extern "C" {

struct KSMcanvas;
struct KSMroam_driver;
struct KSMroam_info;
struct KSMrt_rtbin;

// Callback ids (KSMroam_register_callback).
enum {
    ROAMCB_RASTER_START = 0,    // KSMroam_info_cb
    ROAMCB_RASTER_DONE = 1,     // KSMroam_info_cb
    ROAMCB_EXTENTS_CHANGED = 2, // KSMroam_extents_cb: the view's top-left and bottom-right
    ROAMCB_STATE_CHANGED = 3,   // KSMroam_info_cb
    ROAMCB_VECTOR_START = 4,    // KSMroam_info_cb
    ROAMCB_VECTOR_DONE = 5,     // KSMroam_info_cb
    ROAMCB_POST_TO_GUI = 6,     // KSMroam_post_cb
    ROAMCB_ERROR = 7,           // KSMroam_error_cb
    ROAMCB_FIND_WINDOW = 8,     // KSMroam_find_window_cb (result ignored)
    ROAMCB_GEOLINK = 9,         // KSMroam_geolink_cb
    ROAMCB_COUNT = 10
};

typedef void (*KSMroam_callback)(void); // the stored form; cast to the id's own type
typedef void (*KSMroam_info_cb)(KSMroam_info *rinfo);
typedef void (*KSMroam_extents_cb)(KSMroam_info *rinfo, const Dscoord *top_left,
                                   const Dscoord *bottom_right);
typedef void (*KSMroam_post_cb)(void (*function)(void *data), void *data);
// The code, then what the code's message takes: the roam info (codes 7, 8, 15, else null), a
// text (the driver's key for 2, an error text for 7 to 13, else null) and a number (the geolink
// mode for 15, else 0).
typedef void (*KSMroam_error_cb)(int code, KSMroam_info *rinfo, const char *text, long number);
typedef void *(*KSMroam_find_window_cb)(KSMroam_info *rinfo);
typedef void (*KSMroam_geolink_cb)(KSMroam_info *rinfo, int mode);

// Feature ids (KSMroam_enable).
enum {
    ROAM_FEATURE_REALTIME = 0,
    ROAM_FEATURE_HISTOGRAMS = 1,
    ROAM_FEATURE_DLINKS = 2,
    ROAM_FEATURE_DATA_OUTLINE = 5,
    ROAM_FEATURE_IMAGE_OUTLINE = 6,
    ROAM_FEATURE_CONTENT_OUTLINE = 7,
    ROAM_FEATURE_PROGRESSIVE = 8,
    ROAM_FEATURE_RESIZE_KEEPS_EXTENTS = 9,
    ROAM_FEATURE_COUNT = 10
};

// Error codes passed to ROAMCB_ERROR.
enum {
    ROAM_FAIL_LOAD_DRIVER = 1,
    ROAM_FAIL_INIT_DRIVER = 2,
    ROAM_FAIL_INIT_WINDOW = 3,
    ROAM_FAIL_INIT_DEVICE = 4,
    ROAM_FAIL_INIT_COLORMAP = 5,
    ROAM_FAIL_INIT_REALTIME = 6,
    ROAM_FAIL_ALG_OPEN = 7,
    ROAM_FAIL_ALG_READ = 8,
    ROAM_FAIL_HISTOGRAM = 9,
    ROAM_FAIL_GSVEC_RUN = 10,
    ROAM_FAIL_GSVEC_TIMEOUT = 11,
    ROAM_FAIL_GSVEC_WRITE = 12,
    ROAM_FAIL_VECTOR = 13,
    ROAM_FAIL_PSCACHE_DELETE = 14,
    ROAM_FAIL_GEOLINK_MODE = 15
};

enum { ROAM_DRAG_NONE = 0, ROAM_DRAG_ROAM = 1, ROAM_DRAG_SLIDERS = 2, ROAM_DRAG_ZOOM = 3 };

enum {
    ROAM_GEOLINK_NONE = 1,
    ROAM_GEOLINK_WINDOW = 2,
    ROAM_GEOLINK_SCREEN = 3,
    ROAM_GEOLINK_OVERVIEW_ZOOM = 4,
    ROAM_GEOLINK_OVERVIEW_ROAM = 5
};

// Tile states and their bits in the low byte of a tile's flags.
enum {
    ROAM_TILE_EMPTY = 0,
    ROAM_TILE_SPOOLED = 1,
    ROAM_TILE_PROCESSED = 2,
    ROAM_TILE_TRANSFORMED = 3,
    ROAM_TILE_STALE = 4,
    ROAM_TILE_DRAWN = 5
};
enum {
    ROAM_TILE_BIT_EMPTY = 0x01,
    ROAM_TILE_BIT_SPOOLED = 0x04,
    ROAM_TILE_BIT_PROCESSED = 0x10,
    ROAM_TILE_BIT_TRANSFORMED = 0x20,
    ROAM_TILE_BIT_STALE = 0x40,
    ROAM_TILE_BIT_DRAWN = 0x80,
    ROAM_TILE_PROVISIONAL = 0x100 // a provisional image (from the zoom snapshot) is shown
};

// Queue priorities; the visible queue is served first.
enum { ROAM_PRIORITY_FAR = 0, ROAM_PRIORITY_NEAR = 1, ROAM_PRIORITY_VISIBLE = 2 };

enum { ROAM_TILE_SIZE = 64, ROAM_TILE_PIXELS = 64 * 64 };

// The drawn roam offset that makes the next drawing pass treat the view as changed.
enum { ROAM_OFFSET_UNSET = 268435455 };

// --- Palettes of palette devices ---------------------------------------------------------------

struct KSMde_palette_entry {
    uint8_t red, green, blue;
    uint8_t index; // position in the device palette
    uint8_t flags; // 4: no collapse
    int32_t kind;  // 0 empty, 1 read or given, 2 reserved system colour, 3 added by best match
};

struct KSMde_palette {
    int32_t count;
    KSMde_palette_entry *entries; // owned
};

// --- Display devices ---------------------------------------------------------------------------

// What the driver's describe_display fills.
struct KSMroam_device_info {
    KSMde_palette *palette;          // current palette; palette devices (1, 4, 8 bits) only
    KSMde_palette *previous_palette; // kept by the engine, not by the driver
    int32_t screen_width, screen_height;
    double dpi_x, dpi_y;
    int32_t depth; // bits per pixel; 15 for a 5-5-5 high-colour device
};

struct KSMroam_device {
    KSMroam_device *next;
    KSMroam_info *first_window; // the device's windows, newest last
    KSMroam_device_info info;
    // Colour tables, built by KSMrt_setup_dev_info.
    int32_t map_cells;           // 32768 once the inverse map is built
    uint8_t *inverse_map;        // palette index of the 5-bit cell (R5 << 10) | (G5 << 5) | B5
    uint8_t *red, *green, *blue; // components of each palette index
    int32_t table_kind;
    int32_t table_depth;  // the depth the tables were built for
    uint8_t *level_table; // 2048 bytes, addressed from level_table + 1024
    int8_t *clamp_table;  // 2048 bytes, addressed from clamp_table + 1024
    uint8_t ordered_dither[32 * 32 * 32];
    int32_t tables_ready;
};

// The engine-wide record.
struct KSMroam_global_info {
    KSMroam_device *devices;
    uint32_t max_mem;         // tile memory windows may grow to (bytes)
    int32_t min_varea_border; // pixels
    int32_t max_varea_border; // pixels
    ksm_mutex lock;           // guards the device and window lists
    // Feature flags, in the order 0, 4, 1, 2, 3, 5, 7, 6, 8, 9.
    uint8_t features[ROAM_FEATURE_COUNT];
    int32_t dither_type; // 0 none, 1 two-way diffusion, 2 Floyd-Steinberg, 3 ordered 4 x 4
};

// --- Tiles and their images --------------------------------------------------------------------

// One run of a per-surface run list: pixels that carry the values the mask announces.
struct KSMroam_run {
    uint32_t mask;
    uint32_t count;
};

struct KSMroam_surface_pixels {
    KSMroam_run *runs; // ends with {0, 0}; null until made
    uint8_t *values;   // bytes per pixel x 4096
};

// A tile's rendered pixels: 64 x 64 pixels 0xHHRRGGBB (RGB mode) or, in real-time mode, one
// run list and value buffer per surface.
struct KSMroam_input_image {
    KSMroam_surface_pixels *surfaces;
    int32_t surface_count;
    uint32_t *rgb;
};

// A tile in the device's pixel format, with the error buffers of the diffusion dithers.
struct KSMroam_output_image {
    void *down_errors;  // 66 cells of three 32-bit values
    void *right_errors; // 64 cells of three 32-bit values
    void *pixels;       // the tile format's rows
};

struct KSMroam_tile {
    tilenode node;             // the grid's part
    uint32_t drawn_generation; // display generation when last drawn; 0 once EMPTY
    uint32_t queue_id;         // id of the most recent queue entry; 0 when never queued
    uint16_t flags;            // state bit in the low byte, ROAM_TILE_PROVISIONAL
    uint8_t step;              // resolution step: 64, or 1 for a new tile
    KSMroam_input_image *input;
    KSMroam_output_image *output;
};

// A queued copy of a tile's grid part; its five links join the entries of one block.
struct KSMroam_genentry {
    tilenode node;
    uint32_t queue_id;
    uint8_t step;
    KSMroam_input_image *input;
};

struct KSMroam_block {
    KSMroam_genentry *top_left, *top_right, *bottom_left, *bottom_right;
    int32_t priority;
};

struct KSMroam_entry_list {
    KSMroam_genentry **items;
    int32_t count;
};

struct KSMroam_id_list {
    uint32_t *ids;
    int32_t count;
};

// --- The view of one window --------------------------------------------------------------------

struct KSMroam_point {
    int32_t x, y;
};

// Left, top, right, bottom.
struct KSMroam_rect {
    int32_t left, top, right, bottom;
};

// Window-relative zones: left, right, top, bottom.
struct KSMroam_zone {
    int32_t left, right, top, bottom;
};

// The real-time transform bins of a window.
struct KSMrt_rtbins {
    KSMrt_rtbin *bins;
    uint32_t count;
    uint32_t *composite; // 4096 pixels 0x00RRGGBB
    uint32_t *surface;   // 4096 pixels
    float *dither_rows[2];
};

struct KSMroam_history_entry {
    Dscoord top_left, bottom_right;
};

enum { ROAM_ZOOM_HISTORY = 50 };

struct KSMroam_info {
    TileGrid grid; // first: the grid handed to the tile hooks is the roam info
    KSMroam_info *next;
    KSMroam_info *prev;
    KSMroam_device *device;
    KSMcanvas *window;
    KSMrt_rtbins rtbins;
    uint32_t transform_usec;  // average transform time per tile
    uint32_t transform_count; // tiles transformed in the current stretch
    uint8_t redraw_posted;
    uint8_t poll_wanted; // the poll-wanted hook called since the last poll (under the lock)
    int32_t surface_count;
    uint8_t *surface_table; // 25 bytes per surface (real-time mode)
    int32_t drag_kind;
    uint32_t generation; // display generation, from 1
    double grid_scale;
    double zoom_factor; // live zoom factor; 0 counts as 1
    double drawn_scale;
    KSMroam_point zoom_anchor;
    KSMroam_point offset; // window position of grid pixel (0, 0)
    KSMroam_point prev_offset;
    KSMroam_point roam_step;
    KSMroam_point drawn_offset;
    KSMroam_point driver_point;
    KSMroam_point drag_start, drag_offset;
    KSMroam_point screen_pos;
    KSMroam_point origin;
    int32_t width, height;
    KSMroam_rect abs_limits; // grid pixels
    KSMroam_rect image_rect; // grid pixels
    KSMroam_rect drawn_image_rect;
    KSMroam_rect driver_rect;
    KSMroam_rect outlines[3]; // data, image, content
    uint8_t outline_drawn[3]; // data, content, image
    uint32_t outline_generation;
    uint8_t invalidated;
    std::atomic<uint8_t> stop_request;
    uint8_t raster_busy;
    uint8_t view_change_pending;
    std::atomic<uint8_t> no_datasets;        // read by the worker
    std::atomic<uint8_t> processing_stopped; // read by the worker
    uint8_t realtime;
    uint8_t rt_edit, rt_pending;
    uint8_t extents_guard;
    Algorithm *alg;             // the host's
    Algorithm *worker_alg;      // owned deep copy
    DatasetHeader *tile_header; // owned
    void *driver_word;
    int32_t error_code;
    char *error_text; // owned
    uint8_t error_reported;
    Dscoord grid_origin, grid_step;
    int32_t span_width, span_height;
    Dscoord requested_br;
    Dscoord roam_tl, roam_br;
    Dscoord view_tl, view_inner, view_br;
    Dscoord abs_tl, abs_br;
    KSMroam_entry_list queues[3];
    KSMroam_id_list cancelled;
    KSMroam_entry_list finished;
    KSMroam_id_list dropped;
    KSMroam_point cursor;
    // A new window's first visible tile is rendered alone, before the rest of its block (under
    // the window lock).
    uint8_t first_tile_alone;
    ksm_mutex lock;
    ksm_thread thread;
    std::atomic<uint8_t> running;
    void *worker_wake; // owned: wakes the worker from its idle sleep when work is queued
    int32_t margin;
    KSMroam_zone outer, varea;
    KSMroam_driver *driver;
    void *driver_data;
    Dscoord hist_tl, hist_br;
    Histogram *hist_ready;  // list handed from the worker to the poll
    uint32_t hist_deadline; // fast clock; 0 when none
    uint8_t hist_wanted;
    int32_t hist_error_code; // a failure of the histogram pass, reported by the poll
    char *hist_error_text;   // owned
    int32_t geolink;
    KSMroam_history_entry history[ROAM_ZOOM_HISTORY];
    int32_t history_index, history_oldest;
    char *link_alg_file;
    int32_t runner_in, runner_out, runner_err;
    int64_t runner_pid;
    uint8_t runner_started, links_running;
    uint32_t link_generation;
    int32_t input_image_size;
    std::atomic<int32_t> input_image_count; // changed by the worker, summed without the lock
    int32_t output_image_size, output_image_count;
    // Statistics.
    uint64_t pixels_out;
    uint64_t open_usec, read_usec, close_usec;
    uint64_t driver_usec[4]; // scroll, zoom preview, tile ready, draw tile
};

// --- Engine state (roam_info.cpp) --------------------------------------------------------------

KSMroam_info *KSMroam_create_info(KSMcanvas *window, int screen_x, int screen_y, int origin_x,
                                  int origin_y, int width, int height, Algorithm *alg);
bool KSMroam_destroy_info(KSMroam_info *rinfo);
KSMroam_global_info *KSMroam_get_global_info(void);
int KSMroam_lock_global_info(void);
int KSMroam_unlock_global_info(void);
int KSMroam_lock(KSMroam_info *rinfo);
int KSMroam_unlock(KSMroam_info *rinfo);
void *KSMroam_alloc(uint32_t size, int zero_fill);
void KSMroam_expand_list(void **list, int32_t *count, int32_t element_size);
bool KSMroam_rinfo_exists(const KSMroam_info *rinfo);
bool KSMroam_device_exists(const KSMroam_device *device);
uint32_t KSMroam_total_mem_inuse(void);
uint32_t KSMroam_set_max_mem(uint32_t bytes);
int KSMroam_set_min_varea_border(int pixels);
int KSMroam_set_max_varea_border(int pixels);
void KSMroam_register_callback(int id, KSMroam_callback function);
KSMroam_callback KSMroam_get_callback(int id);
// The host's hook for a window whose poll has work to do now, which the host may have it do at
// once rather than at its timer's next tick: called from the worker's thread once it has handed
// back finished tiles (the poll draws them), from the GUI thread once the view has changed (the
// poll asks for its tiles), and from the worker's thread as it ends after a stop (the poll asks
// again for what the stop dropped and starts a worker). Once until that poll, however often
// meanwhile. The window may be gone by the time the hook runs: it does not touch it. Set before
// any window is made; null (the default) for none.
void KSMroam_set_poll_wanted_hook(KSMroam_info_cb hook);
void KSMroam_enable(int feature);
void KSMroam_disable(int feature);
bool KSMroam_is_enabled(int feature);
void KSMroam_set_dither_type(int type);
int KSMroam_get_dither_type(void);
void KSMroam_shutdown(void);
void KSMde_free_palette(KSMde_palette *palette);
// Frees the device's previous palette and moves the current one into its place.
void KSMroam_retire_palette(KSMroam_device *device);

// --- Algorithm set-up and extents (setup.cpp, extents.cpp) -------------------------------------

DatasetHeader *KSMroam_create_dshdr(const Dscoord *top_left, const Dscoord *bottom_right,
                                    const CoordSpace *space, int width, int height);
bool KSMroam_rethink_alg(KSMroam_info *rinfo, int recreate_tiles);
bool KSMroam_rethink_alg_from_extents_update(KSMroam_info *rinfo, int recreate_tiles);
void KSMroam_setup_algorithm(KSMroam_info *rinfo, Algorithm *alg, int width, int height);
void KSMroam_setup_algorithm_from_extents_update(KSMroam_info *rinfo, Algorithm *alg, int width,
                                                 int height);
void KSMroam_calc_alg_ds_abs_extents(KSMroam_info *rinfo, Dscoord *top_left, Dscoord *bottom_right,
                                     int include_links);
void KSMroam_setup_alg_abs_limits(KSMroam_info *rinfo);
void KSMroam_calc_roam_extents(KSMroam_info *rinfo);
void KSMroam_calc_roam_extents_from_extents_update(KSMroam_info *rinfo);
void KSMroam_update_algorithm(KSMroam_info *rinfo, Algorithm *alg);
void KSMroam_update_extents(KSMroam_info *rinfo, const Dscoord *top_left,
                            const Dscoord *bottom_right);
void KSMroam_update_extents_noclear(KSMroam_info *rinfo, const Dscoord *top_left,
                                    const Dscoord *bottom_right);
void KSMroam_update_extents_no_others(KSMroam_info *rinfo, const Dscoord *top_left,
                                      const Dscoord *bottom_right);
void KSMroam_calc_zones(KSMroam_info *rinfo);
void KSMroam_zoomrect_to_absrect(KSMroam_info *rinfo, int x, int y, int width, int height,
                                 int *out_x, int *out_y, int *out_width, int *out_height);
bool KSMroam_calc_clip_extents(KSMroam_info *rinfo, Dscoord *top_left, Dscoord *bottom_right);
// The two numbers that name the view's shared memory bitmap "DIB<window>_<view>", into which
// PostScript drawn for the window is composited.
void KSMroam_shared_bitmap_ids(const KSMroam_info *rinfo, long *window, long *view);
bool KSMroam_calc_unadjusted_extents(KSMroam_info *rinfo, Dscoord *top_left, Dscoord *bottom_right);
void KSMroam_recalc_sliders(KSMroam_info *rinfo, int *h_min, int *h_max, int *h_pos, int *h_size,
                            int *v_min, int *v_max, int *v_pos, int *v_size);

// --- Tiles and their scheduling (tiles.cpp, blocks.cpp) ----------------------------------------

int KSMroam_get_tile_state(const KSMroam_tile *tile);
void KSMroam_set_tile_state(KSMroam_tile *tile, int state);
void KSMroam_add_tile_to_genlist(KSMroam_info *rinfo, KSMroam_tile *tile, int priority);
void KSMroam_reset_tile_priority(KSMroam_info *rinfo, KSMroam_tile *tile, int priority);
bool KSMroam_check_next_block(KSMroam_info *rinfo, int priority);
KSMroam_block *KSMroam_get_next_block(KSMroam_info *rinfo, int priority);
void KSMroam_unspool_outside(KSMroam_info *rinfo, int priority, int x0, int x1, int y0, int y1);
void KSMroam_unspool_tile_strip(KSMroam_info *rinfo, KSMroam_tile *first, KSMroam_tile *last,
                                int horizontal);
void KSMroam_unspool_tiles(KSMroam_info *rinfo);
void KSMroam_create_tile_func(TileGrid *grid, tilenode *tile);
void KSMroam_destroy_tile_func(TileGrid *grid, tilenode *tile);
void KSMroam_destroy_tiles(KSMroam_info *rinfo);
void KSMroam_fit_tiles(KSMroam_info *rinfo, const KSMroam_zone *varea, const KSMroam_rect *limits,
                       int flag);
void KSMroam_debug_tile(void);

// --- The worker (worker.cpp) -------------------------------------------------------------------

void KSMroam_setup_threads(KSMroam_info *rinfo);
void KSMroam_process_tiles(KSMroam_info *rinfo, Algorithm *alg, KSMroam_genentry *top_left,
                           KSMroam_genentry *top_right, KSMroam_genentry *bottom_left,
                           KSMroam_genentry *bottom_right, int priority);
void KSMroam_shutdown_threads(void);
KSMroam_input_image *KSMroam_alloc_input_image(KSMroam_info *rinfo);
void KSMroam_free_input_image(KSMroam_info *rinfo, KSMroam_input_image *image);
void KSMroam_setup_tile_input_image(KSMroam_info *rinfo, KSMroam_tile *tile);
void KSMroam_release_tile_input_image(KSMroam_info *rinfo, KSMroam_tile *tile);
bool KSMroam_entry_cancelled(KSMroam_info *rinfo, const KSMroam_genentry *entry);
void KSMroam_drop_entry(KSMroam_info *rinfo, KSMroam_genentry *entry);
void KSMroam_finish_entry(KSMroam_info *rinfo, KSMroam_genentry *entry);
void KSMroam_finish_empty_entry(KSMroam_info *rinfo, KSMroam_genentry *entry);

// --- Polling and exposure (poll.cpp) -----------------------------------------------------------

bool KSMroam_poll(KSMroam_info *rinfo);
bool KSMroam_spool_visible_tiles(KSMroam_info *rinfo, int priority, int x0, int x1, int y0, int y1,
                                 int restale);
void KSMroam_expose(KSMroam_info *rinfo, int x, int y, int width, int height);
void KSMroam_invalidate_window(KSMroam_info *rinfo);
void KSMroam_stop_processing(KSMroam_info *rinfo);
void KSMroam_refresh_image(KSMroam_info *rinfo);
void KSMroam_check_palette_change(void);
void KSMroam_realize_palette(void);
void KSMroam_focus_change(void);
void KSMroam_display_settings_change(void);

// --- Drawing (draw.cpp, driver_registry.cpp) ---------------------------------------------------

int KSMroam_draw_tiles(KSMroam_info *rinfo, int x, int y, int width, int height, int full);
void KSMroam_draw_rects(KSMroam_info *rinfo);
void KSMroam_erase_rects(KSMroam_info *rinfo);
void KSMroam_transform_tile(KSMroam_info *rinfo, KSMroam_tile *tile);
void KSMroam_redraw_posted(void *rinfo);
KSMroam_output_image *KSMroam_alloc_output_image(KSMroam_info *rinfo);
void KSMroam_free_output_image(KSMroam_info *rinfo, KSMroam_output_image *image);
void KSMroam_setup_tile_output_image(KSMroam_info *rinfo, KSMroam_tile *tile);
void KSMroam_release_tile_output_image(KSMroam_info *rinfo, KSMroam_tile *tile);
void KSMroam_release_tile_image(KSMroam_info *rinfo, KSMroam_tile *tile);
bool KSMroam_load_driver(KSMroam_info *rinfo, const char *name);
bool KSMroam_unload_driver(KSMroam_info *rinfo);

// --- Dynamic links (dlinks_layers.cpp, dlinks_runner.cpp, dlinks_spool.cpp) -------------------

bool KSMroam_have_dlinks(KSMroam_info *rinfo);
bool KSMroam_editing_dlinks(KSMroam_info *rinfo);
// Sends every drawable dynamic-link layer and the go command to the window's link runner.
bool KSMroam_spool_dlinks(KSMroam_info *rinfo);
// Polled: ends the run when the runner answers "LINK_END" or has failed; never blocks.
void KSMroam_check_links(KSMroam_info *rinfo);
bool KSMroam_kill_links(KSMroam_info *rinfo);
void KSMroam_kill_dlinks(KSMroam_info *rinfo);
void KSMroam_cleanup_gsvec(KSMroam_info *rinfo);
void KSMroam_clean_ps_cache(KSMroam_info *rinfo);
void KSMroam_rm_pscache_file(Stream *layer);
bool KSMroam_start_link_runner(KSMroam_info *rinfo);
// The byte count written, or -1.
long KSMroam_write_link_runner(KSMroam_info *rinfo, const char *bytes, size_t length, int retry);
bool KSMroam_check_link_runner(KSMroam_info *rinfo, int seconds, const char *label);
// A new string, or null (no text, the algorithm file could not be written, too long).
char *KSMroam_link_file_arg(Algorithm *alg, char **alg_file, const char *text, int needs_alg);
void KSMroam_remove_alg_tempfile(KSMroam_info *rinfo);
// The reporting function of report_child_error2 for the runner: passes on only its text.
int KSMroam_link_runner_error(const char *format, ...);

// --- Roaming, zooming and sliders (roam.cpp) ---------------------------------------------------

void KSMroam_start_roam(KSMroam_info *rinfo, int x, int y);
void KSMroam_do_roam(KSMroam_info *rinfo, int x, int y);
void KSMroam_end_roam(KSMroam_info *rinfo, int x, int y);
void KSMroam_start_zoom(KSMroam_info *rinfo, int x, int y);
void KSMroam_do_zoom(KSMroam_info *rinfo, int x, int y);
void KSMroam_end_zoom(KSMroam_info *rinfo, int x, int y);
void KSMroam_start_sliders(KSMroam_info *rinfo);
void KSMroam_do_sliders(KSMroam_info *rinfo, int horizontal, int vertical);
void KSMroam_end_sliders(KSMroam_info *rinfo, int horizontal, int vertical);
// kind: 0 overview, 1 roam, 2 slider step, 3 zoom.
void KSMroam_do_roam_internal(KSMroam_info *rinfo, int x, int y, int kind);
void KSMroam_put_zoom_history(KSMroam_info *rinfo);
// -1 when the history is empty (nothing applied), else 0.
int KSMroam_get_zoom_history(KSMroam_info *rinfo);
void KSMroam_setrect(KSMroam_info *rinfo, int x, int y, int origin_x, int origin_y, int width,
                     int height);
void KSMroam_setrect_auto(KSMroam_info *rinfo, int x, int y, int origin_x, int origin_y, int width,
                          int height);
void KSMroam_zoom_rinfo(KSMroam_info *rinfo);
void KSMroam_calc_zoom_extents(KSMroam_info *rinfo);
void KSMroam_calc_zoom_extents_from_extents_update(KSMroam_info *rinfo);
void KSMroam_update_varea(KSMroam_info *rinfo, int grow);
void KSMroam_calc_minmax(KSMroam_info *rinfo);
void KSMroam_clear(KSMroam_info *rinfo);
bool KSMroam_copy_to_clipboard(KSMroam_info *rinfo);

// --- Geolinks and coordinate conversion (geolink.cpp) -----------------------------------------

int KSMroam_get_geopos_mode(KSMroam_info *rinfo);
void KSMroam_set_geopos_mode(KSMroam_info *rinfo, int mode);
// 1 when the window took new extents from a linked window, else 0.
int KSMroam_rethink_extents_this(KSMroam_info *rinfo);
int KSMroam_rethink_extents_others(KSMroam_info *rinfo);
// 0, or -1 when the window has no view to convert through (no algorithm, no active layer with a
// dataset, or a view whose corners share a cell column or row).
int KSMroam_screen_to_coord(KSMroam_info *rinfo, int x, int y, Dscoord *out);
int KSMroam_coord_to_screen(KSMroam_info *rinfo, const Dscoord *coord, int *x, int *y);
int KSMroam_coord_to_pixel(KSMroam_info *rinfo, const Dscoord *coord, int *x, int *y);
int KSMroam_end_roam_geopos_windows(KSMroam_info *rinfo);
void KSMroam_do_roam_internal_geopos_others(KSMroam_info *rinfo, long, long, long);
void KSMroam_do_roam_internal_geopos_overview_roam(KSMroam_info *rinfo, int x, int y);
void KSMroam_end_roam_geopos_overview_roam(KSMroam_info *rinfo, int x, int y);
void KSMroam_start_roam_geopos_overview_zoom(KSMroam_info *rinfo, int x, int y);
void KSMroam_do_roam_internal_geopos_overview_zoom(KSMroam_info *rinfo, int x, int y);
void KSMroam_end_roam_geopos_overview_zoom(KSMroam_info *rinfo, int x, int y);
void KSMroam_update_extents_overview_zoom(KSMroam_info *rinfo, int x0, int y0, int x1, int y1);

} // extern "C"
