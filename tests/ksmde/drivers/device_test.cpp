// The drawing drivers' devices: forced depths give the tile format, header and output words of
// their depth, tiles drawn at every depth show their colours on the canvas, the vector and plain
// conversions give the same tiles, and roam_qt describes the screen of a running application.

#include "driver_fixture.h"

#include "kestrum/platform/le_bytes.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

using ksmde_test::Window;
namespace le = kestrum::le;

// One forced depth and the tile layout expected from it. The depth asked for and the bits stored
// per pixel differ in one case: depth 15 still takes 16 bits. The image size is that of a 64 by 64
// tile, so 24 bits give 64 * 64 * 3 = 12288 bytes.
struct DepthCase {
    int depth;
    int bits, header_size, compression, image_size;
    QImage::Format format;
};

// Header sizes start from a 40-byte bitmap header: the 16 and 15 bit cases add 12 bytes, and the 8
// bit case adds 1024, room for 256 four-byte entries.
const DepthCase kDepths[] = {
    {32, 32, 40, 0, 16384, QImage::Format_RGB32},   {24, 24, 40, 0, 12288, QImage::Format_BGR888},
    {16, 16, 52, 3, 8192, QImage::Format_RGB16},    {15, 16, 52, 0, 8192, QImage::Format_RGB555},
    {8, 8, 1064, 0, 4096, QImage::Format_Indexed8},
};

TEST(ForcedDepth, TileFormatAndDeviceInformation) {
    for (const auto &c : kDepths) {
        SCOPED_TRACE(c.depth);
        Window w("roam_memory", c.depth, 128, 64);
        ASSERT_TRUE(w.open());
        KSMroam_win32_state *s = w.state();
        EXPECT_EQ(s->bits_per_pixel, c.bits);
        // A row is 64 pixels, so its bytes are 64 * bits / 8 = 8 * bits: 192 at 24 bits, already a
        // multiple of four, so no padding is added.
        EXPECT_EQ(s->tile_row_bytes, 8 * c.bits);
        EXPECT_EQ(s->tile_header_size, c.header_size);
        EXPECT_EQ(s->format, c.format);
        EXPECT_EQ(s->clip_caps, 2);
        EXPECT_EQ(s->bottom_up, 0);
        EXPECT_EQ(s->colour_usage, c.bits == 8 ? 1 : 0);
        const uint8_t *h = s->tile_header;
        EXPECT_EQ(le::get32(h), 40u);
        EXPECT_EQ(int32_t(le::get32(h + 4)), 64);
        // A negative height in a bitmap header means that the top row is stored first, which has
        // to agree with bottom_up being 0.
        EXPECT_EQ(int32_t(le::get32(h + 8)), -64);
        EXPECT_EQ(h[14], c.bits);
        EXPECT_EQ(le::get32(h + 16), uint32_t(c.compression));
        EXPECT_EQ(int(le::get32(h + 20)), c.image_size);
        // Compression 3 means that colour masks follow the 40-byte header: 5 bits of red, 6 of
        // green and 5 of blue. Depth 15 has the same header size but compression 0, so its masks
        // are not checked.
        if (c.compression == 3) {
            EXPECT_EQ(le::get32(h + 40), 0xF800u);
            EXPECT_EQ(le::get32(h + 44), 0x07E0u);
            EXPECT_EQ(le::get32(h + 48), 0x001Fu);
        }
        // The whole output image is larger than header plus pixels by 12 bytes: at depth 32 it is
        // 40 + 12 + 16384 = 16436.
        EXPECT_EQ(w.rinfo->output_image_size, c.header_size + 12 + c.image_size);
        EXPECT_EQ(w.device->info.depth, c.depth);
        EXPECT_EQ(w.device->info.palette != nullptr, c.depth == 8);
        EXPECT_EQ(w.device->tables_ready, 1);
    }
    // Any other depth cannot be opened.
    for (int depth : {1, 4, 12, 48}) {
        Window w("roam_memory", depth, 64, 64);
        EXPECT_FALSE(w.open()) << depth;
    }
}

