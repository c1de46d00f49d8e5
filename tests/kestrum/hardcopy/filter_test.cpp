// The hardcopy filter helpers: settings and gains, the stream header and lines, the dithers and
// the pieces of a filter's own dither.
#include "hardcopy/filter_stream.h"
#include "kestrum/hardcopy/ksmhe_filter.h"
#include "test_support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The cast to unsigned comes first so that the shifts are well defined for negative values too.
// Bytes go out lowest first whatever the host's own order, and the length given to the string
// keeps zero bytes: le32(2) is 02 00 00 00.
std::string le32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    const char b[4] = {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                       static_cast<char>(u >> 24)};
    return std::string(b, 4);
}

// Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. Parts must lie in 0 to 255, or
// they run into their neighbour.
uint32_t rgb(int r, int g, int b) {
    return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
}

// A stream in a pipe; the reader's descriptor. The whole stream must fit the pipe's buffer.
struct Stream {
    // The write end is closed before anyone reads, so a reader that wants more than was written
    // meets the end of the stream instead of waiting. The cut streams below depend on that.
    explicit Stream(const std::string &bytes) {
        EXPECT_EQ(pipe(fds), 0);
        EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fds[1]);
    }
    ~Stream() { close(fds[0]); }
    int fd() const { return fds[0]; }
    int fds[2];
};

std::string image(int w, int h, uint32_t pixel) {
    std::string s = le32(w) + le32(h);
    for (int i = 0; i < w * h; ++i)
        s += le32(static_cast<int32_t>(pixel));
    return s;
}

// A zeroed state stands for a filter whose settings were not given. A test sets the fields it
// wants before init, which settles the rest. The destructor's body runs before the members go, so
// the state is freed while its stream is still open.
struct State {
    State() { memset(&s, 0, sizeof s); }
    char name[11] = "testfilter";
    ~State() { ksmhe_filter_free(&s); }
    // Library messages are caught while the header is read and go to errors if the caller wants
    // them. The pipe is kept in the state, so that line() goes on reading where this stopped.
    int init(const std::string &bytes, std::string *errors = nullptr) {
        stream = std::make_unique<Stream>(bytes);
        char *argv[] = {name, nullptr};
        int r = 0;
        const std::string e = kestrum_test::capture_library_errors(
            [&] { r = hardcopy::filter_init_from(stream->fd(), 1, argv, &s); });
        if (errors)
            *errors = e;
        return r;
    }
    int line() { return hardcopy::filter_line_from(stream->fd(), &s); }
    ksmhe_filter_state s;
    std::unique_ptr<Stream> stream;
};

TEST(Filter, GainsFromThePixelSize) {
    // The gain is the area of a round dot beyond its unit square: pi * 0.707^2 - 1 = 0.5703 and pi
    // * 1^2 - 1 = 2.14159. Shared among four sides and four corners, that is 4 * 0.1426 for the
    // first and 4 * 0.4495 + 4 * 0.0858 for the second. Size 0 gives the results of 1.414.
    struct Case {
        double size, side, corner;
    } cases[] = {{1.414, 0.1426, 0.0}, {2.0, 0.4495, 0.0858}, {0, 0.1426, 0.0}};
    for (const Case &c : cases) {
        State st;
        st.s.pixel_size = c.size;
        st.s.verbosity = 1;
        std::string errors;
        ASSERT_EQ(st.init(image(1, 1, 0), &errors), 0);
        EXPECT_NEAR(st.s.side_gain, c.side, 1e-4) << c.size;
        EXPECT_NEAR(st.s.corner_gain, c.corner, 1e-4) << c.size;
        EXPECT_NE(errors.find(c.size == 2.0 ? "dot gain is 2.14159" : "dot gain is 0.5703"),
                  std::string::npos)
            << errors;
    }
    State bad;
    // A size out of range does not make init fail: it is reported and replaced by 1.414.
    bad.s.pixel_size = 3.5;
    std::string errors;
    ASSERT_EQ(bad.init(image(1, 1, 0), &errors), 0);
    EXPECT_EQ(bad.s.pixel_size, 1.414);
    EXPECT_NE(errors.find("Unreasonable pixel size of 3.500000"), std::string::npos);
}

