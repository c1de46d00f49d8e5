// Native printing's band memory against a recording painter: bands of 100 lines at their page
// positions, bottom-up rows of blue, green and red, a failed band ending the page as a failure.
#include "native_print.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

struct Drawn {
    int32_t top, lines, width;
    std::vector<uint32_t> first_line; // the band's first line read back as pixels
};

class RecordingPainter final : public ksmhe::BandPainter {
  public:
    RecordingPainter(std::vector<Drawn> &drawn, int fail_at) : drawn_(drawn), fail_at_(fail_at) {}
    bool begin(int32_t, int32_t) override { return true; }
    bool draw(const ksmhe::Band &b) override {
        if (static_cast<int>(drawn_.size()) == fail_at_)
            return false;
        Drawn d{b.top, b.lines, b.width, {}};
        // Bottom-up: the band's first line is its last row.
        const uint8_t *row = b.rows + static_cast<size_t>(b.lines - 1) * b.stride;
        for (int32_t i = 0; i < b.width; ++i)
            d.first_line.push_back(static_cast<uint32_t>(row[3 * i + 2]) << 16 |
                                   static_cast<uint32_t>(row[3 * i + 1]) << 8 | row[3 * i]);
        drawn_.push_back(d);
        return true;
    }
    bool end() override { return true; }

  private:
    std::vector<Drawn> &drawn_;
    int fail_at_;
};

std::vector<uint32_t> line_of(int32_t index, int32_t width) {
    std::vector<uint32_t> line(static_cast<size_t>(width));
    for (int32_t i = 0; i < width; ++i)
        line[static_cast<size_t>(i)] = 0xAB000000u | static_cast<uint32_t>(index * 4096 + i);
    return line;
}

TEST(NativePrinting, LinesAreDrawnInBandsOfAHundred) {
    const struct {
        int32_t lines;
        std::vector<std::pair<int32_t, int32_t>> bands; // top, lines
    } cases[] = {
        {250, {{0, 100}, {100, 100}, {200, 50}}},
        {100, {{0, 100}}},
        {1, {{0, 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines);
        std::vector<Drawn> drawn;
        ksmhe::NativePrinter printer(std::make_unique<RecordingPainter>(drawn, -1));
        ASSERT_TRUE(printer.start_page(5, c.lines));
        for (int32_t i = 0; i < c.lines; ++i)
            printer.put_line(i, line_of(i, 5).data());
        EXPECT_TRUE(printer.end_page());
        ASSERT_EQ(drawn.size(), c.bands.size());
        for (size_t k = 0; k < drawn.size(); ++k) {
            EXPECT_EQ(drawn[k].top, c.bands[k].first);
            EXPECT_EQ(drawn[k].lines, c.bands[k].second);
            // The height byte is dropped; the band's first line is the page's line at its top.
            auto want = line_of(drawn[k].top, 5);
            for (auto &p : want)
                p &= 0x00FFFFFFu;
            EXPECT_EQ(drawn[k].first_line, want);
        }
    }
}

TEST(NativePrinting, PixelBytesAndAFailedBand) {
    std::vector<Drawn> drawn;
    {
        // 0x00112233 is stored as the bytes 33 22 11.
        class Bytes final : public ksmhe::BandPainter {
          public:
            explicit Bytes(std::vector<uint8_t> &out) : out_(out) {}
            bool begin(int32_t, int32_t) override { return true; }
            bool draw(const ksmhe::Band &b) override {
                out_.assign(b.rows, b.rows + b.stride);
                return true;
            }
            bool end() override { return true; }
            std::vector<uint8_t> &out_;
        };
        std::vector<uint8_t> bytes;
        ksmhe::NativePrinter printer(std::make_unique<Bytes>(bytes));
        const uint32_t px[2] = {0x00112233u, 0xFF445566u};
        ASSERT_TRUE(printer.start_page(2, 1));
        printer.put_line(0, px);
        ASSERT_TRUE(printer.end_page());
        ASSERT_EQ(bytes.size(), 8u); // 6 bytes padded to 8
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6),
                  (std::vector<uint8_t>{0x33, 0x22, 0x11, 0x66, 0x55, 0x44}));
    }
    // The second band cannot be drawn: the rest of the page is dropped, the page ends, and the
    // print is a failure with the print-job message.
    ksmhe::NativePrinter printer(std::make_unique<RecordingPainter>(drawn, 1));
    ASSERT_TRUE(printer.start_page(3, 350));
    for (int32_t i = 0; i < 350; ++i)
        printer.put_line(i, line_of(i, 3).data());
    EXPECT_FALSE(printer.end_page());
    EXPECT_EQ(drawn.size(), 1u);
    EXPECT_EQ(printer.take_messages(), "Couldn't complete print job!\n");
}

} // namespace
