// Whole windows drawn by roam_memory, the fixture's picture judged by GDAL's reading of its ENVI
// twin. At 32 and 24 bits every tile holds the reference's blue, green, red bytes and the canvas
// equals the reference; at 16 and 15 bits the canvas shows the reference's five-bit components
// (green's lowest of six bits 0); at 8 bits each pixel shows the palette colour the inverse map
// gives its five-bit cell; the same after the display's depth or palette changes under an open
// window. Outlines and the zoom preview on a drawn window.

#include "drivers/paint_state.h"
#include "ksmde/canvas.h"
#include "ksmde/roam.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/records/algorithm.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using kestrum_test::data_path;

// GDAL's reading of the ENVI twin as an image.
const QImage &reference() {
    static QImage image = [] {
        kestrum_test::TempDir dir;
        const std::string ppm = dir.file("ref.ppm");
        int status = -1;
        kestrum_test::command_output(
            "gdal_translate -q -of PNM '" + data_path("ksmde/rgb") + "' '" + ppm + "'", status);
        QImage out;
        if (status == 0)
            out.load(QString::fromStdString(ppm), "PPM");
        return out.convertToFormat(QImage::Format_RGB32);
    }();
    return image;
}

bool poll_to_idle(KSMroam_info *r) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool seen_busy = r->raster_busy;
    while (std::chrono::steady_clock::now() < end) {
        KSMroam_poll(r);
        seen_busy = seen_busy || r->raster_busy;
        if (seen_busy && !r->raster_busy)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

int expand5(int v) {
    return (v << 3) | (v >> 2);
}

// What a reference colour looks like after the device's conversion.
QRgb shown(QRgb ref, int depth, const KSMroam_device *device) {
    const int r = qRed(ref), g = qGreen(ref), b = qBlue(ref);
    switch (depth) {
    case 16: {
        const int g6 = (g >> 3) << 1; // green's lowest bit stays 0
        return qRgb(expand5(r >> 3), (g6 << 2) | (g6 >> 4), expand5(b >> 3));
    }
    case 15:
        return qRgb(expand5(r >> 3), expand5(g >> 3), expand5(b >> 3));
    case 8: {
        const int i = device->inverse_map[((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)];
        return qRgb(device->red[i], device->green[i], device->blue[i]);
    }
    default:
        return qRgb(r, g, b);
    }
}

TEST(WindowDepths, ForcedDepthsShowTheReference) {
    const QImage &ref = reference();
    ASSERT_FALSE(ref.isNull());
    ASSERT_EQ(ref.size(), QSize(320, 256));
    const int saved = KSMroam_get_dither_type();
    KSMroam_set_dither_type(0);
    for (int depth : {32, 24, 16, 15, 8}) {
        SCOPED_TRACE(depth);
        Algorithm *alg = nullptr;
        ASSERT_EQ(eg_algorithm(&alg, data_path("ksmde/rgb.alg").c_str()), 0);
        QImage image(320, 256, QImage::Format_RGB32);
        image.fill(0xFF123456);
        KSMcanvas canvas{"roam_memory", depth, 3, &image, 0, 0, 0, 0, nullptr, nullptr};
        KSMroam_info *r = KSMroam_create_info(&canvas, 0, 0, 0, 0, 320, 256, alg);
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(poll_to_idle(r));
        int wrong = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 320; ++x)
                if (image.pixel(x, y) != shown(ref.pixel(x, y), depth, r->device) && ++wrong < 4)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex
                                  << image.pixel(x, y) << " for " << ref.pixel(x, y);
        EXPECT_EQ(wrong, 0);
        // At 32 and 24 bits each tile's output holds the reference's blue, green, red bytes.
        if (depth == 32 || depth == 24) {
            const int n = depth / 8;
            int tiles = 0;
            for (tilenode *t = r->grid.first; t != nullptr; t = t->next) {
                auto *tile = reinterpret_cast<KSMroam_tile *>(t);
                if (tile->output == nullptr || tile->output->pixels == nullptr)
                    continue;
                const int x0 = 64 * t->column + r->offset.x, y0 = 64 * t->row + r->offset.y;
                if (x0 < 0 || y0 < 0 || x0 + 64 > 320 || y0 + 64 > 256)
                    continue;
                const auto *px = static_cast<const uint8_t *>(tile->output->pixels);
                for (int y = 0; y < 64; ++y)
                    for (int x = 0; x < 64; ++x) {
                        const QRgb want = ref.pixel(x0 + x, y0 + y);
                        const uint8_t *p = px + (y * 64 + x) * n;
                        ASSERT_EQ(p[0], qBlue(want));
                        ASSERT_EQ(p[1], qGreen(want));
                        ASSERT_EQ(p[2], qRed(want));
                    }
                ++tiles;
            }
            EXPECT_EQ(tiles, 20);
        }
        EXPECT_TRUE(KSMroam_destroy_info(r));
        ef_algorithm(alg);
    }
    KSMroam_set_dither_type(saved);
}

// Polls until every tile of the window is drawn and nothing is queued.
bool poll_until_drawn(KSMroam_info *r) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        KSMroam_poll(r);
        KSMroam_lock(r);
        bool done = r->queues[0].count == 0 && r->queues[1].count == 0 && r->queues[2].count == 0 &&
                    r->finished.count == 0 && !r->raster_busy;
        for (tilenode *t = r->grid.first; t != nullptr && done; t = t->next) {
            const int x0 = 64 * t->column + r->offset.x, y0 = 64 * t->row + r->offset.y;
            if (x0 + 64 > 0 && y0 + 64 > 0 && x0 < r->width && y0 < r->height)
                done =
                    KSMroam_get_tile_state(reinterpret_cast<KSMroam_tile *>(t)) == ROAM_TILE_DRAWN;
        }
        KSMroam_unlock(r);
        if (done)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// A new depth of the display remakes every tile: an RGB window no longer holds the data of its
// drawn tiles, so they are rendered again and show the reference at the new depth.
TEST(WindowDepths, DisplayModeChangeShowsTheReferenceAtTheNewDepth) {
    const QImage &ref = reference();
    ASSERT_FALSE(ref.isNull());
    const int saved = KSMroam_get_dither_type();
    KSMroam_set_dither_type(0);
    for (bool realtime : {false, true}) { // a real-time window keeps its tiles' values
        SCOPED_TRACE(realtime ? "real-time window" : "RGB window");
        if (realtime)
            KSMroam_enable(ROAM_FEATURE_REALTIME);
        Algorithm *alg = nullptr;
        ASSERT_EQ(eg_algorithm(&alg, data_path("ksmde/rgb.alg").c_str()), 0);
        QImage image(320, 256, QImage::Format_RGB32);
        image.fill(0xFF123456);
        KSMcanvas canvas{"roam_memory", 32, 3, &image, 0, 0, 0, 0, nullptr, nullptr};
        KSMroam_info *r = KSMroam_create_info(&canvas, 0, 0, 0, 0, 320, 256, alg);
        KSMroam_disable(ROAM_FEATURE_REALTIME);
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(poll_to_idle(r));
        for (int depth : {16, 8, 32}) {
            SCOPED_TRACE(depth);
            canvas.depth = depth;
            KSMroam_display_settings_change();
            EXPECT_EQ(r->device->info.depth, depth);
            ASSERT_TRUE(poll_until_drawn(r));
            int wrong = 0;
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 320; ++x)
                    if (image.pixel(x, y) != shown(ref.pixel(x, y), depth, r->device) &&
                        ++wrong < 4)
                        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex
                                      << image.pixel(x, y) << " for " << ref.pixel(x, y);
            EXPECT_EQ(wrong, 0);
            if (depth != 8)
                continue;
            // The palette realised on the device is no longer the one the engine holds: the
            // tiles are made again with the colour tables of the palette read.
            r->device->info.palette->entries[5].green ^= 0x40;
            const uint32_t generation = r->generation;
            KSMroam_check_palette_change();
            EXPECT_EQ(r->generation, generation + 1);
            ASSERT_TRUE(poll_until_drawn(r));
            wrong = 0;
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 320; ++x)
                    wrong += image.pixel(x, y) != shown(ref.pixel(x, y), depth, r->device);
            EXPECT_EQ(wrong, 0) << "after the palette change";
        }
        EXPECT_TRUE(KSMroam_destroy_info(r));
        ef_algorithm(alg);
    }
    KSMroam_set_dither_type(saved);
}