TEST(Filter, DitherSizesAndDefaults) {
    // With size 0 the resolution chooses: 100 dpi gives 3, 300 gives 5, 600 gives 7, and 0 dpi
    // counts like 300. A valid size wins over the resolution, as 3 does at 600 dpi, while 4 is
    // reported and becomes 5. Pattern 9 falls back to 4. A null message means that none is
    // checked.
    struct Case {
        int pattern, dpi, size, want_pattern, want_size;
        const char *message;
    } cases[] = {{2, 300, 0, 2, 5, nullptr},
                 {3, 100, 0, 3, 3, nullptr},
                 {2, 600, 0, 2, 7, nullptr},
                 {2, 0, 0, 2, 5, nullptr},
                 {2, 300, 4, 2, 5, "Invalid dither size set"},
                 {3, 600, 3, 3, 3, nullptr},
                 {9, 300, 0, 4, 5, "Invalid dither pattern"},
                 {1, 300, 5, 1, 5, "will be ignored"}};
    for (const Case &c : cases) {
        State st;
        st.s.pattern = c.pattern;
        st.s.dpi = c.dpi;
        st.s.dither_size = c.size;
        std::string errors;
        ASSERT_EQ(st.init(image(1, 1, 0), &errors), 0);
        EXPECT_EQ(st.s.pattern, c.want_pattern);
        EXPECT_EQ(st.s.dither_size, c.want_size) << c.pattern << " " << c.dpi << " " << c.size;
        if (c.message)
            EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    }
}

TEST(Filter, HeaderAndLineFailures) {
    // Widths run from 1 to 32767, and a header cut after six of its eight bytes fails like a bad
    // width. The last case carries no pixels and still succeeds, since init needs the header
    // alone.
    struct Case {
        std::string bytes;
        int result;
    } cases[] = {{le32(1) + std::string("\0\0", 2), 2},
                 {le32(0) + le32(5), 2},
                 {le32(32768) + le32(1), 2},
                 {le32(32767) + le32(1), 0}};
    for (const Case &c : cases) {
        State st;
        std::string errors;
        EXPECT_EQ(st.init(c.bytes, &errors), c.result);
        if (c.result == 2)
            EXPECT_NE(errors.find("testfilter: "), std::string::npos);
    }
    State st;
    ASSERT_EQ(st.init(le32(2) + le32(2) + le32(0) + le32(0) + le32(0)), 0);
    EXPECT_EQ(st.line(), 0);
    std::string errors = kestrum_test::capture_library_errors([&] { EXPECT_EQ(st.line(), 1); });
    EXPECT_EQ(errors, "testfilter: Unable to read scan line #2.\n");
}

TEST(Filter, ThresholdAndMatrixPatterns) {
    State one;
    one.s.pattern = 1;
    // Low red sets bit 0 of the output, low green bit 1 and low blue bit 2. The cut lies between
    // 128 and 129, so the first pixel gives 1 + 4 = 5, the second 2, and black 7.
    ASSERT_EQ(one.init(le32(3) + le32(1) + le32(static_cast<int32_t>(rgb(128, 129, 0))) +
                       le32(static_cast<int32_t>(rgb(255, 0, 200))) +
                       le32(static_cast<int32_t>(rgb(0, 0, 0)))),
              0);
    ASSERT_EQ(one.line(), 0);
    EXPECT_EQ(one.s.output[0], 5);
    EXPECT_EQ(one.s.output[1], 2);
    EXPECT_EQ(one.s.output[2], 7);

    // Without dot gain the threshold of the i-th dot is i/n^2 of full scale.
    State m;
    m.s.pattern = 2;
    m.s.dither_size = 3;
    m.s.pixel_size = 1.128; // pi r^2 just below 1: no gain
    ASSERT_EQ(m.init(image(3, 3, rgb(128, 128, 128))), 0);
    EXPECT_EQ(m.s.threshold[1][1], 255 / 9);     // order 1
    EXPECT_EQ(m.s.threshold[0][2], 255);         // order 9
    EXPECT_EQ(m.s.threshold[0][0], 8 * 255 / 9); // order 8
    // The pixels are grey, so a dot gets all three inks, 7, or none. Orders 1 to 4 have the
    // thresholds 28, 56, 85 and 113, which 127 reaches; order 5 has 141.
    int inked = 0;
    for (int y = 0; y < 3; ++y) {
        ASSERT_EQ(m.line(), 0);
        for (int x = 0; x < 3; ++x)
            inked += m.s.output[x] == 7;
    }
    EXPECT_EQ(inked, 4); // 255 - 128 = 127 reaches the thresholds of orders 1 to 4
}

TEST(Filter, ErrorDiffusionInksTheGreyLevel) {
    for (int pattern : {4, 5}) {
        State st;
        st.s.pattern = pattern;
        st.s.pixel_size = 1.128;
        const int w = 64, h = 64;
        std::string bytes = le32(w) + le32(h);
        for (int i = 0; i < w * h; ++i)
            bytes += le32(static_cast<int32_t>(rgb(191, 64, 255)));
        // The stream is larger than a pipe holds: write it from a thread of its own.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // Writing and reading overlap, so neither side waits for the other for good, and closing
        // the write end marks the end of the stream.
        std::thread writer([&] {
            EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()),
                      static_cast<ssize_t>(bytes.size()));
            close(fds[1]);
        });
        char name[] = "f";
        char *argv[] = {name, nullptr};
        // The pipe is read directly and not through State::init, whose Stream would write
        // everything before the reading starts.
        ASSERT_EQ(hardcopy::filter_init_from(fds[0], 1, argv, &st.s), 0);
        long counts[3] = {};
        for (int y = 0; y < h; ++y) {
            ASSERT_EQ(hardcopy::filter_line_from(fds[0], &st.s), 0);
            for (int x = 0; x < w; ++x)
                for (int ch = 0; ch < 3; ++ch)
                    counts[ch] += (st.s.output[x] >> ch) & 1;
        }
        // The writer must be done before the read end closes, or its write would hit a pipe
        // without a reader.
        writer.join();
        close(fds[0]);
        const double n = w * h;
        // Ink is what the colour lacks: 255 - 191 = 64 for red and 255 - 64 = 191 for green.
        // Diffusion keeps this share only on average, hence the tolerance, but full blue must get
        // no dot at all.
        EXPECT_NEAR(counts[0] / n, 64.0 / 255, 0.02) << pattern;
        EXPECT_NEAR(counts[1] / n, 191.0 / 255, 0.02) << pattern;
        EXPECT_EQ(counts[2], 0) << pattern;
    }
}

