// The engine's picture arithmetic: device sizes and strips, gamma tables, the white snap and the
// stereo shift, each against values worked out by hand.
#include "geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using ksmhe::Pass;

TEST(HardcopyGeometry, SizesAndStrips) {
    // A limit of 0 means no limit, and forced dots of 0 mean that the size is computed. The last_
    // fields give the size of the final strip, which holds what the full strips leave: 600 across
    // with a limit of 256 is 256 + 256 + 88. In the plain cases 2 inches at 300 dpi give 600 dots
    // across, and the extent's ratio gives 600 * 500 / 1000 = 300 down. Fitting takes the smaller
    // of 800 / 100 and 1000 / 200, so a scale of 5 gives 500 by 1000.
    struct Case {
        const char *what;
        double w, h, inches, dpi;
        int32_t max_across, max_down;
        bool fit;
        int32_t forced_across, forced_down;
        int32_t want_across, want_down, strips_across, strips_down, last_width, last_height;
    } cases[] = {
        {"2 inches at 300 dpi", 1000, 500, 2, 300, 0, 0, false, 0, 0, 600, 300, 1, 1, 600, 300},
        {"three strips across", 1000, 500, 2, 300, 256, 0, false, 0, 0, 600, 300, 3, 1, 88, 300},
        {"exactly one strip down", 1000, 500, 2, 300, 256, 300, false, 0, 0, 600, 300, 3, 1, 88,
         300},
        {"two strips down", 1000, 500, 2, 300, 256, 299, false, 0, 0, 600, 300, 3, 2, 88, 1},
        {"fit to an 8 by 10 page", 100, 200, 0, 100, 800, 1000, true, 0, 0, 500, 1000, 1, 1, 500,
         1000},
        {"forced dots", 1000, 500, 2, 300, 256, 0, false, 320, 256, 320, 256, 2, 1, 64, 256},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ksmhe::SizeRequest q;
        q.extent_w = c.w;
        q.extent_h = c.h;
        q.dpi_across = q.dpi_down = c.dpi;
        q.max_across = c.max_across;
        q.max_down = c.max_down;
        q.output_inches = c.inches;
        q.fit_page = c.fit;
        q.forced_across = c.forced_across;
        q.forced_down = c.forced_down;
        ksmhe::Geometry g;
        ASSERT_TRUE(ksmhe::compute_geometry(q, g));
        EXPECT_EQ(g.dots_across, c.want_across);
        EXPECT_EQ(g.dots_down, c.want_down);
        const auto grid =
            ksmhe::strip_grid(g.dots_across, g.dots_down, q.max_across, q.max_down, false);
        EXPECT_EQ(grid.across, c.strips_across);
        EXPECT_EQ(grid.down, c.strips_down);
        ksmhe::StripCursor cursor;
        std::vector<int32_t> widths;
        int32_t total = 0;
        // The cursor's indexes count from 1. When no strip is left it keeps the values of the last
        // one, which the check of last_height after the loop relies on.
        while (ksmhe::advance_strip(grid, cursor)) {
            // Widths are gathered along the first row of strips and heights down the first column,
            // so each is counted once however many strips there are.
            if (cursor.down_index == 1)
                widths.push_back(cursor.dots_across);
            if (cursor.across_index == 1)
                total += cursor.dots_down;
            // Offsets step by the full strip width even for the narrow last strip: the third one
            // starts at 2 * 256 = 512, not at a multiple of 88.
            EXPECT_EQ(cursor.x_offset, (cursor.across_index - 1) * grid.full_width);
        }
        EXPECT_EQ(static_cast<int>(widths.size()), c.strips_across);
        EXPECT_EQ(widths.back(), c.last_width);
        EXPECT_EQ(total, c.want_down);
        EXPECT_EQ(cursor.dots_down, c.last_height);
        // -f gives one strip whatever the limits.
        const auto single =
            ksmhe::strip_grid(g.dots_across, g.dots_down, q.max_across, q.max_down, true);
        EXPECT_EQ(single.count(), 1);
    }
    // No usable size: a flat extent, no resolution, a forced size with a zero side.
    ksmhe::SizeRequest flat;
    // Only the width is given, so the extent has no height to take a ratio from.
    flat.extent_w = 100;
    flat.dpi_across = flat.dpi_down = 300;
    flat.output_inches = 1;
    ksmhe::Geometry g;
    EXPECT_FALSE(ksmhe::compute_geometry(flat, g));
    ksmhe::SizeRequest forced = flat;
    forced.extent_h = 100;
    // The extent is usable now, so it is the half-given forced size that must be refused; it
    // doesn't fall back to the computed one.
    forced.forced_across = 10;
    EXPECT_FALSE(ksmhe::compute_geometry(forced, g));
    ksmhe::SizeRequest huge = forced;
    // Zero turns the forced size off again. 1e12 inches at 300 dpi are 3e14 dots, far beyond a
    // 32-bit count, and must be refused rather than wrapped.
    huge.forced_across = 0;
    huge.output_inches = 1e12;
    EXPECT_FALSE(ksmhe::compute_geometry(huge, g));
}

