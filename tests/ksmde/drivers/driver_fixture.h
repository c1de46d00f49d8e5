#pragma once
// A window of the display engine made by hand around a drawing driver: a canvas image, a roam
// info and its device (zero-filled as the engine makes them), the driver's table, an algorithm
// with a background colour and a grid of tiles whose output images the driver converts.

#include "device_tables.h"
#include "drivers/paint_state.h"
#include "ksmde/canvas.h"
#include "ksmde/palette.h"
#include "ksmde/roam.h"

#include "kestrum/engine/tile_grid.h"
#include "kestrum/records/algorithm.h"

#include <QImage>

#include "kestrum/platform/memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace ksmde_test {

// Sentinel colour of canvas pixels outside the drawing area.
inline constexpr QRgb kOutside = 0xFF123456;

struct Window {
    QImage image;
    KSMcanvas canvas{};
    KSMroam_info *rinfo;
    KSMroam_device *device;
    KSMroam_driver table{};
    Algorithm *alg;
    std::vector<uint32_t *> inputs;
    std::vector<QRect> shown; // rectangles the show hook reported

    // A canvas image larger than the drawing area by the origin on each side.
    Window(const char *driver, int depth, int width, int height, int origin_x = 0,
           int origin_y = 0);
    ~Window();
    bool open();
    // A grid of columns x rows tiles from column 0, row 0.
    void make_grid(int columns, int rows);
    KSMroam_tile *tile(int column, int row);
    // Gives the tile an output image converted from pixels (x, y) -> 0x00RRGGBB of the tile.
    void convert(KSMroam_tile *tile, const std::function<uint32_t(int, int)> &pixel);
    KSMroam_win32_state *state() { return ksmde_state(rinfo); }
    // The canvas pixel at a window-relative position.
    QRgb at(int x, int y) const { return image.pixel(x + canvas.origin_x, y + canvas.origin_y); }
};

inline void record_show(KSMcanvas *canvas, int x, int y, int width, int height) {
    static_cast<Window *>(canvas->host_data)->shown.emplace_back(x, y, width, height);
}

inline Window::Window(const char *driver, int depth, int width, int height, int origin_x,
                      int origin_y)
    : image(width + 2 * origin_x, height + 2 * origin_y, QImage::Format_RGB32) {
    image.fill(kOutside);
    canvas = KSMcanvas{driver, depth, 7, &image, origin_x, origin_y, 0, 0, record_show, this};
    rinfo = static_cast<KSMroam_info *>(calloc(1, sizeof(KSMroam_info)));
    device = static_cast<KSMroam_device *>(calloc(1, sizeof(KSMroam_device)));
    alg = static_cast<Algorithm *>(calloc(1, sizeof(Algorithm)));
    alg->BackGroundColour[0] = 10;
    alg->BackGroundColour[1] = 20;
    alg->BackGroundColour[2] = 30;
    rinfo->window = &canvas;
    rinfo->device = device;
    rinfo->alg = alg;
    rinfo->generation = 1;
    rinfo->width = width;
    rinfo->height = height;
    rinfo->origin = {origin_x, origin_y};
    rinfo->grid_scale = 1.0;
    rinfo->zoom_factor = 1.0;
    // The data and image rectangles cover the drawing area unless a test says otherwise.
    rinfo->abs_limits = {0, 0, width, height};
    rinfo->image_rect = {0, 0, width, height};
    rinfo->drawn_image_rect = {0, 0, width, height};
    if (std::strcmp(driver, "roam_qt") == 0)
        KSMroam_qt_drv_init(&table);
    else
        KSMroam_memory_drv_init(&table);
}

inline bool Window::open() {
    if (!table.open_device(rinfo))
        return false;
    table.describe_display(rinfo, &device->info);
    return !KSMrt_setup_dev_info(rinfo);
}

inline Window::~Window() {
    for (tilenode *n = rinfo->grid.first; n != nullptr; n = n->next) {
        auto *t = reinterpret_cast<KSMroam_tile *>(n);
        if (t->output != nullptr) {
            table.free_output_bits(rinfo, t->output);
            free(t->output->down_errors);
            free(t->output->right_errors);
            free(t->output);
        }
    }
    KSM_destroy_tiles(&rinfo->grid);
    if (table.close_device != nullptr)
        table.close_device(rinfo);
    for (uint32_t *p : inputs)
        free(p);
    free_device(device);
    free(alg);
    free(rinfo);
}

inline void Window::make_grid(int columns, int rows) {
    KSM_create_tiles(&rinfo->grid, sizeof(KSMroam_tile), 64, 64, columns, rows, 64.0 * columns,
                     64.0 * rows, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
}

inline KSMroam_tile *Window::tile(int column, int row) {
    tilenode *start = rinfo->grid.first;
    return reinterpret_cast<KSMroam_tile *>(KSMTileFromXYIndex(&start, column, row));
}

inline void Window::convert(KSMroam_tile *tile, const std::function<uint32_t(int, int)> &pixel) {
    auto *in = static_cast<uint32_t *>(malloc(4 * 4096));
    inputs.push_back(in);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            in[y * 64 + x] = pixel(x, y);
    if (tile->output == nullptr) {
        tile->output = static_cast<KSMroam_output_image *>(calloc(1, sizeof(KSMroam_output_image)));
        table.alloc_output_bits(rinfo, tile->output);
    }
    KSMroam_input_image input{nullptr, 0, in};
    table.convert_tile(rinfo, tile, &input, tile->output);
    KSMroam_set_tile_state(tile, ROAM_TILE_TRANSFORMED);
}

} // namespace ksmde_test
