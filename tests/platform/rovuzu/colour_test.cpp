// Colours: the named-colour dictionary against X11's colour database, colour values, models.
#include "kit_fixture.h"
#include "x11_colours.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

// The tests walk the whole table of named colours and compare each entry with X11's 8-bit values
// scaled to 16 bits, apart from two entries with fixed values of their own. They then convert
// colours from RGB to hue, lightness and saturation and back, and check that interning equal
// colours gives the same pointer.
TEST(Colours, NamedColoursAreX11sTimes257SaveTheSuitesTwo) {
    kit_test::start();
    auto x11 = kestrum_test::x11_colours();
    ASSERT_GT(x11.size(), 500u) << "X11's rgb.txt is missing";
    ASSERT_EQ(vcolorGetNamedCount(), 138);
    int checked = 0;
    for (int k = 0; k < vcolorGetNamedCount(); ++k) {
        std::string name = vcolorGetNamedName(k);
        vcolorSpec s;
        ASSERT_TRUE(vcolorFindNamed(name.c_str(), &s)) << name;
        unsigned short got[3] = {vcolorGetSpecRGBRed(&s), vcolorGetSpecRGBGreen(&s),
                                 vcolorGetSpecRGBBlue(&s)};
        // The two exceptions can't follow the scaling rule: 38037 here and 61164 below are not
        // multiples of 257.
        if (name == "KSM Green") {
            EXPECT_EQ(got[0], 0);
            EXPECT_EQ(got[1], 38037);
            EXPECT_EQ(got[2], 35723);
            continue;
        }
        if (name == "light green") {
            EXPECT_EQ(got[0], 37008);
            EXPECT_EQ(got[1], 61164);
            EXPECT_EQ(got[2], 37008);
            continue;
        }
        auto it = x11.find(name);
        ASSERT_NE(it, x11.end()) << name << " is not an X11 colour";
        // Multiplying by 257 repeats the byte in both halves of 16 bits, so 255 becomes 65535 and
        // 190 becomes 48830.
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(got[c], it->second[c] * 257) << name << " component " << c;
        ++checked;
    }
    // The count proves that both exceptions were met: 138 names less 2 leaves 136.
    EXPECT_EQ(checked, 136);
    // Look-ups ignore case; the database's grey of 190 and its purple are what the names give.
    vcolorSpec s;
    ASSERT_TRUE(vcolorFindNamed("GRAY", &s));
    EXPECT_EQ(vcolorGetSpecRGBRed(&s), 190 * 257);
    ASSERT_TRUE(vcolorFindNamed("Purple", &s));
    EXPECT_EQ(vcolorGetSpecRGBBlue(&s), 240 * 257);
    EXPECT_FALSE(vcolorFindNamed("no such colour", &s));
    EXPECT_FALSE(vcolorFindNamed(nullptr, &s));
}

TEST(Colours, SpecificationsConvertBetweenModels) {
    struct Case {
        unsigned short r, g, b;
    };
    // The list includes white, black and a mid grey, where the three components are equal and hue
    // has no meaning.
    for (Case c : {Case{65535, 0, 0}, Case{0, 32896, 65535}, Case{12850, 40092, 52428},
                   Case{65535, 65535, 65535}, Case{0, 0, 0}, Case{30000, 30000, 30000}}) {
        vcolorSpec s;
        vcolorSetSpecRGB(&s, c.r, c.g, c.b);
        vcolorConvertSpec(&s, vcolorMODEL_HLS);
        EXPECT_EQ(vcolorGetSpecModel(&s), vcolorMODEL_HLS);
        // Back to RGB within a rounding step.
        EXPECT_NEAR(vcolorGetSpecRGBRed(&s), c.r, 2);
        EXPECT_NEAR(vcolorGetSpecRGBGreen(&s), c.g, 2);
        EXPECT_NEAR(vcolorGetSpecRGBBlue(&s), c.b, 2);
    }
    // Grey from lightness with no saturation; pure red is hue 0, lightness one half.
    vcolorSpec grey;
    // The arguments are hue, lightness and saturation, so the middle one alone sets the grey
    // level.
    vcolorSetSpecHLS(&grey, 0, 32768, 0);
    EXPECT_EQ(vcolorGetSpecRGBRed(&grey), 32768);
    EXPECT_EQ(vcolorGetSpecRGBBlue(&grey), 32768);
    vcolorSpec red;
    vcolorSetSpecRGB(&red, 65535, 0, 0);
    vcolorConvertSpec(&red, vcolorMODEL_HLS);
    EXPECT_EQ(red.c[0], 0);
    // Lightness is the mean of the largest and smallest components, (65535 + 0) / 2 = 32767.5, so
    // either neighbouring integer is accepted.
    EXPECT_NEAR(red.c[1], 32768, 1);
    EXPECT_EQ(red.c[2], 65535);
}

TEST(Colours, InternedColoursAreSharedByValue) {
    const vcolor *a = vcolorInternRGB(1, 2, 3);
    vcolorSpec s;
    vcolorSetSpecRGB(&s, 1, 2, 3);
    // The comparison is of addresses: equal values must give the one shared object, whether they
    // come from a specification or from three numbers.
    EXPECT_EQ(vcolorInternSpec(&s), a);
    EXPECT_NE(vcolorInternRGB(1, 2, 4), a);
    EXPECT_EQ(vcolorGetWhite()->r, 65535);
    vcolorSpec back;
    vcolorGetSpec(a, &back);
    EXPECT_EQ(back.c[2], 3);
}

} // namespace
