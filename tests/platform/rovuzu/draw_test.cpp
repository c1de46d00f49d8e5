// Drawing: y-up coordinates, line widths, fills, text, images and masks, complement drawing.
#include "kit_fixture.h"
#include "kit_qt.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QTest>
#include <QWidget>

namespace {

struct Pixel {
    unsigned char r, g, b;
    bool operator==(const Pixel &o) const { return r == o.r && g == o.g && b == o.b; }
};

Pixel px(const vimage *img, int x, int y) {
    Pixel p;
    vimageGetPixel(img, x, y, &p.r, &p.g, &p.b);
    return p;
}

const Pixel kRed{255, 0, 0}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

TEST(Drawing, ShapesLandAtTheirYUpCoordinates) {
    kit_test::start();
    vimage *img = vimageCreateSpecific(40, 30, 24);
    vimageFill(img, 255, 255, 255);
    vdrawBeginImage(img);
    vdrawSetRGBColor(65535, 0, 0);
    vdrawRectFill(2, 3, 4, 5); // columns 2..5, rows 3..7 from the bottom
    vdrawEnd();
    EXPECT_EQ(px(img, 2, 3), kRed);
    EXPECT_EQ(px(img, 5, 7), kRed);
    EXPECT_EQ(px(img, 6, 3), kWhite);
    EXPECT_EQ(px(img, 2, 8), kWhite);
    EXPECT_EQ(px(img, 2, 2), kWhite);
    // A horizontal line of each width covers that many rows, starting at its own row.
    for (int width = 1; width <= 3; ++width) {
        vimageFill(img, 255, 255, 255);
        vdrawBeginImage(img);
        vdrawSetRGBColor(0, 0, 0);
        vdrawSetLineWidth(width);
        vdrawMoveTo(5, 15);
        vdrawLineTo(30, 15);
        vdrawStroke();
        short x, y;
        vdrawGetPoint(&x, &y);
        EXPECT_EQ(x, 30);
        EXPECT_EQ(y, 15);
        // A current point beyond kit coordinates is held within them, and exact in full.
        vdrawFMoveTo(76343.75, -40000.5);
        vdrawGetPoint(&x, &y);
        EXPECT_EQ(x, 32767);
        EXPECT_EQ(y, -32768);
        double fx, fy;
        vdrawFGetPoint(&fx, &fy);
        EXPECT_EQ(fx, 76343.75);
        EXPECT_EQ(fy, -40000.5);
        vdrawEnd();
        int rows = 0;
        for (int yy = 10; yy < 20; ++yy)
            rows += px(img, 20, yy) == kBlack;
        EXPECT_EQ(rows, width) << "width " << width;
        EXPECT_EQ(px(img, 20, 15), kBlack);
    }
    // Widths outside 1 to 3 are held to them.
    vdrawBeginImage(img);
    vdrawSetLineWidth(9);
    vdrawEnd();
    // An outlined rectangle keeps its edges on the rectangle's own pixels.
    vimageFill(img, 255, 255, 255);
    vdrawBeginImage(img);
    vdrawSetRGBColor(0, 0, 0);
    vrect r{10, 10, 10, 6};
    vdrawRectsStroke(&r, 1);
    vdrawEnd();
    EXPECT_EQ(px(img, 10, 10), kBlack);
    EXPECT_EQ(px(img, 19, 15), kBlack);
    EXPECT_EQ(px(img, 15, 12), kWhite);
    EXPECT_EQ(px(img, 20, 15), kWhite);
    EXPECT_EQ(px(img, 19, 16), kWhite);
    vimageDestroy(img);
}

TEST(Drawing, ImagesMasksAndTextInRectangles) {
    kit_test::start();
    vimage *target = vimageCreateSpecific(20, 20, 32);
    vimageFill(target, 255, 255, 255);
    vimage *src = vimageCreateSpecific(4, 4, 24);
    vimageFill(src, 0, 0, 255);
    vimage *mask = vimageCreateSpecific(4, 4, 1);
    vimageSetPixel(mask, 0, 0, 1, 0, 0); // only the bottom-left pixel is drawn
    vdrawBeginImage(target);
    vdrawImage(src, 10, 10);
    vrect dst{0, 0, 4, 4};
    vdrawRectImageMasked(src, mask, &dst);
    vdrawEnd();
    EXPECT_EQ(px(target, 10, 10), (Pixel{0, 0, 255}));
    EXPECT_EQ(px(target, 13, 13), (Pixel{0, 0, 255}));
    EXPECT_EQ(px(target, 14, 13), kWhite);
    EXPECT_EQ(px(target, 0, 0), (Pixel{0, 0, 255}));
    EXPECT_EQ(px(target, 1, 0), kWhite);
    EXPECT_EQ(px(target, 0, 1), kWhite);
    // Images of 1 and 8 bits cannot be drawn into.
    EXPECT_FALSE(vexFrame([&] { vdrawBeginImage(mask); }));
    // A complement inverts indices: the mask's bottom-left pixel goes off, the others on.
    vimage *inv = vimageCreateComplement(mask);
    unsigned char v, g, b;
    vimageGetPixel(inv, 0, 0, &v, &g, &b);
    EXPECT_EQ(v, 0);
    vimageGetPixel(inv, 3, 3, &v, &g, &b);
    EXPECT_EQ(v, 1);
    // Text justified right ends near the rectangle's right edge, in its band of rows.
    vimage *text = vimageCreateSpecific(120, 40, 24);
    vimageFill(text, 255, 255, 255);
    vdrawBeginImage(text);
    vdrawSetRGBColor(0, 0, 0);
    vrect band{0, 0, 120, 20};
    vdrawRectText(&band, "WWW", vfontJUSTIFY_RIGHT | vfontJUSTIFY_MIDDLE);
    vdrawEnd();
    int minX = 120, maxY = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            if (!(px(text, x, y) == kWhite)) {
                minX = std::min(minX, x);
                maxY = std::max(maxY, y);
            }
    EXPECT_GT(minX, 60);
    EXPECT_LT(maxY, 20);
    vimageDestroy(text);
    vimageDestroy(inv);
    vimageDestroy(mask);
    vimageDestroy(src);
    vimageDestroy(target);
}

TEST(Drawing, TextFollowsTheMatrixRotationAboutTheCurrentPoint) {
    kit_test::start();
    // The ink of a word's box: wide unturned, tall turned by 90 degrees, and then above the
    // point it starts at (counter-clockwise, y up), not to its right.
    auto ink = [](double degrees, int *w, int *h, int *left, int *bottom) {
        vimage *img = vimageCreateSpecific(200, 200, 24);
        vimageFill(img, 255, 255, 255);
        vdrawBeginImage(img);
        vdrawSetRGBColor(0, 0, 0);
        vdrawTranslate(100, 100);
        vdrawRotate(degrees);
        vdrawMoveTo(0, 0);
        vdrawShow("ORIENTATION");
        vdrawEnd();
        int x0 = 200, x1 = -1, y0 = 200, y1 = -1;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (!(px(img, x, y) == kWhite)) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        vimageDestroy(img);
        *w = x1 - x0 + 1, *h = y1 - y0 + 1, *left = x0, *bottom = y0;
    };
    int w, h, left, bottom;
    ink(0, &w, &h, &left, &bottom);
    EXPECT_GT(w, 2 * h);
    EXPECT_GE(left, 99);
    ink(90, &w, &h, &left, &bottom);
    EXPECT_GT(h, 2 * w);
    EXPECT_GE(bottom, 99);
    EXPECT_LE(left, 100);
}

// Shown text moves the current point on by its width in the font it was shown in, whatever
// font is set before the point is next used; a move sets the point afresh.
TEST(Drawing, ShownTextMovesTheCurrentPointOnByItsWidth) {
    kit_test::start();
    vfont *big = vfontFindScribed("family:DejaVu Sans-face:bold-size:24");
    vfont *small = vfontResize(big, 8);
    const double wide = vfontSizedStringWidth(big, "Wide") / 65536.0,
                 w = vfontSizedStringWidth(big, "W") / 65536.0,
                 ide = vfontSizedStringWidth(small, "ide") / 65536.0;
    ASSERT_GT(wide, 20);
    vimage *img = vimageCreateSpecific(200, 100, 24);
    vimageFill(img, 255, 255, 255);
    vdrawBeginImage(img);
    vdrawSetRGBColor(0, 0, 0);
    vdrawSetFont(big);
    vdrawFMoveTo(10.25, 50);
    vdrawShow("Wide");
    vdrawSetFont(small);
    double x = 0, y = 0;
    vdrawFGetPoint(&x, &y);
    EXPECT_EQ(x, 10.25 + wide);
    EXPECT_EQ(y, 50);
    // Texts shown one after another, each in its own font.
    vdrawFMoveTo(10.25, 50);
    vdrawSetFont(big);
    vdrawShow("W");
    vdrawSetFont(small);
    vdrawShow("ide");
    vdrawFGetPoint(&x, &y);
    EXPECT_EQ(x, 10.25 + w + ide);
    vdrawMoveTo(5, 6);
    vdrawShow("W");
    vdrawMoveTo(7, 8);
    short sx = 0, sy = 0;
    vdrawGetPoint(&sx, &sy);
    EXPECT_EQ(sx, 7);
    EXPECT_EQ(sy, 8);
    vdrawEnd();
    // A line begun after a text starts where the text ended: straight down from there.
    vimageFill(img, 255, 255, 255);
    vdrawBeginImage(img);
    vdrawSetRGBColor(0, 0, 0);
    vdrawSetFont(big);
    vdrawSetLineWidth(3);
    vdrawMoveTo(10, 50);
    vdrawNewPath();
    vdrawShow("Wide");
    const int end = static_cast<int>(std::lround(10 + wide));
    vdrawLineTo(end, 5);
    vdrawStroke();
    vdrawEnd();
    EXPECT_EQ(px(img, end, 20), kBlack);
    EXPECT_EQ(px(img, end, 10), kBlack);
    EXPECT_EQ(px(img, 10 + static_cast<int>(0.7 * wide), 20), kWhite);
    vimageDestroy(img);
}

TEST(Drawing, ComplementDrawingOutsideTheDrawMethodTogglesAnOverlay) {
    kit_test::start();
    vdialog *d = vdialogCreate();
    vrect dr{0, 0, 100, 80};
    vwindowSetRect(d, &dr);
    vcanvas *c = vcanvasCreate();
    vrect cr{0, 0, 100, 80};
    vdialogItemSetRect(c, &cr);
    vdialogAppendItem(d, c);
    vdialogOpen(d);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rovuzu_widget_of(d)));
    vrect band{10, 10, 30, 20};
    auto rubber = [&] {
        vdrawBeginItem(c);
        vdrawSetComplement();
        vdrawRectsStroke(&band, 1);
        vdrawEnd();
    };
    auto grabbed = [&](int x, int yUp) {
        QImage shot = rovuzu_widget_of(d)->grab().toImage();
        return shot.pixelColor(x, shot.height() - 1 - yUp);
    };
    veventFlushProcessing();
    QColor before = grabbed(10, 10);
    rubber();
    veventFlushProcessing();
    QColor drawn = grabbed(10, 10);
    EXPECT_NE(drawn, before);
    // Inverted: the sum of both colours is white.
    EXPECT_EQ(drawn.red() + before.red(), 255);
    EXPECT_EQ(grabbed(25, 20), before); // inside the band nothing changes
    rubber();
    veventFlushProcessing();
    EXPECT_EQ(grabbed(10, 10), before);
    // Copy drawing outside the draw method stays on the canvas.
    vdrawBeginItem(c);
    vdrawSetRGBColor(0, 65535, 0);
    vdrawRectFill(50, 50, 5, 5);
    vdrawEnd();
    veventFlushProcessing();
    EXPECT_EQ(grabbed(52, 52), QColor(0, 255, 0));
    vcanvasClear(c);
    veventFlushProcessing();
    EXPECT_EQ(grabbed(52, 52), before);
    vdialogDestroy(d);
}

