// Drawing through the drivers: tiles clipped to the image and the requested rectangle and stamped
// with the display generation, empty areas as background or hatch, scrolling and the region it
// leaves, the memory bitmap in shared memory that link programs draw into, the clipboard, and the
// provisional tiles of a zoom.

#include "driver_fixture.h"

#include "dlinks.h"

#include "kestrum/platform/le_bytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using ksmde_test::kOutside;
using ksmde_test::Window;
namespace le = kestrum::le;

constexpr QRgb kBackground = 0xFF0A141E; // the fixture's algorithm: 10, 20, 30

uint32_t tile_colour(int c, int r) {
    return 0x00100000u * uint32_t(c + 1) + 0x1000u * uint32_t(r + 1) + 0x40u;
}

// A window of 3 x 3 tiles, each in its own colour, all converted and ready to draw.
struct Grid : Window {
    Grid(int depth = 32, int w = 128, int h = 128, int ox = 0, int oy = 0)
        : Window("roam_memory", depth, w, h, ox, oy) {
        EXPECT_TRUE(open());
        make_grid(3, 3);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                uint32_t colour = tile_colour(c, r);
                convert(tile(c, r), [colour](int, int) { return colour; });
                table.tile_ready(rinfo, tile(c, r), 1.0, 0, 0, 0, 0, 64, tile(c, r)->output);
            }
    }
    // Draws every tile where the roam offset puts it, with a clip rectangle.
    void draw_all(int cx, int cy, int cw, int ch) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                table.draw_tile(rinfo, tile(c, r), 1.0, 64 * c + rinfo->offset.x,
                                64 * r + rinfo->offset.y, rinfo->width, rinfo->height, 64, cx, cy,
                                cw, ch, tile(c, r)->output);
    }
};

TEST(DrawTile, ClippedToTheImageAndTheRequestedRectangle) {
    struct Case {
        bool busy;
        QRect clip;
        QPoint inside, outside; // window pixels drawn and not drawn
    };
    const Case cases[] = {
        {false, QRect(0, 0, 128, 128), QPoint(117, 117), QPoint(118, 50)}, // image edge at 118
        {false, QRect(40, 0, 50, 128), QPoint(89, 5), QPoint(90, 5)},      // clip narrows
        {false, QRect(40, 0, 50, 128), QPoint(40, 5), QPoint(39, 5)},
        {true, QRect(40, 0, 50, 128), QPoint(20, 5), QPoint(118, 5)}, // busy: the clip is ignored
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.busy << " " << c.clip.x() << "," << c.clip.width());
        Grid g;
        g.image.fill(kOutside);
        g.rinfo->offset = {-32, -32};
        g.rinfo->image_rect = {0, 0, 150, 150};
        g.rinfo->raster_busy = c.busy;
        g.draw_all(c.clip.x(), c.clip.y(), c.clip.width(), c.clip.height());
        // Tile (c, r) covers window pixels 64 c - 32 to 64 c + 31.
        auto colour_at = [](QPoint p) {
            return 0xFF000000u | tile_colour((p.x() + 32) / 64, (p.y() + 32) / 64);
        };
        EXPECT_EQ(g.at(c.inside.x(), c.inside.y()), colour_at(c.inside));
        EXPECT_EQ(g.at(c.outside.x(), c.outside.y()), kOutside);
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) {
                EXPECT_EQ(KSMroam_get_tile_state(g.tile(col, r)), ROAM_TILE_DRAWN);
                EXPECT_EQ(g.tile(col, r)->drawn_generation, 1u);
            }
    }
}

