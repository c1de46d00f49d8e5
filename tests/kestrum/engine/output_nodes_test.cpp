// The output stages and roots: surfaces blended by transparency, dataset bands, channel buffers,
// run-coded pixel lines and the multi-surface output, read through the virtual dataset's reads.

#include "engine/nodes/later_nodes.h"
#include "engine/nodes/output/output_nodes.h"
#include "kestrum/engine/pp_buffers.h"
#include "kestrum/engine/transforms.h"
#include "kestrum/engine/vds.h"

#include "layer_groups.h"
#include "transform_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using kestrum_test::LayerGroups;
using kestrum_test::Segs;

constexpr int U8 = CellType_Unsigned8BitInteger;
constexpr int U32 = CellType_Unsigned32BitInteger;
constexpr int F8 = CellType_IEEE8ByteReal;

TEST(PpBuffers, RunsAndBytes) {
    struct Case {
        const char *name;
        int out_lines, canvas_lines, line, canvas_cells;
        std::vector<int32_t> flags;
        std::vector<int32_t> runs;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"past the canvas", 10, 5, 6, 4, {7, 7, 7, 7}, {0, 0, 0x200, 4, 0, 0}, {}},
        {"one run of red, green, blue",
         10,
         10,
         1,
         3,
         {7, 7, 7},
         {0, 9, 7, 3, 0, 0},
         {10, 20, 30, 11, 21, 31, 12, 22, 32}},
        // Intensity before hue and pseudo; a 16-bit red replaces the 8-bit one.
        {"mixed channels",
         10,
         10,
         1,
         4,
         {0x29, 0x29, 0x401, 0x100 | 0x40},
         {0, 11, 0x29, 2, 0x400, 1, 0x140, 1, 0, 0},
         {10, 50, 40, 11, 51, 41, 0x34, 0x12, 13, 23, 33}},
        {"narrower canvas", 10, 10, 1, 2, {1, 1, 1, 1}, {0, 2, 1, 2, 0x200, 2, 0, 0}, {10, 11}},
    };
    uint8_t rgb[3][4], hue[4], intensity[4];
    uint16_t wide[4] = {0, 0, 0x1234, 0};
    for (int i = 0; i < 4; ++i) {
        for (int c = 0; c < 3; ++c)
            rgb[c][i] = static_cast<uint8_t>(10 * (c + 1) + i);
        hue[i] = static_cast<uint8_t>(40 + i);
        intensity[i] = static_cast<uint8_t>(50 + i);
    }
    PpChannels channels{};
    for (int c = 0; c < 3; ++c)
        channels.bytes[c] = rgb[c];
    channels.bytes[3] = hue;
    channels.bytes[5] = intensity;
    channels.words[0] = wide;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        int32_t *runs = nullptr;
        uint8_t bytes[64] = {};
        const int32_t cells = static_cast<int32_t>(k.flags.size());
        ASSERT_EQ(convert_bufs_to_pp(k.out_lines, cells, k.canvas_lines, k.canvas_cells, k.line, 0,
                                     &channels, k.flags.data(), &runs, bytes),
                  0);
        std::vector<int32_t> got;
        for (int i = 0;; i += 2) {
            got.push_back(runs[i]);
            got.push_back(runs[i + 1]);
            if (i > 0 && runs[i] == 0 && runs[i + 1] == 0)
                break;
        }
        EXPECT_EQ(got, k.runs);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + k.bytes.size()), k.bytes);
        std::free(runs);
    }
}

// A transform whose input range is a single value: the cells of that value fill the first bin
// (its place in an empty range cannot be computed), the others count below or above it.
TEST(Histograms, AnInputRangeOfOneValue) {
    uint32_t counters[256] = {};
    counters[9] = 2;
    counters[10] = 3;
    counters[11] = 4;
    kestrum_test::TransformPtr point(
        kestrum_test::linear_transform({{0, 0}, {1, 1}}, 10, 10, 0, 255));
    Histogram h{};
    setup_hist_from_counter_array(&h, point, counters, 0, 0);
    EXPECT_EQ(h.NrOfCells, 9);
    EXPECT_EQ(h.CellsBelowMin, 2);
    EXPECT_EQ(h.CellsAboveMax, 4);
    EXPECT_EQ(h.Bins[0], 3);
    EXPECT_EQ(h.MinimumValue, 9);
    EXPECT_EQ(h.MaximumValue, 11);
}