// Each shape is drawn with the settings of its own moment, whether they changed since the last
// shape, came back with a restore or were left as they were: colour, clip, function, width.
TEST(Drawing, EachShapeTakesTheSettingsInForceWhenItIsDrawn) {
    kit_test::start();
    vimage *img = vimageCreateSpecific(60, 20, 24);
    vimageFill(img, 255, 255, 255);
    vdrawBeginImage(img);
    vdrawSetRGBColor(65535, 0, 0);
    vdrawRectFill(0, 0, 10, 20); // red
    vdrawGSave();
    vdrawSetRGBColor(0, 0, 0);
    const vrect left{10, 0, 5, 20};
    vdrawRectClip(&left);
    vdrawRectFill(10, 0, 10, 20); // black, its right half clipped away
    vdrawGRestore();
    vdrawRectFill(20, 0, 10, 20); // red again, unclipped
    vdrawRectFill(30, 0, 5, 20);  // the same settings once more
    vdrawSetComplement();
    vdrawRectFill(0, 0, 5, 20); // red inverted: cyan
    vdrawSetFunction(vdrawFUNC_COPY);
    vdrawSetRGBColor(0, 0, 65535);
    vdrawSetLineWidth(3);
    vdrawMoveTo(40, 10);
    vdrawLineTo(59, 10);
    vdrawStroke(); // blue, three rows
    vdrawSetLineWidth(1);
    vdrawMoveTo(40, 2);
    vdrawLineTo(59, 2);
    vdrawStroke(); // blue, one row
    vdrawEnd();
    const Pixel kCyan{0, 255, 255}, kBlue{0, 0, 255};
    const struct {
        int x, y;
        Pixel want;
    } cases[] = {{2, 5, kCyan},   {7, 5, kRed},   {12, 5, kBlack}, {17, 5, kWhite},
                 {25, 5, kRed},   {32, 5, kRed},  {37, 5, kWhite}, {50, 10, kBlue},
                 {50, 11, kBlue}, {50, 2, kBlue}, {50, 3, kWhite}, {50, 1, kWhite}};
    for (const auto &c : cases)
        EXPECT_EQ(px(img, c.x, c.y), c.want) << "at " << c.x << ", " << c.y;
    vimageDestroy(img);
}