TEST(DrawTile, UpToDateTilesAreNotDrawnAgainButProvisionalOnesAre) {
    Grid g;
    g.draw_all(0, 0, 128, 128);
    g.image.fill(kOutside);
    g.shown.clear();
    g.draw_all(0, 0, 128, 128);
    EXPECT_EQ(g.at(5, 5), kOutside);
    EXPECT_TRUE(g.shown.empty());
    // A tile showing a provisional image is drawn and stamped with the new generation.
    g.rinfo->generation = 2;
    g.tile(0, 0)->flags |= ROAM_TILE_PROVISIONAL;
    g.draw_all(0, 0, 128, 128);
    EXPECT_EQ(g.at(5, 5), 0xFF000000u | tile_colour(0, 0));
    EXPECT_EQ(g.tile(0, 0)->drawn_generation, 2u);
    // A DRAWN tile of an older generation is drawn too but keeps its stamp (the caller makes
    // such tiles STALE first).
    EXPECT_EQ(g.at(70, 5), 0xFF000000u | tile_colour(1, 0));
    EXPECT_EQ(g.tile(1, 0)->drawn_generation, 1u);
}

// Hatch pixels are black or grey 128, and both occur.
bool hatched(const Window &w, QRect r) {
    bool black = false, grey = false;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            QRgb p = w.at(x, y);
            if (p == 0xFF000000u)
                black = true;
            else if (p == 0xFF808080u)
                grey = true;
            else
                return false;
        }
    return black && grey;
}

TEST(PaintArea, BackgroundOrHatchByTheCorner) {
    struct Case {
        QRect request;
        double zoom;
        QRect painted; // window pixels, empty for nothing
        bool background;
    };
    // The data area is grid pixels 0..100 with the roam offset 20: window pixels 20..119.
    const Case cases[] = {
        {QRect(30, 30, 120, 20), 1.0, QRect(30, 30, 98, 20), true}, // reaches beyond: background
        {QRect(5, 30, 40, 20), 1.0, QRect(5, 30, 40, 20), false},   // starts outside: hatch
        {QRect(30, 30, 20, 20), 2.0, QRect(30, 30, 20, 20), false}, // zooming: hatch
        {QRect(-10, -10, 20, 30), 1.0, QRect(0, 0, 10, 20), false}, // clipped to the window
        {QRect(130, 10, 20, 20), 1.0, QRect(), false},              // wholly outside
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.request.x() << "," << c.request.y());
        Window w("roam_memory", 24, 128, 128, 4, 6);
        ASSERT_TRUE(w.open());
        w.rinfo->offset = {20, 20};
        w.rinfo->abs_limits = {0, 0, 100, 100};
        w.rinfo->zoom_factor = c.zoom;
        w.table.repaint_area(w.rinfo, c.request.x(), c.request.y(), c.request.width(),
                             c.request.height());
        if (c.painted.isEmpty()) {
            EXPECT_TRUE(w.shown.empty());
            EXPECT_EQ(w.image, [] {
                QImage i(136, 140, QImage::Format_RGB32);
                i.fill(kOutside);
                return i;
            }());
            continue;
        }
        ASSERT_EQ(w.shown.size(), 1u);
        EXPECT_EQ(w.shown[0], c.painted);
        if (c.background)
            EXPECT_EQ(w.at(c.painted.right(), c.painted.bottom()), kBackground);
        else
            EXPECT_TRUE(hatched(w, c.painted));
        EXPECT_EQ(w.at(c.painted.left() - 1, c.painted.top()), kOutside);
    }
}

