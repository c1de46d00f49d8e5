// Quarter-turn rotation of streamed images, in memory and through tile files, judged against a
// plain reference turn and against pamflip.

#include "kestrum/engine/rotate.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using kestrum_test::EnvGuard;
using kestrum_test::TempDir;

// An image of cells x lines cells of `size` bytes, every byte different along a line.
struct Image {
    int32_t cells, lines, size;
    std::vector<uint8_t> bytes;
    Image(int32_t c, int32_t l, int32_t s) : cells(c), lines(l), size(s), bytes(size_t(c) * l * s) {
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    }
    // The image turned a quarter anticlockwise: line (cells - 1 - c), cell l from line l, cell c.
    std::vector<uint8_t> turned() const {
        std::vector<uint8_t> out(bytes.size());
        for (int32_t l = 0; l < lines; ++l)
            for (int32_t c = 0; c < cells; ++c)
                std::memcpy(&out[(size_t(cells - 1 - c) * lines + l) * size],
                            &bytes[(size_t(l) * cells + c) * size], size);
        return out;
    }
};

// Feeds an image line by line; `short_at` and `zero_at` make one line fail.
struct Feeder {
    const Image *image;
    int32_t next = 0;
    int32_t short_at = -1, zero_at = -1;
};

int32_t feed(void *arg, void *buffer, int32_t cells) {
    Feeder *f = static_cast<Feeder *>(arg);
    EXPECT_EQ(cells, f->image->cells);
    EXPECT_LT(f->next, f->image->lines) << "read past the input";
    if (f->next == f->zero_at || f->next >= f->image->lines)
        return 0;
    const size_t line = size_t(f->image->cells) * f->image->size;
    std::memcpy(buffer, &f->image->bytes[f->next * line], line);
    return f->next++ == f->short_at ? cells - 1 : cells;
}

// The user's private temporary directory, where the tile files go.
std::string private_dir() {
    char *probe = KSM_tempname(nullptr, "probe");
    std::string dir = probe ? probe : "";
    if (probe) {
        unlink(probe);
        safe_free(probe);
    }
    return dir.substr(0, dir.find_last_of('/'));
}

int tile_files() {
    int count = 0;
    DIR *d = opendir(private_dir().c_str());
    if (d == nullptr)
        return 0;
    while (dirent *e = readdir(d))
        count += std::strncmp(e->d_name, "ksm_rotate_", 11) == 0;
    closedir(d);
    return count;
}

// Rotates the image and returns the output lines joined; -1 in *code on an error.
std::vector<uint8_t> rotate(const Image &image, int32_t tile, int *mode = nullptr) {
    Feeder feeder{&image};
    KsmRotate *h = nullptr;
    EXPECT_EQ(ksm_rotate_open(&h, image.cells, image.lines, image.size, feed, &feeder, tile,
                              nullptr, nullptr, 0, 0),
              0)
        << KSS_error_text();
    if (h == nullptr)
        return {};
    if (mode)
        *mode = h->mode;
    const size_t line = size_t(image.lines) * image.size;
    std::vector<uint8_t> out(size_t(image.cells) * line);
    for (int32_t n = 0; n < image.cells; ++n)
        EXPECT_EQ(ksm_rotate_read(h, &out[n * line], image.lines), 0) << KSS_error_text();
    // Past the last line: 0 and nothing written.
    std::vector<uint8_t> untouched(line + 1, 0xA5);
    EXPECT_EQ(ksm_rotate_read(h, untouched.data(), image.lines), 0);
    EXPECT_EQ(untouched, std::vector<uint8_t>(line + 1, 0xA5));
    EXPECT_EQ(tile_files(), 0) << "tile files left after the last line";
    ksm_rotate_close(h);
    return out;
}

class Rotate : public testing::Test {
  protected:
    TempDir tmp;
    EnvGuard ksmtmp{"KSMTMP", tmp.path().c_str()};
    EnvGuard runtime{"XDG_RUNTIME_DIR", nullptr};
};

TEST_F(Rotate, TurnsEveryCellSizeInMemoryAndThroughTiles) {
    struct Case {
        int32_t cells, lines, tile;
        int mode; // 0 in memory, 1 tiles in files
    } cases[] = {
        {3, 2, 4, 0},
        {4, 4, 4, 0},
        {10, 7, 4, 1},
        {8, 8, 4, 1},
        {1, 9, 4, 1},
        {9, 1, 4, 1},
        {5, 5, 1, 1},
        {37, 23, 8, 1},
        // Blocks of 64 cells and lines with squares of cells cut at both edges.
        {150, 70, 160, 0},
        {131, 77, 64, 1},
    };
    for (int32_t size : {1, 2, 4, 8}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.cells << "x" << c.lines << " tile " << c.tile << " cell " << size);
            Image image(c.cells, c.lines, size);
            int mode = -1;
            EXPECT_EQ(rotate(image, c.tile, &mode), image.turned());
            EXPECT_EQ(mode, c.mode);
        }
    }
}