// Drawing outside the draw method is shown by a repaint of the canvas that follows its end.
TEST(Drawing, DrawingOutsideTheDrawMethodIsRepaintedAfterItEnds) {
    kit_test::start();
    vdialog *d = vdialogCreate();
    vrect dr{0, 0, 100, 80};
    vwindowSetRect(d, &dr);
    vcanvas *c = vcanvasCreate();
    vrect cr{0, 0, 100, 80};
    vdialogItemSetRect(c, &cr);
    vdialogAppendItem(d, c);
    vdialogOpen(d);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rovuzu_widget_of(d)));
    veventFlushProcessing();
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *e) override {
            count += e->type() == QEvent::Paint;
            return false;
        }
    } paints;
    QWidget *canvas = rovuzu_widget_of(c);
    ASSERT_NE(canvas, nullptr);
    canvas->installEventFilter(&paints);
    vdrawBeginItem(c);
    vdrawSetRGBColor(0, 65535, 0);
    vdrawRectFill(50, 50, 5, 5);
    vdrawRectFill(20, 20, 5, 5);
    vdrawEnd();
    for (int i = 0; i < 20 && paints.count == 0; ++i)
        veventProcessFor(10);
    EXPECT_GE(paints.count, 1);
    canvas->removeEventFilter(&paints);
    vdialogDestroy(d);
}

