// The merges of layer groups: overlay and feathering of mosaics, the contest of classification
// layers, and the class colours painted over a surface's colour line.

#include "engine/graph/dsinput.h"
#include "engine/nodes/colour/colour_nodes.h"
#include "engine/nodes/merge/merge_nodes.h"
#include "kestrum/engine/procinfo.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"

#include "layer_groups.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kestrum_test::LayerGroups;
using kestrum_test::Segs;
using kestrum_test::SourceLine;

// Builds small groups of layers, hands them to the setup functions of the merge and class-painting
// nodes, and reads the result back line by line through a sink. A layer is given as its cells plus
// the segments of valid cells, where both ends of a segment are inclusive. Settings such as the
// mosaic type or null colour go into the algorithm or context before the setup call, which stores
// the finished chain in top; sink() then has to close that chain before next() can read it. Tests
// check both halves of a line, since a cell can hold a plausible value and still be null.
constexpr int U8 = CellType_Unsigned8BitInteger;
constexpr int U32 = CellType_Unsigned32BitInteger;
constexpr int S16 = CellType_Signed16BitInteger;
constexpr int F8 = CellType_IEEE8ByteReal;

TEST(MergeNodes, OneLayerBuildsNoMergeButOneClassificationLayerDoes) {
    LayerGroups t(4);
    streamgroup *red = t.group(0, Stream_Red, {t.layer(0, Stream_Red, U8, {{{1, 2, 3, 4}, {}}})});
    funcnode *top = nullptr;
    setup_mergestreamsnode(&top, t.context(), red, red);
    EXPECT_EQ(top->kind, 200); // the layer's own chain
    streamgroup *cls = t.group(0, Stream_Classification,
                               {t.layer(0, Stream_Classification, F8, {{{1, 2, 3, 4}, {{0, 3}}}})},
                               t.context()->class_groups);
    // A classification layer needs the merge even when alone, because what goes out is the number
    // of the winning layer and not the layer's own values. Its merge sits one step down, as the
    // first input of a null conversion.
    setup_mergestreamsnode(&top, t.context(), red, cls);
    EXPECT_EQ(top->kind, FN_NULLCONV);
    EXPECT_EQ(top->inputs[0].node->kind, FN_MERGESTREAMS);
}