TEST_F(Rotate, SmallImageOutputLineZeroIsLastInputColumn) {
    Image image(3, 2, 4);
    std::vector<uint8_t> out = rotate(image, 4);
    ASSERT_EQ(out.size(), 24u);
    EXPECT_EQ(std::memcmp(&out[0], &image.bytes[2 * 4], 4), 0);       // line 0, cell 2
    EXPECT_EQ(std::memcmp(&out[4], &image.bytes[(3 + 2) * 4], 4), 0); // line 1, cell 2
}

TEST_F(Rotate, TileWidthsPutTheRemainderFirst) {
    Image image(10, 5, 1);
    Feeder feeder{&image};
    KsmRotate *h = nullptr;
    ASSERT_EQ(ksm_rotate_open(&h, 10, 5, 1, feed, &feeder, 4, nullptr, nullptr, 1, 0), 0);
    EXPECT_EQ(h->mode, 2);
    ASSERT_EQ(h->across, 3);
    ASSERT_EQ(h->down, 2);
    EXPECT_EQ(h->by_input[0].width, 2);
    EXPECT_EQ(h->by_input[1].width, 4);
    EXPECT_EQ(h->by_input[2].width, 4);
    EXPECT_EQ(h->by_input[0].height, 4);
    EXPECT_EQ(h->by_input[3].height, 1);
    ksm_rotate_close(h);
    EXPECT_EQ(tile_files(), 0);
}

TEST_F(Rotate, AgreesWithPamflip) {
    for (int32_t size : {1, 2, 4, 8}) {
        // Cells of `size` bytes are tuples of `size` one-byte samples.
        Image image(45, 30, size);
        const std::string in = tmp.file("in.pam"), out = tmp.file("out.pam");
        std::string header =
            "P7\nWIDTH 45\nHEIGHT 30\nDEPTH " + std::to_string(size) + "\nMAXVAL 255\nENDHDR\n";
        kestrum_test::write_file(in, header + std::string(image.bytes.begin(), image.bytes.end()));
        int status = 0;
        kestrum_test::command_output("pamflip -r90 " + kestrum_test::shell_quote(in) + " > " +
                                         kestrum_test::shell_quote(out),
                                     status);
        ASSERT_EQ(status, 0);
        std::string flipped = kestrum_test::read_file(out);
        std::string want_header =
            "P7\nWIDTH 30\nHEIGHT 45\nDEPTH " + std::to_string(size) + "\nMAXVAL 255\n";
        ASSERT_EQ(flipped.compare(0, want_header.size(), want_header), 0) << flipped.substr(0, 60);
        const size_t data = flipped.find("ENDHDR\n") + 7;
        std::vector<uint8_t> want(flipped.begin() + data, flipped.end());
        EXPECT_EQ(rotate(image, 16), want) << size;
    }
}

