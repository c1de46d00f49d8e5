// The colour stages of a surface: packed pixels with background and height bytes, the 8-bit
// colour cube and colour drape, pseudocolour through the lookup table, HSI and intensity
// modulation.

#include "engine/nodes/colour/colour_nodes.h"
#include "engine/nodes/merge/merge_nodes.h"
#include "kestrum/engine/colour.h"
#include "kestrum/records/lut.h"

#include "layer_groups.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kestrum_test::LayerGroups;
using kestrum_test::Segs;

constexpr int U8 = CellType_Unsigned8BitInteger;
constexpr int U32 = CellType_Unsigned32BitInteger;

// Owns the table it creates; the surface only borrows it. In these tests the Lut is declared after
// the LayerGroups and so is destroyed first, which is why they set the surface's pointer back to
// null before they end.
struct Lut {
    LookUpTable *t;
    explicit Lut(int entries) : t(cr_ksm_lut(entries)) {}
    ~Lut() { ef_lut(t); }
    void set(int i, uint16_t r, uint16_t g, uint16_t b) { t->entries[i] = {i, r, g, b}; }
};

TEST(ColourNodes, RedOnlyLeavesGreenAndBlueZeroAndBackgroundElsewhere) {
    LayerGroups t(3);
    uint8_t *bg = t.algorithm().BackGroundColour;
    bg[0] = 1, bg[1] = 2, bg[2] = 3;
    streamgroup *groups =
        t.group(0, Stream_Red, {t.layer(0, Stream_Red, U8, {{{10, 20, 30}, {{0, 1}}}})});
    funcnode *top = nullptr;
    setup_rgb24final_node(&top, t.context(), groups);
    t.sink(top, 1, U32);
    auto [cells, segs] = t.next();
    // The red byte is the third from the bottom: 10 gives 0x0a0000. Cell 2 lies outside the
    // segment 0 to 1, so its value 30 is ignored and it shows the background 1, 2, 3.
    EXPECT_EQ(cells, (std::vector<double>{0x0a0000, 0x140000, 0x010203}));
    EXPECT_EQ(segs, (Segs{{0, 1}}));
}

TEST(ColourNodes, HsiWithoutIntensityIsAllBackground) {
    for (int type : {U32, U8}) {
        LayerGroups t(3);
        t.surface()->ColorMode = ColorMode_HSI;
        t.algorithm().NullColour = 6;
        t.algorithm().BackGroundColour[2] = 9;
        streamgroup *groups =
            t.group(0, Stream_Hue, {t.layer(0, Stream_Hue, U8, {{{10, 20, 30}, {{0, 2}}}})});
        t.group(0, Stream_Saturation,
                {t.layer(0, Stream_Saturation, U8, {{{90, 90, 90}, {{0, 2}}}})});
        funcnode *top = nullptr;
        setup_cdmergenode(&top, t.context(), type, 2, groups, nullptr);
        t.sink(top, 1, type);
        auto [cells, segs] = t.next();
        // Background means the null colour 6 in 8-bit output, and in packed output the background
        // colour, whose 9 in the blue byte is simply 9. Hue and saturation cover all three cells,
        // yet without intensity no segment is reported.
        EXPECT_EQ(cells, (std::vector<double>(3, type == U8 ? 6 : 9)));
        EXPECT_TRUE(segs.empty());
    }
}

