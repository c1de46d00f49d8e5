#pragma once
// The state a drawing driver keeps per window, and the operations the two drivers share. Both
// paint the canvas's backing image with QPainter, tiles drawn nearest-neighbour from output
// images already in the device's format: roam_qt describes the display from the screen, while
// roam_memory needs no application and draws at a depth the canvas forces.

#include "ksmde/driver.h"
#include "ksmde/roam.h"

#include <QColor>
#include <QImage>
#include <QRegion>
#include <QVector>

#include <cstdint>

struct KsmSharedObject;

enum { KSMROAM_CLIP_NONE = 0, KSMROAM_CLIP_RECTANGLES = 1, KSMROAM_CLIP_REGIONS = 2 };

struct KSMroam_win32_state {
    int32_t clip_caps;      // 2: any region clips
    QRegion *scroll_region; // left without valid pixels by the last scroll; null when none
    uint8_t has_palette;    // a palette device with a palette read
    uint8_t palette_flag;   // never set
    uint8_t realizing;
    uint8_t *tile_header;   // the tile format: 40-byte header, then masks or colour table
    int32_t colour_usage;   // 1 on palette devices (palette indices), else 0
    int32_t bits_per_pixel; // 8, 16, 24 or 32
    uint8_t tile_bitmap;    // tiles are drawn only while it is set
    uint8_t bottom_up;      // source rows counted from the bottom: never here
    uint8_t mmx;            // the vector conversion routines may run
    int32_t tile_row_bytes; // 8 x bits per pixel
    uint32_t scroll_generation;
    int32_t tile_header_size; // 40 + 4 x dib_num_colors(bits per pixel)
    uint32_t preview_generation;
    QImage *memory;         // the memory bitmap; null when none
    uint8_t *memory_header; // its header: private, or the start of the shared object
    KsmSharedObject *shared;
    void *shared_view;
    uint8_t *memory_bits; // its first pixel row
    double preview_factor;
    // What Qt needs beyond the header: the tile and bitmap format, and the palette's colours.
    QImage::Format format;
    QVector<QRgb> colours;
};

// The roam info's driver state, or null.
inline KSMroam_win32_state *ksmde_state(KSMroam_info *rinfo) {
    return static_cast<KSMroam_win32_state *>(rinfo->driver_data);
}

// Fills the slots the two drivers share (all but describe_display, open_device and
// copy_to_clipboard).
void ksmde_fill_shared_slots(KSMroam_driver *table);

// The pixel format of a device depth (bits per pixel, and 15 for 5-5-5 words).
QImage::Format ksmde_device_format(int bits_per_pixel, int colour_depth);
// Makes the device state for a device of the depth (8, 15, 16, 24 or 32) with the palette (palette
// devices; may be null); always true.
bool ksmde_open_state(KSMroam_info *rinfo, int colour_depth, const KSMde_palette *palette);
// A tile's output pixels as an image (no copy).
QImage ksmde_tile_image(const KSMroam_win32_state *state, const KSMroam_output_image *output);
// The canvas's image and its drawing origin; null image when the canvas has none.
QImage *ksmde_canvas_image(KSMroam_info *rinfo);
// Tells the host that the window-relative rectangle of the canvas changed.
void ksmde_canvas_show(KSMroam_info *rinfo, int x, int y, int width, int height);
// The algorithm's background colour.
QColor ksmde_background(KSMroam_info *rinfo);

// Pixels between images of the device's format (a palette image cannot be painted): a copy of
// the source rectangle to a point, a nearest-neighbour stretch, a fill and the hatch (grey 128
// diagonal cross on black, pattern from the brush origin). All clip to the destination.
void ksmde_copy_rect(QImage &dst, QPoint at, const QImage &src, QRect from);
void ksmde_stretch_rect(QImage &dst, QRect to, const QImage &src, QRect from);
void ksmde_fill_rect(QImage &dst, QRect r, QColor c);
void ksmde_hatch_rect(QImage &dst, QRect r, QPoint brush_origin);

