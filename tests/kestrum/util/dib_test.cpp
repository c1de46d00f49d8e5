#include "kestrum/platform/memory.h"
#include "kestrum/platform/shared_memory.h"
#include "kestrum/platform/window_hooks.h"
#include "kestrum/util/dib.h"

#include "test_support.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

// Pixels of a BMP file as netpbm's bmptopnm reads them, top row first.
std::vector<Rgb> through_bmptopnm(const std::string &file, int &width, int &height) {
    std::string cmd = "bmptopnm '" + file + "' 2>/dev/null";
    int rc = 0;
    std::string out = kestrum_test::command_output(cmd, rc);
    EXPECT_TRUE(rc == 0) << "bmptopnm failed on " << file;
    std::istringstream in(out);
    std::string magic;
    int maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();
    std::vector<Rgb> px;
    EXPECT_TRUE(magic == "P6" || magic == "P5") << magic;
    EXPECT_EQ(maxval, 255);
    for (int i = 0; i < width * height; ++i) {
        Rgb c{};
        if (magic == "P6") {
            c.r = static_cast<uint8_t>(in.get());
            c.g = static_cast<uint8_t>(in.get());
            c.b = static_cast<uint8_t>(in.get());
        } else {
            c.r = c.g = c.b = static_cast<uint8_t>(in.get());
        }
        px.push_back(c);
    }
    return px;
}

// The picture in a BMP file, as bmptopnm reads it, is w x h pixels of expected(x, y).
void expect_pixels(const std::string &file, int w, int h,
                   const std::function<Rgb(int, int)> &expected) {
    int gw = 0, gh = 0;
    std::vector<Rgb> px = through_bmptopnm(file, gw, gh);
    ASSERT_EQ(gw, w);
    ASSERT_EQ(gh, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(px[static_cast<size_t>(y * w + x)], expected(x, y)) << x << "," << y;
}

TEST(Dib, HeaderArithmetic) {
    struct Case {
        int width, height, bits, planes;
        uint16_t bits_out;
        uint32_t image, colours;
    } cases[] = {
        {3, 5, 24, 1, 24, 12 * 5, 0}, {3, 5, 0, 1, 24, 12 * 5, 0},  {3, 5, 8, 0, 24, 12 * 5, 0},
        {5, 2, 8, 1, 8, 8 * 2, 256},  {33, 1, 1, 1, 1, 8, 2},       {7, 3, 4, 1, 4, 4 * 3, 16},
        {2, 2, 16, 1, 16, 4 * 2, 3},  {3, 2, 32, 1, 32, 12 * 2, 0}, {4, -3, 24, 1, 24, 12 * 3, 0},
    };
    for (const Case &c : cases) {
        KsmBitmapInfoHeader h{};
        dib_setup_info_header(&h, c.width, c.height, c.bits, c.planes);
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biBitCount, c.bits_out) << c.width << "x" << c.bits;
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biSizeImage, c.image) << c.width << "x" << c.bits;
        EXPECT_EQ(h.biClrUsed, c.colours);
        EXPECT_EQ(h.biCompression, 0u);
    }
    KsmBitmapFileHeader f{};
    dib_setup_file_header(&f, 100);
    EXPECT_EQ(f.bfType, 0x4d42);
    EXPECT_EQ(f.bfSize, 154u);
    EXPECT_EQ(f.bfOffBits, 54u);
}

// Writes a 7 x 5 picture in strips of 2 rows (the last strip 1 row) and reads it back.
TEST(Dib, TwentyFourBitFileStripByStrip) {
    kestrum_test::TempDir dir;
    std::string file = dir.file("rgb.bmp");
    const int w = 7, h = 5, strip = 2;
    auto colour = [](int x, int y) {
        return Rgb{static_cast<uint8_t>(30 * x), static_cast<uint8_t>(40 * y),
                   static_cast<uint8_t>(x * y + 1)};
    };
    ksm_hdib dib = ea_dib(w, strip, nullptr, nullptr);
    ASSERT_NE(dib, nullptr);
    KsmBitmapInfoHeader *hdr = dib_get_info_header(dib);
    EXPECT_EQ(hdr->biBitCount, 24);
    ASSERT_EQ(dib_write_header_to_file(file.c_str(), dib, h), 1);
    uint8_t *pixels = reinterpret_cast<uint8_t *>(hdr) + 40;
    uint32_t row = dib_row_size(w, 24);
    // A BMP file holds its bottom row first.
    for (int y0 = h - 1; y0 >= 0; y0 -= strip) {
        int rows = std::min(strip, y0 + 1);
        for (int r = 0; r < rows; ++r)
            for (int x = 0; x < w; ++x) {
                Rgb c = colour(x, y0 - r);
                uint8_t *p = pixels + r * row + 3 * x;
                p[0] = c.b;
                p[1] = c.g;
                p[2] = c.r;
            }
        ASSERT_EQ(dib_append_strip_to_file(file.c_str(), dib, rows), 1);
    }
    ef_dib(dib);
    ASSERT_NO_FATAL_FAILURE(expect_pixels(file, w, h, colour));
    EXPECT_EQ(kestrum_test::read_file(file).size(), 54u + row * h);
}