// White and 0x080808 as the output words and bytes of each depth, and on the canvas.
TEST(ForcedDepth, OutputPixelsAndCanvasColours) {
    // One source colour and what must come of it. At depth 32 only three bytes are listed, because
    // the fourth is not part of the colour and has its own test.
    struct Pixel {
        int depth;
        uint32_t pixel;
        std::vector<uint8_t> bytes; // the output pixel's bytes, low address first
        QRgb shown;                 // on the RGB32 canvas
    };
    // Shown colours follow from widening the stored fields back to 8 bits. For white at depth 16,
    // green is stored as 62 and widens to (62 << 2) | (62 >> 4) = 251, hence 0xFB in the middle of
    // the expected colour.
    const Pixel cases[] = {
        {32, 0x00FFFFFF, {0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},
        {32, 0x00123456, {0x56, 0x34, 0x12}, 0xFF123456},
        {24, 0x00123456, {0x56, 0x34, 0x12}, 0xFF123456},
        {24, 0x00080808, {0x08, 0x08, 0x08}, 0xFF080808},
        {16, 0x00FFFFFF, {0xDF, 0xFF}, 0xFFFFFBFF}, // 0xFFDF: green's lowest bit 0
        {16, 0x00080808, {0x41, 0x08}, 0xFF080808}, // 0x0841
        {15, 0x00FFFFFF, {0xFF, 0x7F}, 0xFFFFFFFF}, // 0x7FFF
        {15, 0x00080808, {0x21, 0x04}, 0xFF080808}, // 0x0421
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " " << std::hex << c.pixel);
        Window w("roam_memory", c.depth, 64, 64, 3, 2);
        ASSERT_TRUE(w.open());
        w.make_grid(1, 1);
        KSMroam_tile *t = w.tile(0, 0);
        w.convert(t, [&](int, int) { return c.pixel; });
        const auto *out = static_cast<const uint8_t *>(t->output->pixels);
        // The stride from one output pixel to the next: four bytes at depth 32 although three are
        // compared, otherwise the number of bytes listed.
        const size_t n = c.bytes.size() == 3 && c.depth == 32 ? 4 : c.bytes.size();
        // A step of 517 is eight rows and five columns, so the eight samples fall in different
        // rows and columns.
        for (int i = 0; i < 4096; i += 517)
            for (size_t b = 0; b < c.bytes.size(); ++b)
                ASSERT_EQ(out[i * n + b], c.bytes[b]) << "pixel " << i << " byte " << b;
        w.table.tile_ready(w.rinfo, t, 1.0, 0, 0, 64, 64, 64, t->output);
        w.table.draw_tile(w.rinfo, t, 1.0, 0, 0, 64, 64, 64, 0, 0, 64, 64, t->output);
        EXPECT_EQ(w.at(0, 0), c.shown);
        EXPECT_EQ(w.at(63, 63), c.shown);
        EXPECT_EQ(w.at(-1, 0), ksmde_test::kOutside);
        EXPECT_EQ(w.at(64, 63), ksmde_test::kOutside);
    }
}

// At 32 bits the fourth byte of every output pixel keeps its value.
TEST(ForcedDepth, FourthByteKept) {
    Window w("roam_memory", 32, 64, 64);
    ASSERT_TRUE(w.open());
    w.make_grid(1, 1);
    KSMroam_tile *t = w.tile(0, 0);
    // The output is allocated before the conversion so that its bytes can be filled with a known
    // value. The check relies on the conversion writing into this buffer instead of a new one.
    t->output = static_cast<KSMroam_output_image *>(calloc(1, sizeof(KSMroam_output_image)));
    w.table.alloc_output_bits(w.rinfo, t->output);
    memset(t->output->pixels, 0x5A, 4 * 4096);
    // The largest source value is 63 * 4 + 63 * 1000 = 63252, so the top byte is always 0 and a
    // conversion that copied it would overwrite 0x5A.
    w.convert(t, [](int x, int y) { return uint32_t(x * 4 + y * 1000); });
    const auto *out = static_cast<const uint8_t *>(t->output->pixels);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(out[4 * i + 3], 0x5A) << i;
}