TEST(Drawing, FontsFromSpecificationsAndStringMeasures) {
    kit_test::start();
    vfont *f = vfontFindScribed("family:DejaVu Sans-face:bold-size:12");
    EXPECT_EQ(vfontFindScribed("family:DejaVu Sans-face:bold-size:12"), f);
    EXPECT_STREQ(vfontGetFamilyName(f), "DejaVu Sans");
    EXPECT_STREQ(vfontGetFaceName(f), "bold");
    EXPECT_EQ(vfontGetSize(f), 12);
    vfont *order = vfontFindScribed("size:9-family:lucida sans-face:sans bold");
    EXPECT_EQ(vfontGetSize(order), 9);
    EXPECT_STREQ(vfontGetFamilyName(order), "lucida sans");
    long w1 = vfontSizedStringWidth(f, "9999");
    long w2 = vfontSizedStringWidth(f, "99999999");
    EXPECT_GT(w1, 0);
    EXPECT_NEAR(w2, 2 * w1, 2);
    EXPECT_EQ(vfontStringWidth(f, "9999"), (w1 + 32768) >> 16);
    EXPECT_GT(vfontSizedStringWidth(vfontResize(f, 24), "9999"), w1 * 3 / 2);
    vrect b;
    vfontSizedStringBounds(f, "gA", &b);
    EXPECT_LT(b.y, 0);       // the g's descender is below the baseline
    EXPECT_GT(b.y + b.h, 5); // the A rises above it
    EXPECT_GT(vfontGetFamilyCount(), 0);
    EXPECT_GE(vfontGetFaceCount(), vfontGetFamilyCount());
    EXPECT_FALSE(vfontsysLoadMSW("/nonexistent/font.ttf"));
}