TEST(Scroll, MovesThePictureAndRecordsTheExposedStrips) {
    struct Case {
        int dx, dy;
        bool moved;
        QRegion region; // in canvas pixels (drawing origin 2, 3)
    };
    const Case cases[] = {
        {10, -5, true, QRegion(2, 3, 10, 100) + QRegion(2, 3 + 100 - 5, 120, 5)},
        {-7, 0, true, QRegion(2 + 120 - 7, 3, 7, 100)},
        {120, 0, false, QRegion(2, 3, 120, 100)}, // a step as wide as the window
        {119, 0, false, QRegion(2, 3, 119, 100)}, // an overlap of one column is not moved
        {0, 98, true, QRegion(2, 3, 120, 98)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        Window w("roam_memory", 32, 120, 100, 2, 3);
        ASSERT_TRUE(w.open());
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 120; ++x)
                w.image.setPixel(x + 2, y + 3, qRgb(x, y, 7));
        const QImage before = w.image;
        w.rinfo->drawn_offset = {0, 0};
        w.rinfo->offset = {c.dx, c.dy};
        w.rinfo->generation = 4;
        w.table.scroll_window(w.rinfo, 1.0);
        ASSERT_NE(w.state()->scroll_region, nullptr);
        EXPECT_EQ(*w.state()->scroll_region, c.region);
        EXPECT_EQ(w.state()->scroll_generation, c.moved ? 4u : 0u);
        int checked = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 120; ++x) {
                int sx = x - c.dx, sy = y - c.dy;
                if (!c.moved || sx < 0 || sy < 0 || sx >= 120 || sy >= 100)
                    continue;
                ASSERT_EQ(w.at(x, y), qRgb(sx, sy, 7)) << x << "," << y;
                ++checked;
            }
        if (!c.moved)
            EXPECT_EQ(w.image, before);
        EXPECT_EQ(checked > 0, c.moved);
        EXPECT_EQ(w.image.pixel(0, 0), kOutside) << "nothing outside the drawing area";
    }
}

// After a scroll only tiles that meet the scroll region are drawn, and only inside it.
TEST(Scroll, TilesAfterAScrollDrawOnlyIntoTheRegion) {
    Grid g;
    g.rinfo->image_rect = {0, 0, 192, 192};
    g.draw_all(0, 0, 128, 128);
    g.rinfo->drawn_offset = {0, 0};
    g.rinfo->offset = {-10, 0}; // the strip of columns 118 to 127 comes into view
    g.rinfo->generation = 2;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            KSMroam_set_tile_state(g.tile(c, r), ROAM_TILE_STALE);
    g.tile(2, 1)->drawn_generation = 2; // stamped with this generation: not drawn again
    g.table.scroll_window(g.rinfo, 1.0);
    g.image.fill(kOutside); // what the scroll moved is not looked at here
    g.draw_all(0, 0, 128, 128);
    EXPECT_EQ(g.at(120, 5), 0xFF000000u | tile_colour(2, 0)); // in the exposed strip
    EXPECT_EQ(g.at(117, 5), kOutside);                        // the same tile, outside it
    EXPECT_EQ(g.at(60, 5), kOutside);                         // a tile not meeting it
    EXPECT_EQ(g.at(120, 70), kOutside);
    EXPECT_EQ(KSMroam_get_tile_state(g.tile(1, 0)), ROAM_TILE_DRAWN);
    // A device without clipping never scrolls.
    g.state()->clip_caps = 0;
    delete g.state()->scroll_region;
    g.state()->scroll_region = nullptr;
    g.table.scroll_window(g.rinfo, 1.0);
    EXPECT_EQ(g.state()->scroll_region, nullptr);
}

std::string shm_name(Window &w) {
    char name[64];
    snprintf(name, sizeof name, "/DIB7_%ld", ksmde_link_roam_id(w.rinfo));
    return name;
}