// A display query that reports an 8-bit display with 20 colours of its own.
int eight_bits(void *) {
    return 8;
}
int one_plane(void *) {
    return 1;
}
int twenty_colours(void *, KsmRgbQuad *e, int n) {
    for (int i = 0; i < 20 && i < n; ++i)
        e[i] = KsmRgbQuad{static_cast<uint8_t>(i), 100, 200, 0};
    return 20;
}
int whole_system_palette(void *, KsmRgbQuad *e, int n) {
    for (int i = 0; i < n; ++i)
        e[i] = KsmRgbQuad{7, 7, 7, 0};
    return n;
}
std::vector<KsmRgbQuad> palette_set;
int remember_palette(void *, const KsmRgbQuad *e, int n) {
    palette_set.assign(e, e + n);
    return 1;
}

TEST(Dib, EightBitDisplayPaletteAndFile) {
    KsmDisplayQuery query{eight_bits, one_plane, twenty_colours, whole_system_palette,
                          remember_palette};
    ksm_set_display_query(&query);
    int window = 0;
    KsmRgbQuad *table = win32_rgbquad_exact(&window, 8, 256);
    ASSERT_NE(table, nullptr);
    // 20 colours taken, the top 11 reserved: a 6 x 6 x 6 cube and 9 greys fill the rest.
    EXPECT_EQ(table[0].rgbBlue, 0);
    EXPECT_EQ(table[19].rgbBlue, 19);
    auto rgb = [&](int i) { return Rgb{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue}; };
    EXPECT_EQ(rgb(20), (Rgb{0, 0, 0}));
    EXPECT_EQ(rgb(21), (Rgb{0, 0, 51}));
    EXPECT_EQ(rgb(26), (Rgb{0, 51, 0}));
    EXPECT_EQ(rgb(20 + 36), (Rgb{51, 0, 0}));
    EXPECT_EQ(rgb(235), (Rgb{255, 255, 255}));
    EXPECT_EQ(rgb(236), (Rgb{25, 25, 25}));
    EXPECT_EQ(rgb(244), (Rgb{229, 229, 229}));
    EXPECT_EQ(rgb(245), (Rgb{0, 0, 0}));
    EXPECT_EQ(table[245].rgbReserved, 0);
    ASSERT_EQ(palette_set.size(), 256u);
    EXPECT_EQ(palette_set[255].rgbRed, 0);
    EXPECT_EQ(win32_rgbquad_exact(&window, 8, 256), table); // built once

    kestrum_test::TempDir dir;
    std::string file = dir.file("indexed.bmp");
    const int w = 5, h = 4;
    ksm_hdib dib = ea_dib(w, h, &window, nullptr);
    ASSERT_NE(dib, nullptr);
    KsmBitmapInfoHeader *hdr = dib_get_info_header(dib);
    EXPECT_EQ(hdr->biBitCount, 8);
    EXPECT_EQ(hdr->biClrUsed, 256u);
    ASSERT_EQ(dib_write_header_to_file(file.c_str(), dib, 0), 1);
    uint8_t *pixels = reinterpret_cast<uint8_t *>(hdr) + 40 + 1024;
    uint32_t row = dib_row_size(w, 8);
    auto index = [](int x, int y) { return static_cast<uint8_t>(20 + 7 * x + 36 * y); };
    // Written in two strips: rows 3 and 2 of the picture, then 1 and 0.
    for (int y0 : {3, 1}) {
        for (int r = 0; r < 2; ++r)
            for (int x = 0; x < w; ++x)
                pixels[r * row + x] = index(x, y0 - r);
        ASSERT_EQ(dib_append_strip_to_file(file.c_str(), dib, 2), 1);
    }
    ef_dib(dib);
    ksm_set_display_query(nullptr);
    expect_pixels(file, w, h, [&](int x, int y) { return rgb(index(x, y)); });
}