TEST(DitherPieces, RoundingGammaAndChannels) {
    // Halves round away from zero on both sides, which a plain cast after adding 0.5 would not do
    // for -2.5.
    EXPECT_EQ(flt2i16(-2.5), -3);
    EXPECT_EQ(flt2i16(2.5), 3);
    EXPECT_EQ(flt2i16(-2.4), -2);
    uint8_t table[256];
    buildgamma(table, 255, 1.0);
    for (int i = 0; i <= 255; ++i)
        ASSERT_EQ(table[i], i);
    buildgamma(table, 255, 2.0);
    EXPECT_EQ(table[64], 128); // 255 * sqrt(64 / 255) + 0.5
    uint8_t lut[256];
    // A table that halves its input shows which types look values up: 10 becomes 5 in type 0 and
    // 255 - 5 = 250 in type 1, but 255 - 10 = 245 in type 2 and plain 10 in type 7.
    for (int i = 0; i < 256; ++i)
        lut[i] = static_cast<uint8_t>(i / 2);
    const uint32_t px[2] = {rgb(10, 20, 30), rgb(200, 100, 0)};
    int16_t out[6];
    struct Case {
        int type;
        int16_t want[6];
    } cases[] = {{0, {5, 10, 15, 100, 50, 0}},
                 {1, {250, 245, 240, 155, 205, 255}},
                 {2, {245, 235, 225, 55, 155, 255}},
                 {7, {10, 20, 30, 200, 100, 0}}};
    for (const Case &c : cases) {
        strip_n_store(px, out, lut, lut, lut, 1, c.type);
        EXPECT_EQ(0, memcmp(out, c.want, sizeof out)) << c.type;
    }
}

TEST(DitherPieces, SerpentineLine) {
    const int count = 16;
    // Three values a dot, with one spare dot at either end to take errors that leave the line, so
    // dot 1 starts at index 3.
    std::vector<int16_t> cur(3 * (count + 2), 128), next(3 * (count + 2), 0);
    uint8_t p1[2], p2[2], p3[2], k[2], bytes[3 * (count + 1)];
    dither_scanline(1, cur.data(), next.data(), count, p1, p2, p3, k, bytes, 0, 0, 1, 1, 127, 0);
    // Grey dots: all three channels on together, which the black plane takes.
    EXPECT_EQ(p1[0] | p1[1], 0);
    int on = __builtin_popcount(k[0]) + __builtin_popcount(k[1]);
    EXPECT_GE(on, 6);
    EXPECT_LE(on, 10);
    EXPECT_EQ(k[0] & 0x80, 0x80); // dot 1 (128 > 127) in the most significant bit
    EXPECT_EQ(bytes[3], 255);
    EXPECT_NE(next[3 * 1], 0); // errors were passed down
    // A coloured dot passes none of its error to grey neighbours; a grey one does.
    std::vector<int16_t> c2(9, 100), n2(9, 100);
    // One dot between two spare ones. With 200 beside 100 and 100 it counts as coloured, and both
    // lines must stay as they were.
    c2[3] = 200;
    dither_scanline(-1, c2.data(), n2.data(), 1, p1, p2, p3, k, bytes, 0, 0, 0, 0, 127, 0);
    EXPECT_EQ(c2, std::vector<int16_t>({100, 100, 100, 200, 100, 100, 100, 100, 100}));
    EXPECT_EQ(n2, std::vector<int16_t>(9, 100));
    // Now grey, the dot stays off at 100 and its whole value is the error. Going backwards, 7/16
    // goes to the dot on the left and 5/16 straight down: 100 + 31.25 gives 131.
    c2[3] = 100;
    dither_scanline(-1, c2.data(), n2.data(), 1, p1, p2, p3, k, bytes, 0, 0, 0, 0, 127, 0);
    EXPECT_EQ(c2[0], 144); // 100 + 7 * 100 / 16, rounded
    EXPECT_EQ(n2[3], 131);
}

} // namespace