TEST(HardcopyGeometry, GammaTables) {
    // Three gammas of 1 leave the tables unbuilt, although a built table for 1 would still turn
    // 255 into 254.
    EXPECT_FALSE(ksmhe::build_gamma({1.0, 1.0, 1.0}).built);
    const auto t = ksmhe::build_gamma({2.0, 1.0, 0.0});
    ASSERT_TRUE(t.built);
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t.table[0][i],
                  static_cast<int>(std::min(255.0, 255 * std::sqrt(i / 256.0) + 0.5)));
        EXPECT_EQ(t.table[1][i], static_cast<int>(255 * (i / 256.0) + 0.5)); // 255 -> 254
        EXPECT_EQ(t.table[2][i], 0); // gamma 0 counts as 0.0001
    }
    // 64 / 256 is a quarter, its root a half, and 127.5 + 0.5 gives 128.
    EXPECT_EQ(t.table[0][64], 128);
    EXPECT_EQ(t.table[1][255], 254);
    // Table 0 serves bits 16 to 23, table 1 the middle byte and table 2 the lowest, so 0x40
    // becomes 0x80, 0x40 and 0x00.
    uint32_t px[] = {0x7F404040u};
    ksmhe::apply_gamma(t, px, 1);
    EXPECT_EQ(px[0], 0x7F804000u); // the height byte stays
}

TEST(HardcopyGeometry, WhiteSnap) {
    // The limits differ by channel: red passes at 0xFD but not at 0xFC, while green at 0xFD is
    // already too dark. A snapped pixel also loses its height byte; one that isn't snapped keeps
    // all 32 bits.
    const struct {
        uint32_t in, out;
    } cases[] = {
        {0x00FEFEFEu, 0x00FFFFFFu}, {0x00FDFFFDu, 0x00FFFFFFu}, {0x00FEFDFEu, 0x00FEFDFEu},
        {0x7BFFFEFFu, 0x00FFFFFFu}, {0x00FCFFFFu, 0x00FCFFFFu}, {0x12345678u, 0x12345678u},
    };
    for (const auto &c : cases) {
        uint32_t p = c.in;
        ksmhe::white_snap(&p, 1);
        EXPECT_EQ(p, c.out) << std::hex << c.in;
    }
}

TEST(HardcopyGeometry, StereoPassesAndShift) {
    Pass p[2];
    // Any flag outside 1 to 3, negative ones included, means a single plain pass.
    for (int flag : {0, 4, 7, -1}) {
        EXPECT_EQ(ksmhe::passes_of(flag, p), 1);
        EXPECT_EQ(p[0], Pass::plain);
    }
    // Flag 1 splits the shift between both eyes, 2 puts all of it on the right eye and 3 all of it
    // on the left. The left eye's pass comes first.
    ASSERT_EQ(ksmhe::passes_of(1, p), 2);
    EXPECT_TRUE(p[0] == Pass::left_half && p[1] == Pass::right_half);
    ASSERT_EQ(ksmhe::passes_of(2, p), 2);
    EXPECT_TRUE(p[0] == Pass::plain && p[1] == Pass::right_full);
    ASSERT_EQ(ksmhe::passes_of(3, p), 2);
    EXPECT_TRUE(p[0] == Pass::left_full && p[1] == Pass::plain);

    // Left eye: the pixel at 10 with height 3 (shift 3 at a scale of 1) lands at 7; 8, 9 and 10
    // step from its colour toward its neighbour's (shift 0), the last equal to it.
    const int32_t n = 16;
    // The filler value makes a pixel that the shift never wrote stand out.
    std::vector<uint32_t> src(n, 0x00000000u), out(n, 0xDEADBEEFu);
    src[10] = 0x03000000u | 0x00102030u;
    src[11] = 0x00403020u;
    ksmhe::stereo_shift(Pass::left_full, src.data(), out.data(), n, 1.0f, n);
    EXPECT_EQ(out[7], src[10]);
    // The fill steps work out from the neighbour's colour with fractions dropped: green goes from
    // 32 to 48 in thirds, so here it is 48 - 10 = 38 (0x26) and at the next pixel 48 - 5 = 43
    // (0x2B).
    EXPECT_EQ(out[8] & 0xFFFFFF, 0x0020262Au);
    EXPECT_EQ(out[9] & 0xFFFFFF, 0x00302B25u);
    EXPECT_EQ(out[10] & 0xFFFFFF, 0x00403020u);
    EXPECT_EQ(out[11], src[11]);
    EXPECT_EQ(out[0], 0u); // height 0: copied in place
    // Right eye walks the other way and moves toward the end; half shift halves it.
    std::vector<uint32_t> right(n, 0xDEADBEEFu);
    // Height 4 at half shift moves by 2, from 10 to 12.
    src[10] = 0x04000000u | 0x00102030u;
    ksmhe::stereo_shift(Pass::right_half, src.data(), right.data(), n, 1.0f, n);
    EXPECT_EQ(right[12], src[10]);
    // A shift far beyond the line moves the pixel out of it.
    std::vector<uint32_t> far(n, 0u);
    src[10] = 0xFF000000u | 0x00102030u;
    // Height 255 times 1e30 is far beyond any integer, so the shift has to be bounded before it
    // serves as an index.
    ksmhe::stereo_shift(Pass::right_full, src.data(), far.data(), n, 1e30f, 1);
    for (int32_t i = 11; i < n; ++i)
        EXPECT_NE(far[static_cast<size_t>(i)], src[10]);
}

} // namespace