// Converts the same random pixels into two tiles of one window, switching the state's mmx flag in
// between, and compares all 4096 two-byte pixels. The fixed seed makes a failure repeatable.
TEST(ForcedDepth, VectorAndPlainConversionGiveTheSameTiles) {
    std::mt19937 rng(3);
    for (int depth : {16, 15}) {
        Window w("roam_memory", depth, 64, 64);
        ASSERT_TRUE(w.open());
        w.make_grid(2, 1);
        std::vector<uint32_t> px(4096);
        for (auto &p : px)
            p = rng();
        w.state()->mmx = 1;
        w.convert(w.tile(0, 0), [&](int x, int y) { return px[y * 64 + x]; });
        w.state()->mmx = 0;
        w.convert(w.tile(1, 0), [&](int x, int y) { return px[y * 64 + x]; });
        EXPECT_EQ(memcmp(w.tile(0, 0)->output->pixels, w.tile(1, 0)->output->pixels, 8192), 0)
            << depth;
    }
}

// At 8 bits each dither type writes palette indices; the ordered dither of white is entry 31's
// level of the ordered table everywhere but at the matrix's 0.
TEST(ForcedDepth, PaletteIndicesAtEightBits) {
    Window w("roam_memory", 8, 64, 64);
    ASSERT_TRUE(w.open());
    w.make_grid(1, 1);
    KSMroam_tile *t = w.tile(0, 0);
    // The dither type is set outside any window, so it is put back at the end to leave other tests
    // unaffected.
    const int saved = KSMroam_get_dither_type();
    KSMroam_set_dither_type(3);
    w.convert(t, [](int, int) { return 0x00FFFFFFu; });
    const auto *out = static_cast<const uint8_t *>(t->output->pixels);
    const uint8_t white = w.device->ordered_dither[32767];
    // Table indices hold five bits each of red, green and blue. White is (31, 31, 31) = 32767, and
    // one level lower in each colour is (30, 30, 30) = 31710. Pixels 0 and 4 fall on the matrix's
    // 0, pixel 1 does not.
    const uint8_t near_white = w.device->ordered_dither[(30 * 32 + 30) * 32 + 30];
    EXPECT_EQ(out[0], near_white);
    EXPECT_EQ(out[4], near_white);
    EXPECT_EQ(out[1], white);
    EXPECT_GE(w.device->red[white], 246); // the grey nearest to cell (248, 248, 248)
    KSMroam_set_dither_type(0);
    w.convert(t, [](int, int) { return 0x00FF0000u; });
    // Pure red reduces to 255 >> 3 = 31 in the red field, giving index 31744. The pointer was
    // taken after the first conversion, so this also relies on the second one reusing the same
    // pixel buffer.
    EXPECT_EQ(out[100], w.device->inverse_map[31 << 10]);
    EXPECT_EQ(w.device->red[out[100]], 255);
    EXPECT_EQ(w.device->green[out[100]], 0);
    KSMroam_set_dither_type(saved);
}

