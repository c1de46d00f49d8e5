// The set-up dialog's gamma rules and colour preview: entries, tables, the base picture against
// python3's HSV conversion, the picture through the tables and the block enlargement.
#include "col_display.h"
#include "colour_preview.h"
#include "ksmguig/resources.h"
#include "ksmguig/startup.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

using namespace ksmhe;

namespace {

// The toolkit started once, offscreen, as a program of the suite starts it.
void start_toolkit() {
    // The initialiser of a function-local static runs once, on the first call, so a test can call
    // this without starting the toolkit twice.
    static bool started = [] {
        // The last argument 0 leaves a platform already set in the environment as it is, so a run
        // on a real display stays possible.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Static storage keeps the name and the argument array valid after the lambda returns,
        // whatever pointers into them the toolkit holds on to.
        static char name[] = "ksmhe_test";
        static char *argv[] = {name, nullptr};
        int pargc = 0, kargc = 0;
        char **pargv = nullptr, **kargv = nullptr;
        g_separate_zudere_args(1, argv, &pargc, &pargv, &kargc, &kargv);
        g_vstartup_intern(kargc, kargv);
        return true;
    }();
    (void)started;
}

} // namespace

TEST(ColourPreview, GammaEntries) {
    // Numbers are held to 0 to 5, text without a usable number (a word, empty, nan) gives 1, and
    // trailing characters are dropped, so "1.5x" counts as 1.5.
    const std::pair<const char *, double> cases[] = {
        {"7", 5.0}, {"-1", 0.0}, {"word", 1.0}, {"", 1.0}, {"2", 2.0}, {"1.5x", 1.5}, {"nan", 1.0}};
    for (auto [text, want] : cases) {
        SCOPED_TRACE(text);
        EXPECT_DOUBLE_EQ(gamma_from_text(text), want);
    }
    // The slider holds thousandths of the gamma, so its range for 0 to 5 is 0 to 5000.
    EXPECT_EQ(gamma_slider(5.0), 5000);
    EXPECT_EQ(gamma_slider(1.5), 1500);
    EXPECT_EQ(gamma_slider(0.0), 0);
}

TEST(ColourPreview, Tables) {
    // Gamma 0 has to give the same table as 0.0001, and at that value every entry rounds down to
    // black, the top one included.
    uint8_t zero[256], tiny[256], one[256];
    build_gamma_table(zero, 255, 0.0, 0);
    build_gamma_table(tiny, 255, 0.0001, 0);
    EXPECT_EQ(0, std::memcmp(zero, tiny, 256));
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(zero[i], 0) << i;
    build_gamma_table(one, 255, 1.0, 0);
    // Gamma 1 isn't quite the identity because the divisor is 256: 128 * 255 / 256 + 0.5 is
    // exactly 128, but 255 gives 254.50 and is cut to 254.
    EXPECT_EQ(one[128], 128);
    EXPECT_EQ(one[255], 254);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(one[i], static_cast<int>(i * 255.0 / 256.0 + 0.5)) << i;
}

TEST(ColourPreview, BaseAgreesWithPython) {
    const Rgb24 base = preview_base();
    // These stop the test on failure, as the loop below reads 400 pixels on the strength of this
    // size.
    ASSERT_EQ(base.width, 20);
    ASSERT_EQ(base.height, 20);
    // python3's colorsys on the same hue (a circle of 256), saturation and value.
    FILE *p = popen("python3 -c \"import colorsys\n"
                    "for r in range(20):\n"
                    " for c in range(20):\n"
                    "  v=(13 if r<15 else 12)*c\n"
                    "  print(*[round(x*255) for x in colorsys.hsv_to_rgb(12*r/256,1.0,v/255)])\"",
                    "r");
    // popen starts a shell, so a missing python3 doesn't show here; it shows as a failed read in
    // the loop.
    ASSERT_NE(p, nullptr);
    int worst = 0;
    for (int i = 0; i < 400; ++i) {
        int rgb[3];
        // The script prints row by row, one pixel a line, which is the order of the bytes in the
        // base picture, so i numbers the same pixel on both sides.
        ASSERT_EQ(std::fscanf(p, "%d %d %d", &rgb[0], &rgb[1], &rgb[2]), 3) << i;
        for (int k = 0; k < 3; ++k)
            worst = std::max(worst, std::abs(rgb[k] - base.bytes[i * 3 + k]));
    }
    // pclose gives the exit status of the command, so a script that failed after printing is
    // caught too.
    EXPECT_EQ(pclose(p), 0);
    // The worst channel of all the pixels may be off by 4 levels of 255, which leaves room for a
    // different rounding in the conversion.
    EXPECT_LE(worst, 4);
}

