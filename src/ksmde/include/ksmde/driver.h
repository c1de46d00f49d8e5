#pragma once
// Display drivers: the table of 26 operations through which the engine puts everything on the
// screen, and the list of drivers a canvas may name. Every operation takes the roam info first
// and runs on the GUI thread. begin_draw, end_draw, begin_zoom, end_zoom, scroll_window,
// realize_palette, make_memory_bitmap, free_memory_bitmap and blend may be left empty; callers
// test them before each call.

#include "ksmde/roam.h"

#include <cstdint>

extern "C" {

struct KSMroam_driver {
    char *name;     // the driver's key
    uint8_t loaded; // 1 once the table is filled

    // 1. Makes the window's device state and tile format; sets the output image size.
    bool (*open_device)(KSMroam_info *rinfo);
    // 2. Fills the device information.
    bool (*describe_display)(KSMroam_info *rinfo, KSMroam_device_info *info);
    // 3. Frees the device state and clears the roam info's driver data.
    void (*close_device)(KSMroam_info *rinfo);
    // 4. Fills the drawing area with the algorithm's background colour.
    void (*clear_window)(KSMroam_info *rinfo);
    // 5. The drawing area moved or changed size.
    void (*geometry_changed)(KSMroam_info *rinfo);
    // 6, 7. The pixel buffer of an output image.
    void (*alloc_output_bits)(KSMroam_info *rinfo, KSMroam_output_image *image);
    void (*free_output_bits)(KSMroam_info *rinfo, KSMroam_output_image *image);
    // 8, 9. Around a drawing pass.
    void (*begin_draw)(KSMroam_info *rinfo);
    void (*end_draw)(KSMroam_info *rinfo);
    // 10 to 12. Zoom drag: snapshot, preview at the live zoom factor, provisional tiles.
    void (*begin_zoom)(KSMroam_info *rinfo);
    void (*zoom_preview)(KSMroam_info *rinfo);
    void (*end_zoom)(KSMroam_info *rinfo);
    // 13. Repaints a window-relative rectangle that holds no drawn tile.
    void (*repaint_area)(KSMroam_info *rinfo, int x, int y, int width, int height);
    // 14. Outlines a rectangle given in grid pixels; returns its window-relative edges.
    void (*outline_rect)(KSMroam_info *rinfo, int x0, int x1, int y0, int y1, int *left, int *right,
                         int *top, int *bottom, int red, int green, int blue);
    // 15. Converts the tile's 32-bit pixels into the output image's device format.
    void (*convert_tile)(KSMroam_info *rinfo, KSMroam_tile *tile, KSMroam_input_image *input,
                         KSMroam_output_image *output);
    // 16. Moves the window's pixels by the roam made since the last drawing pass.
    void (*scroll_window)(KSMroam_info *rinfo, double zoom);
    // 17. TRANSFORMED with an output image: STALE, drawn stamp cleared.
    void (*tile_ready)(KSMroam_info *rinfo, KSMroam_tile *tile, double zoom, int x, int y,
                       int width, int height, int tile_size, KSMroam_output_image *output);
    // 18. Draws the tile at window-relative (x, y), clipped; STALE becomes DRAWN.
    void (*draw_tile)(KSMroam_info *rinfo, KSMroam_tile *tile, double zoom, int x, int y, int width,
                      int height, int tile_size, int clip_x, int clip_y, int clip_width,
                      int clip_height, KSMroam_output_image *output);
    // 19. The palette now realised; palette devices only (caller frees it).
    KSMde_palette *(*read_palette)(KSMroam_info *rinfo);
    // 20. The device state's palette flag.
    uint8_t (*palette_flag)(KSMroam_info *rinfo);
    // 21. Realises the device palette.
    void (*realize_palette)(KSMroam_info *rinfo);
    // 22 to 24. The window's memory bitmap.
    void (*make_memory_bitmap)(KSMroam_info *rinfo);
    void (*fill_memory_bitmap)(KSMroam_info *rinfo);
    void (*free_memory_bitmap)(KSMroam_info *rinfo);
    // 25. Puts the window's picture on the clipboard.
    bool (*copy_to_clipboard)(KSMroam_info *rinfo);
    // 26. Mixes pixels of a surface buffer into the composite buffer of the real-time kernel.
    void (*blend)(KSMroam_info *rinfo, int surface_position, int composite_position,
                  double transparency, int count);
};

// A driver a canvas may name: its initialisation fills a cleared table (false: it cannot be
// initialised); its finish runs when the last window using it goes.
struct KSMroam_driver_kind {
    const char *name;
    bool (*init)(KSMroam_driver *table);
    bool (*fini)(void);
};

// Adds a driver kind under its name (a later definition of the same name replaces it).
void KSMroam_define_driver(const char *name, bool (*init)(KSMroam_driver *table),
                           bool (*fini)(void));
// The kind defined under the name; null when there is none.
const KSMroam_driver_kind *KSMroam_find_driver_kind(const char *name);
// Defines the drivers built into the library (called once before the first look-up).
void KSMroam_define_builtin_drivers(void);
// The number of windows bound to the driver record of the key; 0 when there is none.
int KSMroam_driver_refcount(const char *key);

} // extern "C"