// Surfaces of one red layer each, read as packed pixels through the root.
struct TwoSurfaces {
    LayerGroups t{3, 2};
    explicit TwoSurfaces(double first, double second) {
        t.algorithm().Colour24Flag = 1;
        t.algorithm().BackGroundColour[2] = 0x99;
        t.surface(0)->Transparency = first;
        t.surface(1)->Transparency = second;
        t.group(0, Stream_Red, {t.layer(0, Stream_Red, U8, {{{100, 100, 0}, {{0, 0}}}})});
        t.group(1, Stream_Red, {t.layer(1, Stream_Red, U8, {{{201, 201, 0}, {{0, 1}}}})});
    }
};

TEST(OutputNodes, SurfacesBlendedByTransparency) {
    struct Case {
        double first, second;
        std::vector<double> out;
    };
    const Case cases[] = {
        {0, 0, {0x640000, 0xc90000, 0x99}},   // the first surface on top
        {0.5, 0, {0x970000, 0xc90000, 0x99}}, // (100 + 201) / 2 rounded
        // A file's value outside 0 to 1 counts as its nearest end, one that is not a number as 0.
        {std::nan(""), 0, {0x640000, 0xc90000, 0x99}},
        {-5, 0, {0x640000, 0xc90000, 0x99}},
        {1e300, 0, {0xc90000, 0xc90000, 0x99}},
        {0, std::nan(""), {0x640000, 0xc90000, 0x99}},
    };
    for (const Case &k : cases) {
        TwoSurfaces s(k.first, k.second);
        funcnode *top = nullptr;
        setup_transpnode(&top, s.t.context(), 0, 0, U32);
        ASSERT_EQ(top->kind, FN_TRANSPARENCY);
        s.t.sink(top, 1, U32);
        EXPECT_EQ(s.t.next().first, k.out);
    }
}

TEST(OutputNodes, OneOpaqueSurfaceNeedsNoBlend) {
    LayerGroups t(2);
    t.group(0, Stream_Red, {t.layer(0, Stream_Red, U8, {{{1, 2}, {{0, 1}}}})});
    funcnode *top = nullptr;
    setup_transpnode(&top, t.context(), 0, 0, U32);
    EXPECT_EQ(top->kind, FN_RGB24FINAL);
}

// The root hands lines and their segments to the caller until OutputHeight lines are read.
TEST(OutputNodes, RootDeliversOutputHeightLines) {
    LayerGroups t(3);
    t.algorithm().OutputHeight = t.algorithm().CanvasHeight = 2;
    t.context()->out_lines = 2;
    t.algorithm().Colour24Flag = 1;
    t.group(0, Stream_Red, {t.layer(0, Stream_Red, U8, {{{1, 2, 3}, {{1, 2}}}})});
    funcnode *root = nullptr;
    setup_vreadnode(&root, t.context(), 0, 0);
    ASSERT_EQ(root->kind, FN_VREAD);
    t.root(root);
    uint32_t line[3];
    void *buffers[] = {line};
    RasterLineSeg *segs[1] = {};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(vds_read(t.vds(), buffers, segs, 0), 0);
        EXPECT_EQ(line[1], 0x020000u);
        EXPECT_EQ(kestrum_test::segs_of(segs[0]), (Segs{{1, 2}}));
    }
    EXPECT_EQ(vds_read(t.vds(), buffers, segs, 0), -1);
}

TEST(OutputNodes, DatasetBands) {
    LayerGroups t(2);
    t.surface()->ColorMode = ColorMode_DATASET;
    t.context()->out_cell_type = F8;
    t.algorithm().NullValue = -9999;
    t.group(0, Stream_DatasetBand, {t.layer(0, Stream_DatasetBand, F8, {{{1.5, 2.5}, {{0, 1}}}})});
    t.group(0, Stream_DatasetBand, {t.layer(0, Stream_DatasetBand, F8, {{{7, 8}, {{1, 1}}}})});
    funcnode *root = nullptr;
    setup_vreadnode(&root, t.context(), 1, 0);
    ASSERT_EQ(root->inputs[0].node->kind, FN_DGROUPSTREAMS);
    t.root(root);
    double a[2], b[2];
    void *buffers[] = {a, b};
    RasterLineSeg *segs[2] = {};
    ASSERT_EQ(vds_read(t.vds(), buffers, segs, 0), 0);
    EXPECT_EQ(a[0], 1.5);
    EXPECT_EQ(b[1], 8);
    EXPECT_EQ(kestrum_test::segs_of(segs[1]), (Segs{{1, 1}}));

    LayerGroups empty(2);
    empty.surface()->ColorMode = ColorMode_DATASET;
    setup_vreadnode(&root, empty.context(), 1, 0);
    EXPECT_STREQ(empty.context()->messages,
                 "Nothing to output to dataset - all overlays off or invisible\n");
}