TEST(ColourPreview, ThroughTheTables) {
    const Rgb24 base = preview_base();
    // One table for each channel in red, green, blue order. The second set gives green a gamma of
    // its own, so a mix-up of the channels would change the result.
    std::array<std::array<uint8_t, 256>, 3> t1{}, t2{};
    for (int k = 0; k < 3; ++k) {
        build_gamma_table(t1[k].data(), 255, 1.0, 0);
        build_gamma_table(t2[k].data(), 255, k == 1 ? 2.0 : 0.5, 0);
    }
    const Rgb24 a = preview_through(base, t1), b = preview_through(base, t2);
    for (size_t i = 0; i < base.bytes.size(); ++i) {
        // Bytes are packed three to a pixel, so i % 3 picks the channel's table.
        EXPECT_EQ(a.bytes[i], t1[i % 3][base.bytes[i]]);
        EXPECT_EQ(b.bytes[i], t2[i % 3][base.bytes[i]]);
    }
    // Guards against a pass that proves nothing: with equal pictures the checks above couldn't
    // tell one set of tables from the other.
    EXPECT_NE(a.bytes, b.bytes);
}

TEST(ColourPreview, EnlargesByBlocks) {
    Rgb24 src;
    src.width = src.height = 20;
    src.bytes.resize(20 * 20 * 3);
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 20; ++c) {
            // Each source pixel carries its own position, column in red and row in green, so a
            // pixel of the enlarged picture tells which one it was copied from. The constant blue
            // serves the swap check at the end.
            src.bytes[(r * 20 + c) * 3 + 0] = static_cast<uint8_t>(c);
            src.bytes[(r * 20 + c) * 3 + 1] = static_cast<uint8_t>(r);
            src.bytes[(r * 20 + c) * 3 + 2] = 200;
        }
    // The sizes cover a remainder of 5, an exact copy, a remainder of 1 and a target smaller than
    // the source.
    for (int w : {45, 20, 61, 7}) {
        SCOPED_TRACE(w);
        const Rgb24 big = enlarge_blocks(src, w, w, false);
        // Rows are packed with no padding; the offsets used below depend on that.
        ASSERT_EQ(big.bytes.size(), static_cast<size_t>(w * w * 3));
        // Widths of each source column along the first row, heights down the first column.
        std::vector<int> across(20), down(20);
        for (int x = 0; x < w; ++x)
            ++across[big.bytes[x * 3]];
        for (int y = 0; y < w; ++y)
            ++down[big.bytes[(y * w) * 3 + 1]];
        for (int s = 0; s < 20; ++s) {
            // The remainder goes to the first blocks, one pixel each. For 45 the quotient is 2 and
            // the remainder 5, so columns 0 to 4 are 3 wide and the other 15 are 2 wide: 15 + 30 =
            // 45. For 7 the quotient is 0, so the first seven columns get one pixel and the rest
            // vanish.
            const int want = w / 20 + (s < w % 20 ? 1 : 0);
            EXPECT_EQ(across[s], want) << s;
            EXPECT_EQ(down[s], want) << s;
        }
        if (w == 45) {
            EXPECT_EQ(across[4], 3);
            EXPECT_EQ(across[5], 2);
        }
    }
    // The last flag exchanges red and blue. Pixel 44 of the first row comes from source column 19,
    // so 200 now stands first and 19 third.
    const Rgb24 swapped = enlarge_blocks(src, 45, 45, true);
    EXPECT_EQ(swapped.bytes[3 * 44 + 0], 200);
    EXPECT_EQ(swapped.bytes[3 * 44 + 2], 19);
}