TEST(ColourNodes, HeightByteInEveryPixelOnlyWhenAskedFor) {
    for (uint8_t height_byte : {0, 1}) {
        LayerGroups t(3);
        t.context()->height_byte = height_byte;
        t.algorithm().BackGroundColour[0] = 0x11;
        streamgroup *groups =
            t.group(0, Stream_Green, {t.layer(0, Stream_Green, U8, {{{5, 6, 7}, {{1, 2}}}})});
        // The height layer has no segments, and its bytes are still expected in every pixel when
        // height_byte is set.
        t.group(0, Stream_Height, {t.layer(0, Stream_Height, U8, {{{0x81, 0x82, 0x83}, {}}})});
        funcnode *top = nullptr;
        setup_rgb24final_node(&top, t.context(), groups);
        t.sink(top, 1, U32);
        // The caller's buffer holds rubbish in the top bytes; none of it may show.
        auto *pixels = static_cast<uint32_t *>(
            t.context()->raster_root == nullptr ? top->output->lines[0]->data : nullptr);
        // The rubbish has to be written after the sink is attached and before next() produces the
        // line.
        for (int i = 0; i < 3; ++i)
            pixels[i] = 0xee000000u;
        // Cell 0 is outside the green segment, so it combines height 0x81 with the red background
        // 0x11 into 0x81110000; cell 1 combines height 0x82 with green 6 into 0x82000600.
        auto [cells, segs] = t.next();
        if (height_byte)
            EXPECT_EQ(cells, (std::vector<double>{0x81110000, 0x82000600, 0x83000700}));
        else
            EXPECT_EQ(cells, (std::vector<double>{0x110000, 0x000600, 0x000700}));
    }
}

TEST(ColourNodes, ColourCubeOfAllPaletteEntries) {
    LayerGroups t(4);
    t.algorithm().NullColour = 200;
    streamgroup *groups =
        t.group(0, Stream_Red, {t.layer(0, Stream_Red, U8, {{{255, 0, 128, 9}, {{0, 2}}}})});
    t.group(0, Stream_Green, {t.layer(0, Stream_Green, U8, {{{255, 0, 0, 9}, {{0, 2}}}})});
    t.group(0, Stream_Blue, {t.layer(0, Stream_Blue, U8, {{{255, 0, 64, 9}, {{0, 2}}}})});
    funcnode *top = nullptr;
    setup_height8_node(&top, t.context(), groups);
    ASSERT_EQ(top->kind, FN_RGB24TO8);
    t.sink(top, 1, U8);
    // Cell 2 has red 128 / 32 = 4 and blue 64 / 64 = 1, so its entry is 4 * 32 + 1 = 129. White
    // reaches 7 * 32 + 7 * 4 + 3 = 255. Cell 3 has data in all three layers but lies outside their
    // segments and gets the null colour.
    auto [cells, segs] = t.next();
    // 8 x 8 x 4: red steps of 32 entries, green of 4, blue of 1.
    EXPECT_EQ(cells, (std::vector<double>{255, 0, 4 * 32 + 1, 200}));
    EXPECT_EQ(segs, (Segs{{0, 2}}));
}

TEST(ColourNodes, ColourDrapeLevelsAndGreyRamp) {
    LayerGroups t(5);
    t.surface()->ColorMode = ColorMode_PSEUDO;
    t.algorithm().NullColour = 250;
    Lut lut(256);
    for (int i = 0; i < 256; ++i)
        lut.set(i, 0xffff, 0, 0); // full brightness everywhere
    t.surface()->lut = lut.t;
    streamgroup *groups = t.group(
        0, Stream_Intensity, {t.layer(0, Stream_Intensity, U8, {{{128, 0, 255, 0, 0}, {{0, 2}}}})});
    t.group(0, Stream_Pseudo,
            {t.layer(0, Stream_Pseudo, U8, {{{0, 0, 0, 0, 0}, {{0, 1}, {3, 3}}}})});
    funcnode *top = nullptr;
    setup_height8_node(&top, t.context(), groups);
    ASSERT_EQ(top->kind, FN_PITO8);
    t.sink(top, 1, U8);
    // Intensity covers cells 0 to 2 and pseudocolour 0, 1 and 3, so each combination occurs and
    // the output segment is their union, 0 to 3. Level n of drape colour 0 is entry 10 + n - 1:
    // level 5 gives 14 and level 9 gives 18.
    auto [cells, segs] = t.next();
    // No reserved colours: 27 drape colours of 9 levels; drape colour 0 starts at entry 10.
    // Cell 0: level 5 of colour 0; cell 1: intensity 0 gives entry 0; cell 2: grey level 9;
    // cell 3: pseudocolour alone takes the level of its colour's brightness (9); cell 4 null.
    EXPECT_EQ(cells, (std::vector<double>{14, 0, 9, 18, 250}));
    EXPECT_EQ(segs, (Segs{{0, 3}}));
    t.surface()->lut = nullptr;
}

