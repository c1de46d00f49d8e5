// Palette generation by median cut: boxes split at medians, colours from box centres, and each
// occupied colour-cube cell mapped to its nearest palette colour.
#include "arcinfo_hdr.h"

#include "kestrum/engine/translator.h"
#include "kestrum/records/transform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

struct Stats {
    std::unique_ptr<RasterRGBStats> s{new RasterRGBStats{}};
    Histogram channels[3]{};
    explicit Stats(const std::vector<std::array<int, 3>> &pixels) {
        s->red = &channels[0];
        s->green = &channels[1];
        s->blue = &channels[2];
        for (Histogram &h : channels) {
            h.MinimumValue = 255;
            h.MaximumValue = 0;
            h.NrOfCells = int32_t(pixels.size());
        }
        for (const auto &p : pixels) {
            for (int c = 0; c < 3; ++c) {
                channels[c].MinimumValue = std::min(channels[c].MinimumValue, double(p[c]));
                channels[c].MaximumValue = std::max(channels[c].MaximumValue, double(p[c]));
            }
            s->cube[(p[0] >> 3) * 1024 + (p[1] >> 3) * 32 + (p[2] >> 3)]++;
        }
    }
    uint32_t index(int r, int g, int b) const {
        return s->cube[(r >> 3) * 1024 + (g >> 3) * 32 + (b >> 3)];
    }
};

TEST(Palette, OneColourIsOneBox) {
    Stats stats(std::vector<std::array<int, 3>>(50, {200, 100, 40}));
    uint16_t r[256] = {}, g[256] = {}, b[256] = {};
    ASSERT_EQ(ksm_raster_geotiff_gen_cmaps(256, nullptr, r, g, b, stats.s.get()), 0);
    EXPECT_EQ(r[0], 204); // the centre of the cube cell of 200 to 207
    EXPECT_EQ(g[0], 100);
    EXPECT_EQ(b[0], 44);
    for (int i = 1; i < 256; ++i)
        ASSERT_EQ(r[i] + g[i] + b[i], 0) << i;
    EXPECT_EQ(stats.index(200, 100, 40), 0u);
    EXPECT_EQ(stats.index(0, 0, 0), UINT32_MAX); // an empty cell
}

TEST(Palette, FewColoursStopTheSplitting) {
    // Four colours far apart: four boxes, every pixel mapped to its own colour.
    const std::vector<std::array<int, 3>> colours = {
        {0, 0, 0}, {248, 0, 0}, {0, 248, 0}, {0, 0, 248}};
    std::vector<std::array<int, 3>> pixels;
    for (int k = 0; k < 40; ++k)
        pixels.push_back(colours[size_t(k % 4)]);
    Stats stats(pixels);
    uint16_t r[256] = {}, g[256] = {}, b[256] = {};
    ksm_raster_geotiff_gen_cmaps(256, nullptr, r, g, b, stats.s.get());
    for (const auto &c : colours) {
        const uint32_t i = stats.index(c[0], c[1], c[2]);
        ASSERT_LT(i, 4u) << c[0] << "," << c[1] << "," << c[2];
        EXPECT_EQ(r[i], c[0] + 4); // the centre of the colour's cube cell
        EXPECT_EQ(g[i], c[1] + 4);
        EXPECT_EQ(b[i], c[2] + 4);
    }
    for (int i = 4; i < 256; ++i)
        ASSERT_EQ(r[i] + g[i] + b[i], 0) << i;
}

} // namespace