TEST(OutputNodes, ChannelBuffersWithTheirFlags) {
    LayerGroups t(3);
    t.context()->to_buffers = 1;
    t.group(0, Stream_Red, {t.layer(0, Stream_Red, U8, {{{5, 6, 7}, {{0, 1}}}})});
    t.group(0, Stream_Pseudo, {t.layer(0, Stream_Pseudo, U8, {{{8, 9, 10}, {{1, 2}}}})});
    funcnode *root = nullptr;
    setup_vreadnode(&root, t.context(), 0, 0);
    ASSERT_EQ(root->inputs[0].node->kind, FN_TOBUFFERS);
    t.root(root);
    uint8_t lines[12][3] = {};
    void *buffers[12];
    for (int i = 0; i < 12; ++i)
        buffers[i] = lines[i];
    ASSERT_EQ(vds_read_tobuffers(t.vds(), buffers), 0);
    EXPECT_EQ(lines[0][1], 6);
    EXPECT_EQ(lines[6][2], 10);
    EXPECT_EQ(std::vector<int>(lines[8], lines[8] + 3), (std::vector<int>{1, 1 | 0x40, 0x40}));
}

TEST(OutputNodes, RunCodedLinesPerSurface) {
    LayerGroups t(2);
    t.context()->to_pp_buffers = 1;
    t.group(0, Stream_Red, {t.layer(0, Stream_Red, U8, {{{5, 6}, {{0, 1}}}})});
    t.group(0, Stream_Green, {t.layer(0, Stream_Green, U8, {{{7, 8}, {{1, 1}}}})});
    funcnode *root = nullptr;
    setup_vreadnode(&root, t.context(), 0, 0);
    ASSERT_EQ(root->kind, FN_VREADTOPP);
    t.root(root);
    uint8_t bytes[32] = {};
    void *buffers[] = {bytes};
    void *runs[1] = {};
    ASSERT_EQ(vds_read_toppbuffers(t.vds(), buffers, runs), 0);
    const auto *r = static_cast<const int32_t *>(runs[0]);
    EXPECT_EQ(std::vector<int32_t>(r, r + 8), (std::vector<int32_t>{0, 3, 1, 1, 3, 1, 0, 0}));
    EXPECT_EQ(std::vector<int>(bytes, bytes + 3), (std::vector<int>{5, 6, 8}));
    std::free(runs[0]);
}

TEST(OutputNodes, PackedPixelsAndHeightsPerSurface) {
    LayerGroups t(2, 2);
    t.context()->to_ms_rgbh = 1;
    t.group(0, Stream_Red, {t.layer(0, Stream_Red, U8, {{{5, 6}, {{0, 1}}}})});
    t.group(0, Stream_Height,
            {t.layer(0, Stream_Height, CellType_IEEE4ByteReal, {{{1.25, 2.5}, {{0, 1}}}})});
    funcnode *root = nullptr;
    setup_vreadnode(&root, t.context(), 0, 0);
    ASSERT_EQ(root->kind, FN_VREADTOMSRGBH);
    t.root(root);
    uint32_t rgb0[2], rgb1[2] = {11, 11};
    float height0[2], height1[2] = {3, 3};
    void *rgb[] = {rgb0, rgb1};
    void *heights[] = {height0, height1};
    RasterLineSeg *segs[4] = {};
    ASSERT_EQ(vds_read_to_ms_rgbh(t.vds(), rgb, heights, segs), 0);
    EXPECT_EQ(rgb0[1], 0x060000u);
    EXPECT_EQ(height0[1], 2.5f);
    EXPECT_EQ(rgb1[0], 11u); // the second surface has nothing to show
    EXPECT_EQ(height1[0], 3.f);
    EXPECT_EQ(kestrum_test::segs_of(segs[1]), (Segs{{0, 1}}));
    EXPECT_EQ(segs[2], nullptr);
}

} // namespace