// The fixture's window drawn whole at 32 bits.
struct Drawn {
    Algorithm *alg = nullptr;
    QImage image{320, 256, QImage::Format_RGB32};
    KSMcanvas canvas{"roam_memory", 32, 3, &image, 0, 0, 0, 0, nullptr, nullptr};
    KSMroam_info *r = nullptr;
    Drawn() {
        EXPECT_EQ(eg_algorithm(&alg, data_path("ksmde/rgb.alg").c_str()), 0);
        r = KSMroam_create_info(&canvas, 0, 0, 0, 0, 320, 256, alg);
        EXPECT_NE(r, nullptr);
        if (r != nullptr)
            EXPECT_TRUE(poll_to_idle(r));
    }
    ~Drawn() {
        KSMroam_destroy_info(r);
        ef_algorithm(alg);
    }
};

TEST(WholeWindow, OutlineLiesOnePixelOutsideTheRectangle) {
    Drawn w;
    ASSERT_NE(w.r, nullptr);
    int left = 0, right = 0, top = 0, bottom = 0;
    w.r->driver->outline_rect(w.r, 10, 50, 20, 60, &left, &right, &top, &bottom, 0, 255, 0);
    EXPECT_EQ(left, 9);
    EXPECT_EQ(right, 50);
    EXPECT_EQ(top, 19);
    EXPECT_EQ(bottom, 60);
    const QRgb green = qRgb(0, 255, 0);
    for (auto [x, y] : {std::pair{9, 30}, {50, 30}, {30, 19}, {30, 60}, {9, 19}, {50, 60}})
        EXPECT_EQ(w.image.pixel(x, y), green) << x << "," << y;
    for (auto [x, y] : {std::pair{10, 30}, {49, 30}, {30, 20}, {30, 59}, {8, 30}, {51, 30}})
        EXPECT_EQ(w.image.pixel(x, y), reference().pixel(x, y)) << x << "," << y;
}

// A preview at factor 2 about the window's centre shows the middle of the picture doubled.
TEST(WholeWindow, ZoomPreviewStretchesTheSnapshot) {
    Drawn w;
    ASSERT_NE(w.r, nullptr);
    KSMroam_info *r = w.r;
    r->driver->begin_zoom(r);
    r->zoom_factor = 2.0;
    ASSERT_EQ(cvt_cell_to_coord(r->tile_header, 80, 64, &r->view_tl), 0);
    ASSERT_EQ(cvt_cell_to_coord(r->tile_header, 240, 192, &r->view_br), 0);
    r->driver->zoom_preview(r);
    for (auto [x, y] : {std::pair{0, 0}, {1, 1}, {100, 37}, {319, 255}, {160, 128}})
        EXPECT_EQ(w.image.pixel(x, y), reference().pixel(80 + x / 2, 64 + y / 2)) << x << "," << y;
    // Within the same display generation a second preview draws nothing.
    w.image.fill(0xFF123456);
    r->driver->zoom_preview(r);
    EXPECT_EQ(w.image.pixel(5, 5), 0xFF123456u);
    r->zoom_factor = 1.0;
    r->driver->free_memory_bitmap(r);
}

} // namespace