TEST(MemoryBitmap, SharedWithLinkProgramsWhileDynamicLinksAreOn) {
    for (int depth : {32, 24, 16, 8}) {
        SCOPED_TRACE(depth);
        KSMroam_enable(ROAM_FEATURE_DLINKS);
        Grid g(depth, 160, 100, 1, 1);
        g.rinfo->abs_limits = {0, 0, 150, 90};
        g.rinfo->image_rect = {0, 0, 150, 90};
        g.draw_all(0, 0, 160, 100);
        g.table.make_memory_bitmap(g.rinfo);
        KSMroam_disable(ROAM_FEATURE_DLINKS);
        KSMroam_win32_state *s = g.state();
        ASSERT_NE(s->memory, nullptr);
        ASSERT_NE(s->shared, nullptr);
        const std::string name = shm_name(g);
        int fd = shm_open(name.c_str(), O_RDWR, 0);
        ASSERT_GE(fd, 0) << name;
        struct stat st {};
        ASSERT_EQ(fstat(fd, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        const int bits = depth == 16 ? 16 : depth;
        const uint32_t row = uint32_t((bits * 160 + 31) / 32 * 4);
        const size_t header = size_t(s->tile_header_size);
        ASSERT_GE(size_t(st.st_size), header + row * 100);
        auto *view = static_cast<uint8_t *>(
            mmap(nullptr, size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        ASSERT_NE(view, MAP_FAILED);
        close(fd);
        EXPECT_EQ(le::get32(view), 40u);
        EXPECT_EQ(int32_t(le::get32(view + 4)), 160);
        EXPECT_EQ(int32_t(le::get32(view + 8)), -100);
        EXPECT_EQ(view[12], 1);
        EXPECT_EQ(view[14], bits);
        EXPECT_EQ(le::get32(view + 20), row * 100);
        if (depth == 8) {
            EXPECT_EQ(le::get32(view + 32), 256u);
            const uint8_t white = g.device->inverse_map[32767];
            EXPECT_EQ(view[40 + 4 * white], g.device->blue[white]); // RGB quads: blue first
            EXPECT_EQ(view[40 + 4 * white + 3], 0);
        }
        // The bitmap holds the picture: tiles where they were drawn, hatch beyond the data.
        const QImage &m = *s->memory;
        EXPECT_EQ(m.pixelColor(5, 5).rgb(), g.at(5, 5));
        const QRgb beyond = m.pixelColor(155, 5).rgb();
        EXPECT_TRUE(qRed(beyond) == qGreen(beyond) && qGreen(beyond) == qBlue(beyond))
            << "hatch: black or grey " << std::hex << beyond;
        EXPECT_EQ(m.pixelColor(145, 85).rgb(), g.at(145, 85));
        EXPECT_EQ(g.tile(0, 0)->drawn_generation, 0u) << "the window draws the tiles again";
        // What a link program writes into the shared rows shows when the tiles are drawn again.
        if (depth == 32) {
            uint8_t *px = view + header + row * 10 + 4 * 10;
            px[0] = 0x11, px[1] = 0x22, px[2] = 0x33;
            g.draw_all(0, 0, 160, 100);
            EXPECT_EQ(g.at(10, 10), 0xFF332211u);
        }
        munmap(view, size_t(st.st_size));
        g.table.free_memory_bitmap(g.rinfo);
        EXPECT_EQ(s->memory, nullptr);
        EXPECT_LT(shm_open(name.c_str(), O_RDONLY, 0), 0) << "unlinked when freed";
    }
}

// Two processes showing a window at the same address (a forked child here) name their shared
// bitmaps apart; within a process each window keeps a number of its own.
TEST(MemoryBitmap, NamesDifferAcrossProcessesAndWindows) {
    Grid g, other;
    const long id = ksmde_link_roam_id(g.rinfo);
    EXPECT_EQ(ksmde_link_roam_id(g.rinfo), id);
    EXPECT_NE(ksmde_link_roam_id(other.rinfo), id);
    EXPECT_GE(id, 0);
    EXPECT_LE(id, 0x7FFFFFFFL);
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const long theirs = ksmde_link_roam_id(g.rinfo);
        _exit(write(result[1], &theirs, sizeof theirs) == sizeof theirs ? 0 : 1);
    }
    close(result[1]);
    long theirs = id;
    EXPECT_EQ(read(result[0], &theirs, sizeof theirs), ssize_t(sizeof theirs));
    close(result[0]);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_NE(theirs, id) << "the same window of another process";
}

TEST(MemoryBitmap, PrivateWithoutDynamicLinksAndGoneAfterTheClipboard) {
    KSMroam_disable(ROAM_FEATURE_DLINKS);
    Grid g;
    // A canvas id of this process alone: the shared test may hold its own name at the same time
    // in another process of the suite (AddressSanitizer's heap gives both the same roam id).
    g.canvas.id = int32_t(getpid());
    g.draw_all(0, 0, 128, 128);
    g.table.make_memory_bitmap(g.rinfo);
    ASSERT_NE(g.state()->memory, nullptr);
    EXPECT_EQ(g.state()->shared, nullptr);
    EXPECT_LT(shm_open(shm_name(g).c_str(), O_RDONLY, 0), 0);
    // A memory canvas has no clipboard; the bitmap goes either way.
    EXPECT_FALSE(g.table.copy_to_clipboard(g.rinfo));
    EXPECT_EQ(g.state()->memory, nullptr);
    EXPECT_FALSE(g.table.copy_to_clipboard(g.rinfo));
    EXPECT_EQ(g.state()->memory, nullptr);
}

// While the memory bitmap exists the window shows its picture: a tile made after the bitmap goes
// into it before it is drawn, and what was drawn into the bitmap over the tiles it held stays.
TEST(MemoryBitmap, TakesTheTilesMadeAfterIt) {
    KSMroam_disable(ROAM_FEATURE_DLINKS);
    Grid g;
    for (int c = 0; c < 2; ++c)
        g.table.draw_tile(g.rinfo, g.tile(c, 0), 1.0, 64 * c, 0, 128, 128, 64, 0, 0, 128, 128,
                          g.tile(c, 0)->output);
    g.table.make_memory_bitmap(g.rinfo);
    QImage *memory = g.state()->memory;
    ASSERT_NE(memory, nullptr);
    memory->setPixel(10, 10, 0xFF332211u); // an overlay's ink on the first row
    for (int c = 0; c < 2; ++c) {
        KSMroam_tile *t = g.tile(c, 1);
        const uint32_t colour = 0x00204060u + uint32_t(c);
        g.convert(t, [colour](int, int) { return colour; });
        g.table.tile_ready(g.rinfo, t, 1.0, 64 * c, 64, 128, 128, 64, t->output);
        g.table.draw_tile(g.rinfo, t, 1.0, 64 * c, 64, 128, 128, 64, 0, 0, 128, 128, t->output);
        EXPECT_EQ(g.at(64 * c + 5, 70), 0xFF204060u + uint32_t(c)) << c;
        EXPECT_EQ(memory->pixel(64 * c + 5, 70), 0xFF204060u + uint32_t(c)) << c;
    }
    for (int c = 0; c < 2; ++c) { // the first row exposed again
        KSMroam_set_tile_state(g.tile(c, 0), ROAM_TILE_STALE);
        g.table.draw_tile(g.rinfo, g.tile(c, 0), 1.0, 64 * c, 0, 128, 128, 64, 0, 0, 128, 128,
                          g.tile(c, 0)->output);
    }
    EXPECT_EQ(g.at(10, 10), 0xFF332211u);
    EXPECT_EQ(g.at(70, 10), 0xFF000000u | tile_colour(1, 0));
    g.table.free_memory_bitmap(g.rinfo);
}

// The end of a zoom about the centre by 2 seeds every tile with a provisional image cut from the
// picture: window pixel (x, y) shows what (32 + x / 2, 32 + y / 2) showed.
TEST(Zoom, EndSeedsProvisionalImagesFromTheSnapshot) {
    Grid g;
    g.draw_all(0, 0, 128, 128);
    g.rinfo->zoom_factor = 2.0;
    g.table.begin_zoom(g.rinfo);
    ASSERT_NE(g.state()->memory, nullptr);
    EXPECT_EQ(g.state()->preview_factor, 2.0);
    g.table.end_zoom(g.rinfo);
    EXPECT_EQ(g.state()->memory, nullptr);
    g.rinfo->zoom_factor = 1.0;
    g.rinfo->generation = 2;
    g.image.fill(kOutside);
    g.draw_all(0, 0, 128, 128);
    for (auto [x, y] :
         {std::pair{0, 0}, {70, 10}, {127, 127}, {40, 100}, {63, 63}, {64, 64}, {62, 65}}) {
        int sx = 32 + x / 2, sy = 32 + y / 2;
        EXPECT_EQ(g.at(x, y), 0xFF000000u | tile_colour(sx / 64, sy / 64)) << x << "," << y;
    }
    EXPECT_NE(g.tile(1, 1)->flags & ROAM_TILE_PROVISIONAL, 0);
}

} // namespace