TEST(ColourPreview, GammaItemsThroughTheirHandlers) {
    GammaState s;
    int restarts = 0, shown = 0;
    Rgb24 last;
    s.restart_timer = [&] { ++restarts; };
    s.show = [&](const Rgb24 &img) {
        ++shown;
        last = img;
    };
    // Entering draws without waiting for the timer. The fourth text and slider belong to the "all"
    // item, which stays at 1 here while the three gammas differ.
    s.enter(1.2, 1.2, 1.0);
    EXPECT_EQ(shown, 1); // the tables at once
    EXPECT_EQ(s.texts(), (std::array<std::string, 4>{"1.200", "1.200", "1.000", "1.000"}));
    EXPECT_EQ(s.sliders(), (std::array<int32_t, 4>{1200, 1200, 1000, 1000}));
    s.set_from_record(2.0, 2.0, 2.0);
    EXPECT_EQ(s.texts()[3], "2.000");

    using T = std::array<std::string, 4>;
    using V = std::array<int32_t, 4>;
    struct Case {
        const char *what;
        GammaItem item;
        const char *text; // null: the slider value
        int32_t slider;
        T texts;
        V sliders;
    };
    const Case cases[] = {
        {"above 5",
         GammaItem::green,
         "7",
         0,
         {"1.000", "5.000", "1.000", "1.000"},
         {1000, 5000, 1000, 1000}},
        {"below 0",
         GammaItem::green,
         "-1",
         0,
         {"1.000", "0.000", "1.000", "1.000"},
         {1000, 0, 1000, 1000}},
        {"a word",
         GammaItem::green,
         "word",
         0,
         {"1.000", "1.000", "1.000", "1.000"},
         {1000, 1000, 1000, 1000}},
        {"all by text",
         GammaItem::all,
         "2",
         0,
         {"2.000", "2.000", "2.000", "2.000"},
         {2000, 2000, 2000, 2000}},
        {"all by slider",
         GammaItem::all,
         nullptr,
         1500,
         {"1.500", "1.500", "1.500", "1.500"},
         {1500, 1500, 1500, 1500}},
        {"red by slider",
         GammaItem::red,
         nullptr,
         2500,
         {"2.500", "1.000", "1.000", "1.000"},
         {2500, 1000, 1000, 1000}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Reset draws by itself, so the counters have to be cleared after it, not before.
        s.reset();
        shown = restarts = 0;
        if (k.text)
            s.text(k.item, k.text);
        else
            s.slider(k.item, k.slider);
        EXPECT_EQ(s.texts(), k.texts);
        EXPECT_EQ(s.sliders(), k.sliders);
        // One restart is expected for "all" as well, although it changes all four items.
        EXPECT_EQ(restarts, 1);
        EXPECT_EQ(shown, 0); // the timer draws
        EXPECT_TRUE(s.changed());
    }

    // The timer builds each table from its own gamma and draws once per change.
    s.reset();
    // Two edits come before the first tick, to show that they end in a single drawing.
    s.text(GammaItem::red, "2");
    s.text(GammaItem::blue, "0.5");
    shown = 0;
    s.timer();
    // The first tick clears the changed mark, so this second one finds nothing to do.
    s.timer();
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(s.changed());
    std::array<std::array<uint8_t, 256>, 3> want{};
    build_gamma_table(want[0].data(), 255, 2.0, 0);
    build_gamma_table(want[1].data(), 255, 1.0, 0);
    build_gamma_table(want[2].data(), 255, 0.5, 0);
    EXPECT_EQ(s.tables(), want);
    EXPECT_EQ(last.bytes, preview_through(preview_base(), want).bytes);

    // Reset draws at once with gamma 1 everywhere.
    shown = 0;
    s.reset();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(s.texts(), (T{"1.000", "1.000", "1.000", "1.000"}));
    EXPECT_EQ(s.sliders(), (V{1000, 1000, 1000, 1000}));
    // The green table in want already has gamma 1 from above, so only red and blue are rebuilt.
    build_gamma_table(want[0].data(), 255, 1.0, 0);
    build_gamma_table(want[2].data(), 255, 1.0, 0);
    EXPECT_EQ(s.tables(), want);
}

TEST(ColourPreview, ItemPictureAtItsSize) {
    const Rgb24 base = preview_base();
    vimage *source = rgb24_image(base);
    // The last size isn't square, so exchanging width and height would show: 39 gives blocks 1 or
    // 2 wide, 61 blocks 3 or 4 high.
    for (auto [w, h] : {std::pair{45, 45}, std::pair{20, 20}, std::pair{39, 61}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        vimage *img = coldisplay_render(source, w, h);
        ASSERT_NE(img, nullptr);
        ASSERT_EQ(vimageGetWidth(img), w);
        ASSERT_EQ(vimageGetHeight(img), h);
        const Rgb24 want = enlarge_blocks(base, w, h, false);
        // Mismatches are counted and checked once, so a wrong picture gives one failure instead of
        // thousands.
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned char p[3];
                vimageGetPixel(img, x, y, &p[0], &p[1], &p[2]);
                wrong += std::memcmp(p, &want.bytes[(static_cast<size_t>(y) * w + x) * 3], 3) != 0;
            }
        EXPECT_EQ(wrong, 0);
        // The rendered picture belongs to the caller and is separate from the source, which is
        // used again for the next size.
        vimageDestroy(img);
    }
    // An empty target or a missing source yields null rather than an empty picture.
    EXPECT_EQ(coldisplay_render(source, 0, 45), nullptr);
    EXPECT_EQ(coldisplay_render(nullptr, 45, 45), nullptr);
    vimageDestroy(source);
}

TEST(ColourPreview, ItemKeepsItsOwnCopy) {
    start_toolkit();

    vdialogItem *item = vdialogItemCreate(coldisplay_class());
    EXPECT_EQ(coldisplay_image(item), nullptr);
    vimage *source = rgb24_image(preview_base());
    coldisplay_set_image(item, source);
    vimageSetPixel(source, 0, 0, 1, 2, 3); // the item's picture is its own
    const vimage *kept = coldisplay_image(item);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept, source);
    unsigned char r, g, b;
    vimageGetPixel(kept, 0, 0, &r, &g, &b);
    // A fresh base is needed for comparison because pixel 0,0 of the source has just been
    // overwritten.
    const Rgb24 base = preview_base();
    EXPECT_EQ((std::array<int, 3>{r, g, b}),
              (std::array<int, 3>{base.bytes[0], base.bytes[1], base.bytes[2]}));
    auto *twin = static_cast<vdialogItem *>(vobjectClone(item));
    ASSERT_NE(coldisplay_image(twin), nullptr);
    // A clone must hold a picture of its own; with a shared one, destroying both items would
    // release it twice.
    EXPECT_NE(coldisplay_image(twin), kept);
    // Null takes the picture away, so kept must not be read from here on.
    coldisplay_set_image(item, nullptr);
    EXPECT_EQ(coldisplay_image(item), nullptr);
    vdialogItemDestroy(twin);
    vdialogItemDestroy(item);
    vimageDestroy(source);
}