TEST(MergeNodes, OverlayLaterLayersWin) {
    LayerGroups t(10);
    t.algorithm().MosaicType = MosaicType_Overlay;
    streaminfo *early = t.layer(0, Stream_Pseudo, U8, {{{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {{0, 5}}}});
    streaminfo *late = t.layer(0, Stream_Pseudo, U8, {{{2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, {{3, 7}}}});
    t.algorithm().NullColour = 9;
    // The order in this list is the stacking order, so late lies over early.
    streamgroup *g = t.group(0, Stream_Pseudo, {early, late});
    funcnode *top = nullptr;
    setup_mergestreamsnode(&top, t.context(), g, g);
    t.sink(top, 1, 0);
    // The second pass checks that a line leaves nothing behind that changes the next one.
    for (int line = 0; line < 2; ++line) {
        auto [cells, segs] = t.next();
        // Cells 0 to 2 are valid in early alone; 3 to 5 are valid in both and go to late; 6 and 7
        // come from late alone. Cells 8 and 9 are valid in neither and take the null colour 9, and
        // the segment is the union of [0, 5] and [3, 7].
        EXPECT_EQ(cells, (std::vector<double>{1, 1, 1, 2, 2, 2, 2, 2, 9, 9}));
        EXPECT_EQ(segs, (Segs{{0, 7}}));
    }
}

// Feathering blends the overlap of two datasets by their extents in output columns.
TEST(MergeNodes, FeatheringCrossFadesTheOverlap) {
    struct Case {
        int f0, w0, f1, w1; // each layer's first output column and width
        std::vector<double> out;
    };
    // In both cases the first layer holds 100 in cells 0 to 5 and the second 200 in cells 2 to 6,
    // so a cell valid in one layer takes that layer's value whole. In the second case cell 2 is
    // valid in both but lies before the second extent, which gives 100. Columns 3, 4 and 5 then
    // give the second layer 1/4, 2/4 and 3/4 of the weight: 125, 150, 175.
    const Case cases[] = {
        // Same extent: the plain average.
        {0, 8, 0, 8, {100, 100, 150, 150, 150, 150, 200, 0}},
        // [0, 6) under [3, 10): the weight of each falls towards its own edge inside the other.
        {0, 6, 3, 7, {100, 100, 100, 125, 150, 175, 200, 0}},
    };
    for (const Case &k : cases) {
        LayerGroups t(8);
        t.algorithm().MosaicType = MosaicType_Feather;
        streaminfo *a =
            t.layer(0, Stream_Red, S16, {{{100, 100, 100, 100, 100, 100, 0, 0}, {{0, 5}}}});
        streaminfo *b =
            t.layer(0, Stream_Red, S16, {{{0, 0, 200, 200, 200, 200, 200, 0}, {{2, 6}}}});
        DatasetHeader ha{}, hb{};
        // The width of an extent comes from the dataset's header and its start from the input, so
        // both must be set before the merge is built. With a scale of 1 the extent runs from
        // out_first_cell for NrOfCellsPerLine columns.
        ha.rasterinfo.NrOfCellsPerLine = k.w0;
        hb.rasterinfo.NrOfCellsPerLine = k.w1;
        for (auto [layer, header, first] : {std::tuple{a, &ha, k.f0}, std::tuple{b, &hb, k.f1}}) {
            dsinput *in = t.input_of(layer);
            in->header = header;
            in->out_first_cell = first;
            in->cell_scale = 1;
        }
        streamgroup *g = t.group(0, Stream_Red, {a, b});
        funcnode *top = nullptr;
        setup_mergestreamsnode(&top, t.context(), g, g);
        t.sink(top, 1, 0);
        auto [cells, segs] = t.next();
        EXPECT_EQ(cells, k.out);
        EXPECT_EQ(segs, (Segs{{0, 6}}));
    }
}

TEST(MergeNodes, FeatheringRoundsSignedBlendsAwayFromZero) {
    LayerGroups t(2);
    t.algorithm().MosaicType = MosaicType_Feather;
    // Both cells are valid in both layers with equal weights, so the averages fall exactly on a
    // half. Adding 0.5 and truncating would be right for 4.5 but turn -3.5 into -3, hence a pair
    // of each sign.
    streaminfo *a = t.layer(0, Stream_Red, S16, {{{-3, 4}, {{0, 1}}}});
    streaminfo *b = t.layer(0, Stream_Red, S16, {{{-4, 5}, {{0, 1}}}});
    for (streaminfo *l : {a, b})
        t.input_of(l)->cell_scale = 1;
    streamgroup *g = t.group(0, Stream_Red, {a, b});
    funcnode *top = nullptr;
    setup_mergestreamsnode(&top, t.context(), g, g);
    t.sink(top, 1, 0);
    EXPECT_EQ(t.next().first, (std::vector<double>{-4, 5})); // -3.5 and 4.5
}

TEST(MergeNodes, ClassificationLargestValueWinsAndTiesStayWithTheLaterLayer) {
    for (int mode : {ColorMode_RGB, ColorMode_DATASET}) {
        LayerGroups t(5);
        t.surface()->ColorMode = mode;
        // Cell 0 is a tie at 5 and goes to the second layer, cell 1 goes to it by 2 against 1, and
        // cell 2 goes to the first by 3 against 1. Cell 3 is valid only in the first layer, and
        // cell 4 in neither.
        streaminfo *first = t.layer(0, Stream_Classification, F8, {{{5, 1, 3, 9, 0}, {{0, 3}}}});
        streaminfo *second = t.layer(0, Stream_Classification, F8, {{{5, 2, 1, 0, 0}, {{0, 2}}}});
        streamgroup *g =
            t.group(0, Stream_Classification, {first, second}, t.context()->class_groups);
        funcnode *top = nullptr;
        setup_mergestreamsnode(&top, t.context(), nullptr, g);
        t.sink(top, 1, 0);
        auto [cells, segs] = t.next();
        // Layers are numbered from 0 in RGB mode and from 1 in DATASET mode.
        const double one = mode == ColorMode_DATASET ? 1 : 0;
        EXPECT_EQ(cells, (std::vector<double>{1 + one, 1 + one, one, one, 0}));
        // In RGB mode a win of the first layer and a null cell both read 0, so only the segment
        // tells cells 2 and 3 from cell 4.
        EXPECT_EQ(segs, (Segs{{0, 3}}));
        funcnode *merge = top->inputs[0].node;
        ASSERT_EQ(merge->kind, FN_MERGESTREAMS);
        // The counters belong to the merge node below the null conversion and are indexed from 0
        // in either mode. Each layer won two cells, and the null cell counts for neither.
        EXPECT_EQ(kestrum::engine::class_counters(merge)[0], 2);
        EXPECT_EQ(kestrum::engine::class_counters(merge)[1], 2);
    }
}

// The processing report counts the cells each class won over the output grid.
TEST(MergeNodes, ProcessingReportCountsTheClasses) {
    LayerGroups t(5);
    streaminfo *water = t.layer(0, Stream_Classification, F8, {{{5, 1, 3, 9, 0}, {{0, 3}}}});
    streaminfo *forest = t.layer(0, Stream_Classification, F8, {{{5, 2, 1, 0, 0}, {{0, 2}}}});
    std::string name = "water";
    // The stream is given the string's own buffer, so name must stay unchanged until the report
    // has been made.
    water->stream->Description = name.data();
    streamgroup *g = t.group(0, Stream_Classification, {water, forest}, t.context()->class_groups);
    funcnode *top = nullptr;
    setup_mergestreamsnode(&top, t.context(), nullptr, g);
    t.sink(top, 1, 0);
    // The counters fill as lines are read, so the line has to pass through before the report is
    // asked for, although its cells are not looked at here.
    t.next();
    t.context()->raster_root = top;
    // The unclassified cells are what remains of the whole grid: 2 lines of 5 cells less the 4
    // counted gives 6.
    t.context()->out_lines = 2; // 10 cells, 4 classified
    DatasetHeader out{};
    out.rasterinfo.cellinfo.Xdimension = 100;
    out.rasterinfo.cellinfo.Ydimension = 50; // half a hectare a cell
    t.context()->out_header = &out;
    char *labels = nullptr, *values = nullptr;
    get_procinfo(&labels, &values, t.context(), 0, 250000, 0, 0);
    // The context must not keep pointers to the local header or to the chain once the report is
    // done.
    t.context()->out_header = nullptr;
    t.context()->raster_root = nullptr;
    // The second layer was given no description, so the report puts its own words in place of a
    // name. Class numbers follow the order of the layers from 1.
    EXPECT_STREQ(labels, "DATASETS PROCESSED:\nNone:\n\nCLASSIFICATION INFO:\nwater (1):\n"
                         "No description (2):\n\nTotal classified:\nUnclassified:\n\n"
                         "TIME TO PROCESS:\n");
    // The percentages are shares of the classified cells, 2 of 4, and not of the grid. Areas
    // follow from 100 x 50 = 5000 square metres a cell, so 2 cells make 1 hectare, and the 250000
    // passed in prints as a quarter of a second.
    EXPECT_STREQ(values, "\n\n\n\n50.00%, 2 pixels, 1 hectares (2.47 acres)\n"
                         "50.00%, 2 pixels, 1 hectares (2.47 acres)\n\n"
                         "100.00%, 4 pixels, 2 hectares (4.94 acres)\n6 pixels, 3 hectares\n\n"
                         "00:00:00.25\n");
    safe_free(labels);
    safe_free(values);
}

// Layers with their class colours: 16-bit colours (packed and channel output) and 8-bit ones.
void colour_layer(streaminfo *layer, std::vector<uint16_t> &rgb, std::vector<uint8_t> &byte) {
    // One colour is three 16-bit values in rgb but a single entry in byte. The stream only points
    // into the vectors, so they have to outlive the reading of the lines.
    layer->stream->colour_count = 1;
    layer->stream->colours = rgb.data();
    layer->stream->colours8 = byte.data();
}

TEST(MergeNodes, ClassesPaintedOverTheBackground) {
    std::vector<uint16_t> red{0xff00, 0, 0x1200}, blue{0, 0, 0xff00};
    std::vector<uint8_t> red8{17}, blue8{42};
    for (int type : {U8, U32}) {
        LayerGroups t(4);
        t.algorithm().NullColour = 3;
        t.algorithm().BackGroundColour[1] = 0x80;
        streaminfo *a = t.layer(0, Stream_Classification, F8, {{{1, 9, 0, 0}, {{0, 1}}}});
        streaminfo *b = t.layer(0, Stream_Classification, F8, {{{2, 0, 0, 0}, {{0, 0}}}});
        colour_layer(a, red, red8);
        colour_layer(b, blue, blue8);
        streamgroup *g = t.group(0, Stream_Classification, {a, b}, t.context()->class_groups);
        funcnode *top = nullptr;
        setup_cmergenode(&top, t.context(), type, 0, nullptr, g, nullptr);
        ASSERT_EQ(top->kind, FN_CMERGE);
        // No surface line was passed in, so the classes are the only input and unclassified cells
        // fall back to the background.
        ASSERT_EQ(top->input_count, 1);
        t.sink(top, 1, type);
        auto [cells, segs] = t.next();
        // The second layer wins cell 0 by 2 against 1 and the first has cell 1 to itself. Bytes
        // take the 8-bit entries 42 and 17; packed pixels take the high byte of each 16-bit part,
        // so {0xff00, 0, 0x1200} becomes 0xff0012. Cells 2 and 3 show the null colour 3 or the
        // background's green, 0x8000.
        if (type == U8)
            EXPECT_EQ(cells, (std::vector<double>{42, 17, 3, 3}));
        else
            EXPECT_EQ(cells, (std::vector<double>{0xff, 0xff0012, 0x8000, 0x8000}));
        EXPECT_EQ(segs, (Segs{{0, 1}}));
    }
}

TEST(MergeNodes, ClassesIntoChannelBuffers) {
    std::vector<uint16_t> colour{0x1100, 0x2200, 0x33ff};
    std::vector<uint8_t> byte{1};
    LayerGroups t(3);
    t.context()->to_buffers = 1;
    streaminfo *a = t.layer(0, Stream_Classification, F8, {{{1, 1, 1}, {{1, 1}}}});
    colour_layer(a, colour, byte);
    streamgroup *g = t.group(0, Stream_Classification, {a}, t.context()->class_groups);
    funcnode *top = nullptr;
    setup_cmergenode(&top, t.context(), U32, 1, nullptr, g, nullptr);
    t.sink(top, 3, U8);
    for (int ch = 0; ch < 3; ++ch) {
        auto [cells, segs] = ch == 0 ? t.next(0) : t.at(ch);
        // Each channel holds the high byte of its own part of the colour: 0x11, 0x22, 0x33. The
        // last part is 0x33ff, so rounding up to 0x34 would show.
        EXPECT_EQ(cells[1], 0x11 * (ch + 1)) << ch;
        if (ch == 0)
            EXPECT_EQ(segs, (Segs{{1, 1}}));
    }
}

TEST(MergeNodes, ClassDisplayWithoutBaseOrRegionsIsBackground) {
    for (int type : {U8, U32}) {
        LayerGroups t(3);
        t.algorithm().NullColour = 5;
        t.algorithm().BackGroundColour[0] = 0x40;
        // The cells name classes 1 to 3, but no region gives any of them a colour.
        streaminfo *a = t.layer(0, Stream_ClassificationDisplay, U8, {{{1, 2, 3}, {{0, 2}}}});
        streamgroup *g =
            t.group(0, Stream_ClassificationDisplay, {a}, t.context()->classdisplay_groups);
        funcnode *top = nullptr;
        setup_cdmergenode(&top, t.context(), type, 0, nullptr, g);
        ASSERT_EQ(top->kind, FN_CDMERGE);
        t.sink(top, 1, type);
        auto [cells, segs] = t.next();
        const double background = type == U8 ? 5 : 0x400000;
        EXPECT_EQ(cells, (std::vector<double>(3, background)));
        // The cells stay valid although they show the background: validity comes from the layer's
        // segment and not from finding a colour.
        EXPECT_EQ(segs, (Segs{{0, 2}}));
    }
}

// The class colours replace the colour of packed pixels but keep their height byte.
TEST(MergeNodes, ClassDisplayKeepsTheHeightByte) {
    LayerGroups t(4);
    t.context()->height_byte = 1;
    streaminfo *red = t.layer(0, Stream_Red, U8, {{{10, 20, 30, 40}, {{0, 3}}}});
    streaminfo *height = t.layer(0, Stream_Height, U8, {{{7, 7, 7, 7}, {{0, 3}}}});
    streamgroup *groups = t.group(0, Stream_Red, {red});
    t.group(0, Stream_Height, {height});
    streaminfo *display = t.layer(0, Stream_ClassificationDisplay, U8, {{{0, 1, 2, 0}, {{1, 2}}}});
    DatasetHeader header{};
    // Classes are looked up by ClassNumber in the header's region list, which is linked by hand
    // here.
    RegionInfo one{}, two{};
    one.Type = two.Type = Region_Class;
    one.ClassNumber = 1;
    one.colour = {0xff00, 0, 0};
    two.ClassNumber = 2;
    two.colour = {0, 0, 0xff00};
    one.next = &two;
    header.rasterinfo.regions = &one;
    display->stream->dshdr = &header;
    streamgroup *g =
        t.group(0, Stream_ClassificationDisplay, {display}, t.context()->classdisplay_groups);
    funcnode *top = nullptr;
    setup_cdmergenode(&top, t.context(), U32, 2, groups, g);
    ASSERT_EQ(top->input_count, 2);
    t.sink(top, 1, U32);
    auto [cells, segs] = t.next();
    // The height 7 stays in the top byte throughout. Cells 0 and 3 lie outside the display's
    // segment and keep their red, 10 and 40, as 0x0a and 0x28; cell 1 turns to the red of class 1
    // and cell 2 to the blue of class 2.
    EXPECT_EQ(cells, (std::vector<double>{0x070a0000, 0x07ff0000, 0x070000ff, 0x07280000}));
    EXPECT_EQ(segs, (Segs{{0, 3}}));
    // The header and its regions are locals of this test, so the stream gives up its pointer
    // before they go.
    display->stream->dshdr = nullptr;
}

} // namespace