// The exact palette is built once, with the first caller's number of entries; a later DIB
// with a larger colour table takes only what the table holds.
int short_palette_scenario() {
    KsmDisplayQuery query{eight_bits, one_plane, twenty_colours, whole_system_palette,
                          remember_palette};
    ksm_set_display_query(&query);
    int window = 0;
    KsmRgbQuad *table = win32_rgbquad_exact(&window, 4, 16);
    if (!table || table[3].rgbBlue != 3)
        return 1;
    ksm_hdib dib = ea_dib(5, 4, &window, nullptr);
    if (!dib)
        return 2;
    const KsmBitmapInfoHeader *hdr = dib_get_info_header(dib);
    auto colours = reinterpret_cast<const KsmRgbQuad *>(hdr + 1);
    int rc = 0;
    if (hdr->biClrUsed != 256u || colours[3].rgbBlue != 3)
        rc = 3;
    else if (colours[16].rgbBlue != 0 || colours[255].rgbGreen != 0)
        rc = 4;
    ef_dib(dib);
    return rc;
}

TEST(DibDeathTest, ColourTableLongerThanTheExactPalette) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(short_palette_scenario()), testing::ExitedWithCode(0), "");
}

TEST(Dib, DummyHeaderThenData) {
    kestrum_test::TempDir dir;
    std::string file = dir.file("dummy.bmp");
    ASSERT_EQ(dib_write_dummy_header(file.c_str(), 1, 2), 1);
    const uint8_t rows[8] = {255, 0, 0, 0, 0, 0, 255, 0}; // bottom row blue, top row red
    ASSERT_EQ(dib_append_data_to_file(file.c_str(), rows, sizeof rows), 1);
    int w = 0, h = 0;
    std::vector<Rgb> px = through_bmptopnm(file, w, h);
    ASSERT_EQ(px.size(), 2u);
    EXPECT_EQ(px[0], (Rgb{255, 0, 0}));
    EXPECT_EQ(px[1], (Rgb{0, 0, 255}));
    EXPECT_EQ(dib_append_data_to_file(dir.file("missing.bmp").c_str(), rows, 8), 0);
    EXPECT_EQ(dib_write_dummy_header(dir.file("no/such/dir.bmp").c_str(), 1, 1), 0);
}

TEST(Dib, SharedMemoryDib) {
    std::string name = "ksmdib_test_" + std::to_string(getpid());
    KsmBitmapInfoHeader *mapped = nullptr;
    ksm_hdib dib = ea_dib_sm(10, 3, nullptr, name.c_str(), &mapped);
    ASSERT_NE(dib, nullptr);
    ASSERT_NE(mapped, nullptr);
    // The same name cannot be created twice.
    EXPECT_EQ(ea_dib(1, 1, nullptr, name.c_str()), nullptr);
    KsmSharedObject *other = win32_open_shared_object(name.c_str());
    ASSERT_NE(other, nullptr);
    auto *seen = static_cast<KsmBitmapInfoHeader *>(win32_map_shared_object(other));
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->biWidth, 10);
    EXPECT_EQ(seen->biHeight, 3);
    EXPECT_EQ(seen->biSizeImage, 32u * 3);
    mapped->biXPelsPerMeter = 1234;
    EXPECT_EQ(seen->biXPelsPerMeter, 1234);
    EXPECT_EQ(win32_close_shared_object(other, seen), 1);
    ef_dib(dib);
    EXPECT_EQ(win32_open_shared_object(name.c_str()), nullptr); // removed with its DIB
}

TEST(Dib, SharedObjectSizeIsWholePages) {
    long page = sysconf(_SC_PAGESIZE);
    std::string name = "/ksmshm_test_" + std::to_string(getpid());
    KsmSharedObject *o = win32_create_shared_object(name.c_str(), static_cast<uint32_t>(page));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(ksm_shared_object_size(o), static_cast<size_t>(2 * page));
    EXPECT_EQ(win32_close_shared_object(o, nullptr), 1);
    EXPECT_EQ(win32_create_shared_object("a/b", 10), nullptr);
}

// Kept reachable, so that the child's leak check at exit does not count it.
KsmSharedObject *left_open = nullptr;