extern "C" {

bool KSMroam_qt_describe_display(KSMroam_info *rinfo, KSMroam_device_info *info);
bool KSMroam_memory_describe_display(KSMroam_info *rinfo, KSMroam_device_info *info);
bool KSMroam_qt_open_device(KSMroam_info *rinfo);
bool KSMroam_memory_open_device(KSMroam_info *rinfo);
bool KSMroam_qt_copy_to_clipboard(KSMroam_info *rinfo);
bool KSMroam_memory_copy_to_clipboard(KSMroam_info *rinfo);

void KSMroam_win32_close_device(KSMroam_info *rinfo);
void KSMroam_win32_clear_window(KSMroam_info *rinfo);
void KSMroam_win32_geometry_changed(KSMroam_info *rinfo);
void KSMroam_win32_alloc_output_bits(KSMroam_info *rinfo, KSMroam_output_image *image);
void KSMroam_win32_free_output_bits(KSMroam_info *rinfo, KSMroam_output_image *image);
void KSMroam_win32_begin_zoom(KSMroam_info *rinfo);
void KSMroam_win32_zoom_preview(KSMroam_info *rinfo);
void KSMroam_win32_end_zoom(KSMroam_info *rinfo);
void KSMroam_win32_repaint_area(KSMroam_info *rinfo, int x, int y, int width, int height);
void KSMroam_win32_outline_rect(KSMroam_info *rinfo, int x0, int x1, int y0, int y1, int *left,
                                int *right, int *top, int *bottom, int red, int green, int blue);
void KSMroam_win32_convert_tile(KSMroam_info *rinfo, KSMroam_tile *tile, KSMroam_input_image *input,
                                KSMroam_output_image *output);
void KSMroam_win32_scroll_window(KSMroam_info *rinfo, double zoom);
void KSMroam_win32_tile_ready(KSMroam_info *rinfo, KSMroam_tile *tile, double zoom, int x, int y,
                              int width, int height, int tile_size, KSMroam_output_image *output);
void KSMroam_win32_draw_tile(KSMroam_info *rinfo, KSMroam_tile *tile, double zoom, int x, int y,
                             int width, int height, int tile_size, int clip_x, int clip_y,
                             int clip_width, int clip_height, KSMroam_output_image *output);
KSMde_palette *KSMroam_win32_read_palette(KSMroam_info *rinfo);
uint8_t KSMroam_win32_palette_flag(KSMroam_info *rinfo);
void KSMroam_win32_realize_palette(KSMroam_info *rinfo);
void KSMroam_win32_make_memory_bitmap(KSMroam_info *rinfo);
void KSMroam_win32_fill_memory_bitmap(KSMroam_info *rinfo);
void KSMroam_win32_free_memory_bitmap(KSMroam_info *rinfo);
void KSMroam_win32_mark_reconvert(void *rinfo, tilenode *tile);

// Paints a window-relative rectangle that holds no tile: from the memory bitmap, the background
// colour or the hatch. into_memory: the target is the memory bitmap (whole area).
void KSMroam_win32_paint_area(KSMroam_info *rinfo, QImage *target, int x, int y, int width,
                              int height, int into_memory);
// Draws a tile into the target (the canvas, or the memory bitmap with factor 1.0 and the clip
// rectangle 0, 0, W, H).
void KSMroam_win32_blit_tile(KSMroam_info *rinfo, QImage *target, KSMroam_tile *tile, double zoom,
                             int x, int y, int width, int height, int tile_size, int clip_x,
                             int clip_y, int clip_width, int clip_height,
                             KSMroam_output_image *output);

bool KSMroam_qt_drv_init(KSMroam_driver *table);
bool KSMroam_memory_drv_init(KSMroam_driver *table);
bool KSMroam_drv_fini(void);

} // extern "C"