TEST(ColourPreview, PreviewWindowShowsThePictureUntilCancel) {
    start_toolkit();
    Rgb24 picture = preview_base();
    vdialog *d = colour_preview_open(picture);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(vwindowIsOpen(d));
    vdialogItem *display = g_item_plus(d, "col_display", __FILE__, __LINE__);
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(vobjectIsKindOf(display, coldisplay_class()));
    const vimage *img = coldisplay_image(display);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(vimageGetWidth(img), 20);
    unsigned char p[3];
    // Pixel 19 of the first row is the bright end of the red hue, about 13 * 19 = 247, so a blank
    // or black picture couldn't pass.
    vimageGetPixel(img, 19, 0, &p[0], &p[1], &p[2]);
    EXPECT_EQ(0, std::memcmp(p, &picture.bytes[19 * 3], 3));
    // A new picture replaces the one shown.
    picture.bytes.assign(picture.bytes.size(), 7);
    colour_preview_show(d, picture);
    // The picture is fetched again, since the pointer taken earlier may not outlive the
    // replacement.
    vimageGetPixel(coldisplay_image(display), 19, 0, &p[0], &p[1], &p[2]);
    EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{7, 7, 7}));
    // Closing goes through the cancel item's own notification, the way a press of the button
    // would.
    vdialogItemNotifyCode(g_item_plus(d, "cancel", __FILE__, __LINE__), nullptr, 1);
    EXPECT_FALSE(vwindowIsOpen(d));
}