// A process that exits with an object still open removes it (a program ending with its windows'
// bitmaps open would leave them in the machine's shared memory); a child forked from the creator
// that exits removes none of its parent's.
TEST(Dib, SharedObjectsLeftOpenGoWhenTheirCreatorExits) {
    // By exit(), and by _exit() after the removal a program's own kill handler calls.
    for (const bool handler : {false, true}) {
        SCOPED_TRACE(handler ? "_exit after the removal" : "exit");
        const std::string left = "/ksmshm_left_" + std::to_string(getpid());
        const std::string kept = "/ksmshm_kept_" + std::to_string(getpid());
        KsmSharedObject *parents = win32_create_shared_object(kept.c_str(), 10);
        ASSERT_NE(parents, nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            left_open = win32_create_shared_object(left.c_str(), 10);
            if (handler) {
                ksm_remove_owned_shared_objects();
                _exit(left_open != nullptr ? 0 : 3);
            }
            exit(left_open != nullptr ? 0 : 3);
        }
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        KsmSharedObject *gone = win32_open_shared_object(left.c_str());
        EXPECT_EQ(gone, nullptr) << left << " outlived its creator";
        if (gone != nullptr) {
            win32_close_shared_object(gone, nullptr);
            shm_unlink(left.c_str());
        }
        KsmSharedObject *still = win32_open_shared_object(kept.c_str());
        EXPECT_NE(still, nullptr) << "the child's end removed its parent's " << kept;
        win32_close_shared_object(still, nullptr);
        EXPECT_EQ(win32_close_shared_object(parents, nullptr), 1);
    }
}

TEST(Dib, SizesTheHeaderCannotHoldAreRefused) {
    EXPECT_EQ(ea_dib(0, 10, nullptr, nullptr), nullptr);
    EXPECT_EQ(ea_dib(10, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(ea_dib(100000, 100000, nullptr, nullptr), nullptr);
    ksm_hdib top_down = ea_dib(3, -2, nullptr, nullptr);
    ASSERT_NE(top_down, nullptr);
    EXPECT_EQ(dib_get_info_header(top_down)->biSizeImage, 24u);
    ef_dib(top_down);
}

TEST(Dib, CopyRunsTheOtherWay) {
    KsmBitmapInfoHeader src[2] = {};
    dib_setup_info_header(&src[0], 1, -2, 24, 1);
    uint8_t *rows = reinterpret_cast<uint8_t *>(&src[1]);
    memcpy(rows, "\x01\x02\x03\x00\x04\x05\x06\x00", 8);
    ksm_hdib copy = ea_dib_copy(&src[0]);
    ASSERT_NE(copy, nullptr);
    KsmBitmapInfoHeader *h = dib_get_info_header(copy);
    EXPECT_EQ(h->biHeight, 2);
    const uint8_t *p = reinterpret_cast<const uint8_t *>(h) + 40;
    EXPECT_EQ(p[0], 4);
    EXPECT_EQ(p[4], 1);
    ef_dib(copy);
}

TEST(Dib, Palettes) {
    KsmRgbQuad fixed[256];
    Generate256color(fixed);
    EXPECT_EQ(fixed[0].rgbRed, 0);
    EXPECT_EQ(fixed[9].rgbRed, 32);
    EXPECT_EQ(fixed[9].rgbGreen, 32);
    EXPECT_EQ(fixed[255].rgbRed, 224);
    EXPECT_EQ(fixed[255].rgbGreen, 224);
    EXPECT_EQ(fixed[255].rgbBlue, 192);

    struct {
        KsmBitmapInfoHeader h;
        KsmRgbQuad table[16];
    } eight{};
    dib_setup_info_header(&eight.h, 4, 4, 8, 1);
    eight.h.biClrUsed = 16;
    eight.table[3] = KsmRgbQuad{1, 2, 3, 0};
    KsmLogPalette *p = CreateBIPalette(&eight.h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->palVersion, 0x300);
    EXPECT_EQ(p->palNumEntries, 16);
    EXPECT_EQ(p->palPalEntry[3].peRed, 3);
    EXPECT_EQ(p->palPalEntry[3].peBlue, 1);
    safe_free(p);

    KsmBitmapInfoHeader h{};
    dib_setup_info_header(&h, 4, 4, 24, 1);
    p = CreateBIPalette(&h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->palNumEntries, 256);
    EXPECT_EQ(p->palPalEntry[255].peBlue, 192);
    safe_free(p);
    dib_setup_info_header(&h, 4, 4, 16, 1);
    h.biClrUsed = 0;
    EXPECT_EQ(CreateBIPalette(&h), nullptr);
    h.biSize = 12;
    EXPECT_EQ(CreateBIPalette(&h), nullptr);
}

} // namespace
