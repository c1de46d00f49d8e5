// The renderer over an in-memory source: view clipping and its errors, the debounced request,
// partial images, the pixel packing of every depth and the ordered dither at 8 bits.

#include "kestrum_ng/ksm_device.h"
#include "kestrum_ng/ksm_renderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A source of one colour over the world rectangle (0, 100)-(100, 0); it records each read.
class FlatFile : public IKSMFile {
  public:
    uint8_t blue = 0xFF, green = 0x80, red = 0x00;
    std::atomic<int> reads{0};
    std::atomic<unsigned> width{0}, height{0};
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool IsProgressive() const override { return false; }
    bool SetCallbackClient(IKSMImageCallback *) const override { return false; }
    CKSMError SetView(unsigned, unsigned, CKSMDSCoord &, CKSMDSCoord &) override { return 0; }
    CKSMError BeginRead(unsigned w, unsigned h, CKSMDSCoord &tl, CKSMDSCoord &br, CellType,
                        bool) override {
        width = w, height = h;
        x0 = tl.GetX(), y0 = tl.GetY(), x1 = br.GetX(), y1 = br.GetY();
        reads.fetch_add(1);
        return 0;
    }
    void EndRead() const override {}
    CKSMError ReadLineRGB(unsigned char *line) override {
        for (unsigned i = 0; i < width; ++i)
            line[i * 3] = blue, line[i * 3 + 1] = green, line[i * 3 + 2] = red;
        return 0;
    }
    CKSMError ReadLineARGB(unsigned int *, unsigned char) override { return 1; }
    CKSMError ReadLineBIL(unsigned char **) override { return 1; }
    CKSMString GetDatum() override { return CKSMString("RAW"); }
    CKSMString GetProjection() override { return CKSMString("RAW"); }
    CKSMString GetUnits() override { return CKSMString("METERS"); }
    double GetOriginX() const override { return 0; }
    double GetOriginY() const override { return 100; }
    double GetCellSizeX() const override { return 1; }
    double GetCellSizeY() const override { return 1; }
    CKSMError GetMaxExtents(double *a, double *b, double *c, double *d, bool) override {
        *a = 0, *b = 100, *c = 100, *d = 0;
        return 0;
    }
    unsigned GetWidth() const override { return 100; }
    unsigned GetHeight() const override { return 100; }
};

// A flat source that takes its time over each line and says when it is deleted.
class SlowFile : public FlatFile {
  public:
    explicit SlowFile(std::atomic<bool> &gone) : m_gone(gone) {}
    ~SlowFile() override { m_gone.store(true); }
    CKSMError ReadLineRGB(unsigned char *line) override {
        std::this_thread::sleep_for(2ms);
        return FlatFile::ReadLineRGB(line);
    }

  private:
    std::atomic<bool> &m_gone;
};

class Heights final : public IKSMImageCallback {
  public:
    virtual ~Heights() = default;
    void OnImageReady(int, int h, double, double, double, double) override {
        std::lock_guard<std::mutex> hold(lock);
        seen.push_back(h);
    }
    std::vector<int> get() {
        std::lock_guard<std::mutex> hold(lock);
        return seen;
    }
    bool wait_for_first() {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard<std::mutex> hold(lock);
                if (!seen.empty())
                    return true;
            }
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    bool wait_for(int h) {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard<std::mutex> hold(lock);
                if (!seen.empty() && seen.back() == h)
                    return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    std::mutex lock;
    std::vector<int> seen;
};

TEST(CKSMRenderer, EmptyAndOutsideViewsAreError12) {
    CKSMRenderer renderer;
    CKSMError e = renderer.SetView(0, 100, 0, 100, 100, 0);
    EXPECT_EQ(e.GetErrorNumber(), 12);
    EXPECT_EQ(e.GetErrorMessage()->GetStdString(), "Width and height must be greater than zero.");
    auto *file = new FlatFile;
    renderer.SetFile(file);
    e = renderer.SetView(50, 50, 200, 100, 300, 0); // wholly to the right of the extents
    EXPECT_EQ(e.GetErrorNumber(), 12);
    EXPECT_EQ(file->reads.load(), 0);
    unsigned histogram[256];
    unsigned char lut[256];
    EXPECT_FALSE(renderer.GetHistogram(0, histogram));
    EXPECT_FALSE(renderer.SetLUT(0, lut));
    // No image yet: Draw is a success that draws nothing.
    CKSMMemoryDevice device(4, 4, 24);
    KSMRect rect{0, 0, 4, 4};
    EXPECT_TRUE(renderer.Draw(&device, &rect, 0, 100, 100, 0).Success());
    EXPECT_EQ(device.GetPixel(0, 0), 0u);
}

TEST(CKSMRenderer, ClipsToTheExtentsDebouncesAndHandsOverPartialImages) {
    Heights heights; // outlives the renderer's worker, which calls it
    CKSMRenderer renderer;
    auto *file = new FlatFile;
    renderer.SetFile(file);
    renderer.SetProgressiveUpdateListener(&heights);
    // Twice the extents on each side: clipped to them, the pixel size halved.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(renderer.SetView(600, 600, -100, 200, 200, -100).Success());
        std::this_thread::sleep_for(30ms);
    }
    ASSERT_TRUE(heights.wait_for(200));
    EXPECT_EQ(file->reads.load(), 1); // one read for the burst
    EXPECT_EQ(file->width.load(), 200u);
    EXPECT_EQ(file->height.load(), 200u);
    EXPECT_DOUBLE_EQ(file->x0, 0);
    EXPECT_DOUBLE_EQ(file->y0, 100);
    EXPECT_DOUBLE_EQ(file->x1, 100);
    EXPECT_DOUBLE_EQ(file->y1, 0);
    EXPECT_EQ(heights.get(), (std::vector<int>{75, 150, 200}));
    EXPECT_EQ(renderer.GetPercentComplete(), 100);
}