// Patterns repeat their 8 x 8 tile from the target's top-left corner in the current colour;
// one-pixel dashes are laid by length along each subpath, so that a slanted line's dashes are
// as long as a level one's; outside a window paint no area is exposed.
TEST(Drawing, PatternFillsLengthDashesAndExposedAreas) {
    kit_test::start();
    vimage *img = vimageCreateSpecific(32, 24, 24);
    vimageFill(img, 255, 255, 255);
    vdrawBeginImage(img);
    vrect none[2];
    EXPECT_EQ(vdrawGetExposedRects(none, 2), 0);
    vdrawSetRGBColor(65535, 0, 0);
    const unsigned char rows[8] = {0x01, 0, 0, 0, 0x10, 0, 0, 0};
    // A path beyond the image on every side: the whole image is inside it.
    vdrawNewPath();
    vdrawMoveTo(-1, -1);
    vdrawLineTo(33, -1);
    vdrawLineTo(33, 25);
    vdrawLineTo(-1, 25);
    vdrawClosePath();
    vdrawFillPattern(rows);
    vdrawEnd();
    int painted = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            const int top = 23 - y; // rows of the tile count from the top
            const bool want = (x % 8 == 0 && top % 8 == 0) || (x % 8 == 4 && top % 8 == 4);
            EXPECT_EQ(px(img, x, y) == kRed, want) << x << " " << top;
            painted += px(img, x, y) == kRed;
        }
    EXPECT_EQ(painted, 2 * 4 * 3);
    vimageDestroy(img);

    // Dashes 4 on, 4 off on a level line and on one at 45 degrees of the same length.
    auto dashed = [](double dx, double dy) {
        vimage *im = vimageCreateSpecific(80, 80, 24);
        vimageFill(im, 255, 255, 255);
        vdrawBeginImage(im);
        vdrawSetRGBColor(0, 0, 0);
        vdrawFSetLineWidth(0);
        const float d[2] = {4, 4};
        vdrawFSetDash(d, 2, 0);
        vdrawNewPath();
        vdrawFMoveTo(4, 4);
        vdrawFLineTo(4 + dx, 4 + dy);
        vdrawStroke();
        vdrawEnd();
        int n = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x)
                n += px(im, x, y) == kBlack;
        vimageDestroy(im);
        return n;
    };
    const int level = dashed(64, 0), slanted = dashed(64 / std::sqrt(2.0), 64 / std::sqrt(2.0));
    // Eight dashes of about 4 pixels on the level line; on the slanted one each dash covers
    // about 4 / sqrt(2) columns, not 4.
    EXPECT_NEAR(level, 8 * 4, 8);
    EXPECT_NEAR(slanted, 8 * 4 / std::sqrt(2.0), 8);
    EXPECT_LT(slanted, level);
}

} // namespace