TEST_F(Rotate, ReadFailuresAreReportedAndLeaveNoFiles) {
    struct Case {
        int32_t cells, lines, tile, short_at, zero_at;
        const char *text;
    } cases[] = {
        {10, 9, 4, 5, -1, "read_func() failed"},
        {10, 9, 4, -1, 0, "broken pipe"},
        {3, 3, 4, 2, -1, "read_func() failed"},
        {3, 3, 4, -1, 1, "broken pipe"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Image image(c.cells, c.lines, 2);
        Feeder feeder{&image};
        feeder.short_at = c.short_at;
        feeder.zero_at = c.zero_at;
        KsmRotate *h = nullptr;
        ASSERT_EQ(
            ksm_rotate_open(&h, c.cells, c.lines, 2, feed, &feeder, c.tile, nullptr, nullptr, 0, 0),
            0);
        std::vector<uint8_t> line(c.lines * 2);
        EXPECT_EQ(ksm_rotate_read(h, line.data(), c.lines), KSS_ERR_READ_ERROR);
        EXPECT_NE(std::string(KSS_error_text()).find(c.text), std::string::npos)
            << KSS_error_text();
        // The stream is not read on past the failure.
        const int32_t read_so_far = feeder.next;
        EXPECT_EQ(ksm_rotate_read(h, line.data(), c.lines), KSS_ERR_READ_ERROR);
        EXPECT_EQ(feeder.next, read_so_far);
        ksm_rotate_close(h);
        EXPECT_EQ(tile_files(), 0);
    }
}

TEST_F(Rotate, ClosingHalfWayDeletesTheTiles) {
    Image image(20, 20, 4);
    Feeder feeder{&image};
    KsmRotate *h = nullptr;
    ASSERT_EQ(ksm_rotate_open(&h, 20, 20, 4, feed, &feeder, 4, nullptr, nullptr, 0, 0), 0);
    std::vector<uint8_t> line(20 * 4);
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(ksm_rotate_read(h, line.data(), 20), 0);
    EXPECT_GT(tile_files(), 0);
    ksm_rotate_close(h);
    EXPECT_EQ(tile_files(), 0);
}

TEST_F(Rotate, OpenRefusals) {
    Image image(4, 4, 4);
    Feeder feeder{&image};
    KsmRotate *h = nullptr;
    {
        EnvGuard unset("KSMTMP", nullptr);
        EXPECT_EQ(ksm_rotate_open(&h, 4, 4, 4, feed, &feeder, 2, nullptr, nullptr, 0, 0),
                  KSS_ERR_INTERNAL_ERROR);
        EXPECT_NE(std::string(KSS_error_text()).find("$KSMTMP not set"), std::string::npos);
        EXPECT_EQ(h, nullptr);
    }
    EXPECT_EQ(ksm_rotate_open(&h, 4, 4, 3, feed, &feeder, 2, nullptr, nullptr, 0, 0),
              KSS_ERR_INTERNAL_ERROR);
    EXPECT_EQ(ksm_rotate_open(&h, 0, 4, 4, feed, &feeder, 2, nullptr, nullptr, 0, 0),
              KSS_ERR_INTERNAL_ERROR);
    // A tile table beyond the cap (2^31 - 1 cells on a side in tiles of one cell) is refused
    // before any memory is taken for it.
    EXPECT_EQ(
        ksm_rotate_open(&h, 2147483647, 2147483647, 1, feed, &feeder, 1, nullptr, nullptr, 0, 0),
        KSS_ERR_INTERNAL_ERROR);
    EXPECT_NE(std::string(KSS_error_text()).find("Too many tiles"), std::string::npos)
        << KSS_error_text();
    EXPECT_EQ(h, nullptr);
    // Tiles of 8-byte cells, 23170 on a side (just under 4 GiB each), 10000 across and 2 down
    // need some 86 TB: more than the disk holds. Nothing is mapped before the check.
    EXPECT_EQ(
        ksm_rotate_open(&h, 23170 * 10000, 23171, 8, feed, &feeder, 23170, nullptr, nullptr, 0, 0),
        KSS_ERR_INTERNAL_ERROR);
    EXPECT_NE(std::string(KSS_error_text()).find("for temp files"), std::string::npos)
        << KSS_error_text();
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(tile_files(), 0);
}

TEST_F(Rotate, ShortRequestsGetThePartAsked) {
    Image image(9, 10, 1);
    Feeder feeder{&image};
    KsmRotate *h = nullptr;
    ASSERT_EQ(ksm_rotate_open(&h, 9, 10, 1, feed, &feeder, 4, nullptr, nullptr, 0, 0), 0);
    std::vector<uint8_t> want = image.turned();
    std::vector<uint8_t> line(16, 0xEE);
    ASSERT_EQ(ksm_rotate_read(h, line.data(), 6), 0);
    EXPECT_EQ(std::vector<uint8_t>(line.begin(), line.begin() + 6),
              std::vector<uint8_t>(want.begin(), want.begin() + 6));
    EXPECT_EQ(line[6], 0xEE);
    // A request beyond the line gets the line and no more.
    ASSERT_EQ(ksm_rotate_read(h, line.data(), 16), 0);
    EXPECT_EQ(std::vector<uint8_t>(line.begin(), line.begin() + 10),
              std::vector<uint8_t>(want.begin() + 10, want.begin() + 20));
    EXPECT_EQ(line[10], 0xEE);
    ksm_rotate_close(h);
}

} // namespace

namespace {

TEST_F(Rotate, ProgressGoesToTheLibraryErrorStream) {
    struct Case {
        int32_t cells, tile;
        const char *first;
    } cases[] = {{3, 4, ": Single tile memory rotate.\n"}, {9, 4, ": Multi-tile file rotate.\n"}};
    for (const Case &c : cases) {
        Image image(c.cells, 3, 1);
        Feeder feeder{&image};
        std::string text = kestrum_test::capture_library_errors([&] {
            KsmRotate *h = nullptr;
            ASSERT_EQ(
                ksm_rotate_open(&h, c.cells, 3, 1, feed, &feeder, c.tile, nullptr, nullptr, 0, 1),
                0);
            std::vector<uint8_t> line(3);
            for (int32_t n = 0; n < c.cells; ++n)
                ASSERT_EQ(ksm_rotate_read(h, line.data(), 3), 0);
            ksm_rotate_close(h);
        });
        EXPECT_NE(text.find(c.first), std::string::npos) << text;
        EXPECT_NE(text.find(": Reading and rotating input image.\n"), std::string::npos) << text;
    }
}

} // namespace