// A file replaced while the worker reads it (here by none, which drops the renderer's only
// reference) lives until that read has ended, and goes then.
TEST(CKSMRenderer, AFileReplacedDuringAReadLivesUntilTheReadEnds) {
    std::atomic<bool> gone{false};
    Heights heights;
    CKSMRenderer renderer;
    renderer.SetProgressiveUpdateListener(&heights);
    renderer.SetFile(new SlowFile(gone));
    ASSERT_TRUE(renderer.SetView(100, 300, 0, 100, 100, 0).Success());
    ASSERT_TRUE(heights.wait_for_first()); // the first partial image: 75 of 300 lines read
    renderer.SetFile(nullptr);
    ASSERT_LT(heights.get().back(), 300) << "the read ended before the file was replaced";
    EXPECT_FALSE(gone.load());
    ASSERT_TRUE(heights.wait_for(300));
    for (int i = 0; i < 200 && !gone.load(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(gone.load());
}

// Draws the flat image at every depth; the 16-bit word of (blue FF, green 80, red 00) is 0x041F.
TEST(CKSMRenderer, PacksEveryDepthAndDithersToThePalette) {
    Heights heights;
    CKSMRenderer renderer;
    auto *file = new FlatFile;
    renderer.SetFile(file);
    renderer.SetProgressiveUpdateListener(&heights);
    ASSERT_TRUE(renderer.SetView(8, 8, 0, 100, 100, 0).Success());
    ASSERT_TRUE(heights.wait_for(8));
    KSMRect rect{0, 0, 8, 8};
    struct Case {
        int depth;
        bool describes;
        uint32_t word;
    } cases[] = {{16, true, 0x041F},
                 {16, false, 0x041F},
                 {15, true, (0x80 >> 3) << 5 | 0x1F},
                 {15, false, (0x80 >> 3) << 5 | 0x1F},
                 {32, true, 0x0080FF}};
    for (const Case &c : cases) {
        CKSMMemoryDevice device(8, 8, c.depth, c.describes);
        ASSERT_TRUE(renderer.Draw(&device, &rect, 0, 100, 100, 0).Success());
        const uint8_t *row = device.Pixels().Row(3);
        const uint32_t word = c.depth == 32 ? row[12] | row[13] << 8 | row[14] << 16 | row[15] << 24
                                            : row[8] | row[9] << 8;
        EXPECT_EQ(word, c.word) << c.depth << " bits, describes " << c.describes;
    }
    // 8 bits over the palette of all 256 greys: 128 dithers to level 15 or 16 by the matrix.
    KSMPaletteEntry grey[256];
    for (int i = 0; i < 256; ++i)
        grey[i].red = grey[i].green = grey[i].blue = static_cast<uint8_t>(i);
    file->blue = file->green = file->red = 128;
    ASSERT_TRUE(renderer.SetView(8, 8, 0, 100, 100, 0).Success());
    std::this_thread::sleep_for(400ms);
    CKSMMemoryDevice no_palette(8, 8, 8);
    ASSERT_TRUE(renderer.Draw(&no_palette, &rect, 0, 100, 100, 0).Success());
    EXPECT_EQ(no_palette.Pixels().Row(0)[0], 0); // no palette: nothing drawn
    CKSMMemoryDevice eight(8, 8, 8);
    eight.SetPalette(grey, true);
    ASSERT_TRUE(renderer.Draw(&eight, &rect, 0, 100, 100, 0).Success());
    const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const int level = bayer[y % 4][x % 4] >= 8 ? 16 : 15;
            EXPECT_EQ(eight.Pixels().Row(y)[x], level * 255 / 31) << x << "," << y;
        }
}

} // namespace