// A diffusion resets the converted tiles to its right and below it (from its column rightwards);
// the other dither types reset nothing.
TEST(ForcedDepth, DiffusionResetsLaterTiles) {
    for (int type : {0, 1, 2, 3}) {
        SCOPED_TRACE(type);
        Window w("roam_memory", 8, 192, 192);
        ASSERT_TRUE(w.open());
        w.make_grid(3, 3);
        const int saved = KSMroam_get_dither_type();
        KSMroam_set_dither_type(type);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                w.convert(w.tile(c, r), [](int, int) { return 0x00808080u; });
        // With every tile converted, two are moved to other states: the drawn one lies right of
        // and below the centre and must be reset by a diffusion, while the spooled one lies below
        // but left of the centre column and must stay.
        KSMroam_set_tile_state(w.tile(2, 2), ROAM_TILE_DRAWN);
        w.tile(2, 2)->drawn_generation = 1;
        KSMroam_set_tile_state(w.tile(0, 2), ROAM_TILE_SPOOLED);
        w.convert(w.tile(1, 1), [](int, int) { return 0x00808080u; });
        const bool diffusion = type == 1 || type == 2;
        // Rows come first here, while tile() takes the column first. Converting the centre again
        // may change only the tile to its right and the two below it from column 1 on.
        const int want[3][3] = {
            {ROAM_TILE_TRANSFORMED, ROAM_TILE_TRANSFORMED, ROAM_TILE_TRANSFORMED},
            {ROAM_TILE_TRANSFORMED, ROAM_TILE_TRANSFORMED,
             diffusion ? ROAM_TILE_PROCESSED : ROAM_TILE_TRANSFORMED},
            {ROAM_TILE_SPOOLED, diffusion ? ROAM_TILE_PROCESSED : ROAM_TILE_TRANSFORMED,
             diffusion ? ROAM_TILE_PROCESSED : ROAM_TILE_DRAWN}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(KSMroam_get_tile_state(w.tile(c, r)), want[r][c]) << c << "," << r;
        EXPECT_EQ(w.tile(2, 2)->drawn_generation, diffusion ? 0u : 1u);
        KSMroam_set_dither_type(saved);
    }
}

// roam_qt needs a running application; with one it describes the primary screen.
TEST(QtDriver, DescribesTheScreenOfTheApplication) {
    // This has to run before the application is created below. If one already exists, the refusal
    // cannot be tested and the block is skipped.
    if (QGuiApplication::instance() == nullptr) {
        Window w("roam_qt", 0, 64, 64);
        EXPECT_FALSE(w.open());
    }
    // QGuiApplication keeps referring to argc and argv for its whole life, so they are static like
    // the application itself, which is never deleted.
    static int argc = 1;
    static char name[] = "ksmde_drivers_test";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app =
        QGuiApplication::instance() != nullptr ? nullptr : new QGuiApplication(argc, argv);
    (void)app;
    Window w("roam_qt", 0, 64, 64);
    ASSERT_TRUE(w.open());
    EXPECT_GT(w.device->info.screen_width, 0);
    EXPECT_GT(w.device->info.dpi_x, 0.0);
    EXPECT_TRUE(w.device->info.depth == 32 || w.device->info.depth == 16 ||
                w.device->info.depth == 15 || w.device->info.depth == 8);
    w.make_grid(1, 1);
    KSMroam_tile *t = w.tile(0, 0);
    w.convert(t, [](int, int) { return 0x00FF8000u; });
    w.table.tile_ready(w.rinfo, t, 1.0, 0, 0, 64, 64, 64, t->output);
    w.table.draw_tile(w.rinfo, t, 1.0, 0, 0, 64, 64, 64, 0, 0, 64, 64, t->output);
    // The exact colour is compared only at 32 bits, since the smaller depths cannot hold every
    // 8-bit channel value.
    if (w.device->info.depth == 32)
        EXPECT_EQ(w.at(10, 10), 0xFFFF8000u);
    EXPECT_EQ(KSMroam_get_tile_state(t), ROAM_TILE_DRAWN);
    // The clipboard takes the window's picture; no memory bitmap is left.
    ASSERT_TRUE(w.table.copy_to_clipboard(w.rinfo));
    EXPECT_EQ(w.state()->memory, nullptr);
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_EQ(copied.size(), QSize(64, 64));
    EXPECT_EQ(copied.pixel(10, 10), w.at(10, 10));
}

} // namespace