TEST(ColourNodes, PseudocolourThroughTheFirst256Entries) {
    LayerGroups t(3);
    t.surface()->ColorMode = ColorMode_PSEUDO;
    t.surface()->LookupTable = const_cast<char *>("loaded");
    // The table is longer than the 256 values an 8-bit cell can address. Its 16-bit colours are
    // cut to their high bytes, so 0x1234, 0x5678, 0x9abc becomes 0x12569a. Cell 2 is outside the
    // segment and stays background, whatever entry 7 holds.
    Lut lut(300);
    lut.set(1, 0x1234, 0x5678, 0x9abc);
    lut.set(255, 0xff00, 0xee00, 0xdd00);
    t.surface()->lut = lut.t;
    streamgroup *groups =
        t.group(0, Stream_Pseudo, {t.layer(0, Stream_Pseudo, U8, {{{1, 255, 7}, {{0, 1}}}})});
    funcnode *top = nullptr;
    setup_rgb24final_node(&top, t.context(), groups);
    t.sink(top, 1, U32);
    EXPECT_EQ(t.next().first, (std::vector<double>{0x12569a, 0xffeedd, 0}));
    t.surface()->lut = nullptr;
}

TEST(ColourNodes, SetUpErrors) {
    {
        LayerGroups t(1);
        t.surface()->ColorMode = ColorMode_PSEUDO;
        funcnode *top = nullptr;
        // Set-up errors are reported through the context's message text, so that is where both
        // cases look for them.
        setup_pseudotorgb_node(&top, t.context(), nullptr);
        EXPECT_NE(
            std::string(t.context()->messages).find("Lookup-table not specified in algorithm"),
            std::string::npos);
    }
    {
        LayerGroups t(1);
        t.surface()->ColorMode = ColorMode_Unknown;
        funcnode *top = nullptr;
        setup_height8_node(&top, t.context(), nullptr);
        // The whole text is compared, including the file label and line number, so a change to
        // either in the node's message must be made here too.
        EXPECT_STREQ(t.context()->messages,
                     "Internal Error:\nFile: height8node\nLine: 58\nUnknown mode\n");
    }
}

TEST(ColourNodes, IntensityReplacesBrightness) {
    for (int colour24 : {0, 1}) {
        LayerGroups t(3);
        t.algorithm().Colour24Flag = colour24;
        streamgroup *groups =
            t.group(0, Stream_Red, {t.layer(0, Stream_Red, U8, {{{200, 200, 50}, {{0, 1}}}})});
        // Intensity covers cells 0 and 2 and red covers 0 and 1, which gives one cell with both,
        // one with red alone and one with intensity alone.
        t.group(0, Stream_Intensity,
                {t.layer(0, Stream_Intensity, U8, {{{100, 0, 90}, {{0, 0}, {2, 2}}}})});
        funcnode *top = nullptr;
        setup_rgb24final_node(&top, t.context(), groups);
        t.sink(top, 1, U32);
        auto [cells, segs] = t.next();
        // Red 200 at full saturation keeps its hue and takes the value 100, hence 0x64 in the red
        // byte. Cell 1 keeps 200, which is 0xc8.
        EXPECT_EQ(cells[0], 0x640000); // (200, 0, 0) at value 100
        EXPECT_EQ(cells[1], 0xc80000); // no intensity: the colour stays
        // Intensity alone: grey at its value when colours are cleared, else the stale red's hue.
        if (colour24)
            EXPECT_EQ(cells[2], 0x5a5a5a);
        // The two layers' segments join into one from 0 to 2, whichever way Colour24Flag is set.
        EXPECT_EQ(segs, (Segs{{0, 2}}));
    }
}

} // namespace
