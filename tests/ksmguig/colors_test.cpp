// Colour names and texts against X11's colour database, the built-in table the library falls
// back on, and the pairs of a text item and a button sharing the colour chooser.
#include "glue_fixture.h"
#include "ksmguig/colors.h"
#include "widgets_internal.h"
#include "x11_colours.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Rgb {
    unsigned short r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

Rgb values(const char *text) {
    Rgb v{1, 1, 1};
    g_get_color_values(text, &v.r, &v.g, &v.b);
    return v;
}

// Sources that cannot be read: the built-in table serves.
const vresourceDescriptor kDamaged{"not a resource file", 19, -1, -1};

class BuiltInTable : public ::testing::Test {
  protected:
    void SetUp() override {
        glue_test::start();
        ksmguig::colour_table_set_sources(&kDamaged, &kDamaged);
    }
    void TearDown() override {
        ksmguig::colour_table_set_sources(ksmguig::default_colour_defaults(),
                                          ksmguig::library_colour_image());
    }
};

TEST(Colours, EveryNameIsX11TimesTwoFiftySevenAndNamesItsColourFirstInOrder) {
    glue_test::start();
    auto x11 = kestrum_test::x11_colours();
    ASSERT_GT(x11.size(), 500u) << "X11's rgb.txt is missing";
    ASSERT_EQ(ksmguig::colour_table_size(), 138);
    std::vector<std::pair<std::string, Rgb>> seen; // in the dictionary's order
    for (int k = 0; k < vcolorGetNamedCount(); ++k) {
        std::string name = vcolorGetNamedName(k);
        Rgb want{};
        if (name == "KSM Green")
            want = {0, 38037, 35723};
        else if (name == "light green")
            want = {37008, 61164, 37008};
        else {
            auto it = x11.find(name);
            ASSERT_NE(it, x11.end()) << name;
            want = {static_cast<unsigned short>(it->second[0] * 257),
                    static_cast<unsigned short>(it->second[1] * 257),
                    static_cast<unsigned short>(it->second[2] * 257)};
        }
        EXPECT_EQ(values(name.c_str()), want) << name;
        seen.push_back({name, want});
    }
    ASSERT_EQ(seen.size(), 138u);
    // The name of a colour is the first row with its high bytes, "White" aside.
    for (const auto &[name, c] : seen) {
        std::string first;
        for (const auto &[n, d] : seen)
            if (d.r >> 8 == c.r >> 8 && d.g >> 8 == c.g >> 8 && d.b >> 8 == c.b >> 8) {
                first = n;
                break;
            }
        EXPECT_EQ(g_get_color_name(c.r, c.g, c.b), first) << name;
    }
    EXPECT_STREQ(g_get_color_name(105 * 257, 105 * 257, 105 * 257), "dim gray");
    EXPECT_STREQ(g_get_color_name(0, 0, 128 * 257), "navy");
    EXPECT_STREQ(g_get_color_name(190 * 257, 190 * 257, 190 * 257), "gray");
    // Look-ups ignore case.
    EXPECT_EQ(values("Dim GREY"), (Rgb{105 * 257, 105 * 257, 105 * 257}));
}

TEST(Colours, TheDictionaryIsWhatTheScriptMakesOfX11sDatabase) {
    std::string cmd = "python3 " +
                      kestrum_test::shell_quote(std::string(std::getenv("KESTRUM_SOURCE_DIR")) +
                                                "/scripts/gen_named_colors.py") +
                      " --check";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST_F(BuiltInTable, NamesAndTextsFallBackOnTheFortyRows) {
    EXPECT_EQ(ksmguig::colour_table_size(), 40);
    EXPECT_STREQ(g_get_color_name(173 << 8, 255 << 8, 46 << 8), "Green Yellow");
    EXPECT_STREQ(g_get_color_name(65024, 65024, 65024), "White");
    EXPECT_STREQ(g_get_color_name(65535, 65535, 65535), "255,255,255");
    EXPECT_STREQ(g_get_color_name(0, 160 << 8, 147 << 8), "KSM Green");
    EXPECT_STREQ(g_get_color_name(1 << 8, 2 << 8, 3 << 8), "1,2,3");
    struct Case {
        const char *text;
        Rgb want;
    };
    for (const Case &c : {Case{"red", {65535, 0, 0}}, Case{"RED", {65535, 0, 0}},
                          Case{"green yellow", {173 * 256, 255 * 256, 46 * 256}},
                          Case{"10 20 30", {2570, 5140, 7710}}, Case{"300,-5", {65535, 0, 0}},
                          Case{"", {0, 0, 0}}, Case{"1,2", {257, 514, 0}}, Case{"7", {1799, 0, 0}},
                          Case{"x", {0, 0, 0}}, Case{"navy", {0, 0, 0}}, // not one of the forty
                          Case{"10,,20", {2570, 0, 0}}, Case{"10 , 20", {2570, 0, 0}},
                          Case{"10  20 30", {2570, 5140, 7710}}})
        EXPECT_EQ(values(c.text), c.want) << c.text;
    unsigned short r = 9, g = 9, b = 9;
    g_get_color_values(nullptr, &r, &g, &b);
    EXPECT_EQ((Rgb{r, g, b}), (Rgb{0, 0, 0}));
}

TEST_F(BuiltInTable, TheLibrarysOwnImageServesWhenTheKitHasNoPreferences) {
    ksmguig::colour_table_set_sources(nullptr, ksmguig::library_colour_image());
    EXPECT_EQ(ksmguig::colour_table_size(), 138);
    EXPECT_EQ(values("alice blue"), (Rgb{240 * 257, 248 * 257, 255 * 257}));
}

TEST(Colours, EightBitValuesAndTextsAvoidPureWhite) {
    glue_test::start();
    unsigned short r, g, b;
    g_get_color_values_255("white", &r, &g, &b);
    EXPECT_EQ((Rgb{r, g, b}), (Rgb{255, 255, 255}));
    g_get_color_values_255("10 20 30", &r, &g, &b);
    EXPECT_EQ((Rgb{r, g, b}), (Rgb{10, 20, 30}));
    for (const char *text : {"255,255,255", "white"}) {
        char *s = g_get_color_rgb_255(text);
        EXPECT_STREQ(s, "254,254,254") << text;
        safe_free(s);
    }
    char *s = g_get_color_rgb_255("255,254,255");
    EXPECT_STREQ(s, "255,254,255");
    safe_free(s);
}

TEST(Colours, ItemColoursAndFractions) {
    glue_test::start();
    vbutton *b = vbuttonCreate();
    g_set_item_colors(vcolorInternRGB(65535, 65535, 0), b);
    EXPECT_EQ(b->colors[vcolorATTR_FOREGROUND], vcolorGetBlack());
    g_set_item_colors(vcolorInternRGB(0, 0, 65535), b);
    EXPECT_EQ(b->colors[vcolorATTR_FOREGROUND], vcolorGetWhite());
    EXPECT_EQ(b->colors[vcolorATTR_BACKGROUND], vcolorInternRGB(0, 0, 65535));
    // The brightness weights: 77 red + 150 green + 29 blue, over 256, against 32767.
    g_set_item_colors(vcolorInternRGB(0, 55925, 0), b); // 150 x 55925 / 256 = 32768
    EXPECT_EQ(b->colors[vcolorATTR_FOREGROUND], vcolorGetBlack());
    g_set_item_colors(vcolorInternRGB(0, 55923, 0), b); // 32767
    EXPECT_EQ(b->colors[vcolorATTR_FOREGROUND], vcolorGetWhite());
    vdialogItemDestroy(b);
    const vcolor *c = g_get_color_from_rgb(1.0, 0.5, 0.0);
    EXPECT_EQ(c->r, 65535);
    EXPECT_EQ(c->g, 32767);
    EXPECT_EQ(c->b, 0);
    const vcolor *grey = g_get_color_from_gray(0.5);
    EXPECT_EQ(grey->r, grey->g);
    EXPECT_EQ(grey->g, grey->b);
    EXPECT_NEAR(grey->r, 32767, 257);
}

std::vector<Rgb> g_calls;
void record_call(const vcolor *c, void *data) {
    EXPECT_EQ(data, &g_calls);
    g_calls.push_back({c->r, c->g, c->b});
}

TEST(Colours, APairFollowsItsTextAndTheChooser) {
    glue_test::start();
    g_calls.clear();
    vdialog *d = vdialogCreate();
    vtextitem *text = vtextitemCreate();
    vbutton *button = vbuttonCreate();
    vdialogAppendItem(d, text);
    vdialogAppendItem(d, button);
    g_colorchooser_info *info = g_color_chooser_set_gui_with_title(
        "Pick", text, button, &record_call, 65535, 0, 0, &g_calls);
    ASSERT_TRUE(info);
    EXPECT_STREQ(vtextitemGetText(text), "red");
    EXPECT_EQ(button->colors[vcolorATTR_BACKGROUND], vcolorInternRGB(65535, 0, 0));
    // Retyping the same colour calls nothing; another colour calls back once.
    vtextitemSetText(text, "255,0,0");
    vdialogItemNotifyCode(text, nullptr, vnotifyCOMMIT);
    EXPECT_TRUE(g_calls.empty());
    vtextitemSetText(text, "0,0,255");
    vdialogItemNotifyCode(text, nullptr, vnotifyTEXT_CHANGED); // only the end of an edit counts
    EXPECT_TRUE(g_calls.empty());
    vdialogItemNotifyCode(text, nullptr, vnotifyCOMMIT);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], (Rgb{0, 0, 65535}));
    EXPECT_STREQ(vtextitemGetText(text), "blue");
    // The button opens the shared chooser with the pair's title; pure white applied there is
    // stored as 65534.
    vbuttonPress(button);
    vcolorchsr *chooser = g_color_chooser_get();
    ASSERT_TRUE(chooser);
    EXPECT_STREQ(vwindowGetTitle(chooser), "Pick");
    EXPECT_EQ(vdialogGetData(chooser), button);
    vcolorSpec white;
    vcolorSetSpecRGB(&white, 65535, 65535, 65535);
    vcolorchsrChoose(chooser, &white);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[1], (Rgb{65534, 65534, 65534}));
    EXPECT_EQ(info->color, vcolorInternRGB(65534, 65534, 65534));
    EXPECT_STREQ(vtextitemGetText(text), "white"); // its high bytes are 255
    // A reset follows the chooser and calls back only when asked.
    g_color_chooser_reset_gui(text, 0, 65535, 0, 0);
    EXPECT_EQ(g_calls.size(), 2u);
    vcolorSpec shown;
    vcolorchsrGetColor(chooser, &shown);
    EXPECT_EQ(vcolorGetSpecRGBGreen(&shown), 65535);
    g_color_chooser_reset_gui(button, 0, 0, 0, 1);
    EXPECT_EQ(g_calls.size(), 3u);
    // Freed: the chooser closes and the items no longer answer.
    g_colorchooser_free_info(info);
    EXPECT_FALSE(vwindowIsOpen(chooser));
    vtextitemSetText(text, "1,2,3");
    vdialogItemNotifyCode(text, nullptr, vnotifyCOMMIT);
    g_color_chooser_reset_gui(text, 1, 2, 3, 1);
    EXPECT_EQ(g_calls.size(), 3u);
    vdialogDestroy(d);
}

} // namespace
