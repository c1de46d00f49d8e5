// Palettes: entries enabled one by one, their images, the click count in the notify and the
// entry drawing a spawned class adds.
#include "kit_fixture.h"
#include "kit_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Drives a palette of four entries in an open dialog, by mouse clicks and by direct calls, and
// checks what is chosen, reported and drawn. Each test builds a Fixture, whose notify callback
// turns a notification into a text such as "1:3x2": code, chosen entry, clicks. The texts gather
// in this global because a callback without captures can't reach the test's locals. It outlives a
// test, so the Fixture empties it once the dialog is on screen, and a test empties it again before
// a step it wants to measure alone.
std::vector<std::string> g_notes;

vimage *solid(unsigned char r, unsigned char g, unsigned char b) {
    vimage *img = vimageCreateSpecific(16, 16, 24);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            vimageSetPixel(img, x, y, r, g, b);
    return img;
}

// Owns the dialog and the four entry images. The class passed in must be the palette class or one
// spawned from it, as the created item is cast to vpalette unchecked.
struct Fixture {
    vdialog *d = nullptr;
    vpalette *p = nullptr;
    std::vector<vimage *> images;

    explicit Fixture(const vclass *cls) {
        kit_test::start();
        d = vdialogCreate();
        p = static_cast<vpalette *>(vdialogItemCreate(cls));
        // Two columns in a 56 by 56 rectangle put the four entries in a 2 by 2 grid of 28 by 28
        // cells, which the geometry checks further down rely on.
        p->columns = 2;
        vrect r{0, 0, 56, 56};
        vdialogItemSetRect(p, &r);
        for (int k = 0; k < 4; ++k) {
            images.push_back(solid(static_cast<unsigned char>(60 * k), 0, 0));
            vpaletteAddImage(p, vnameInternGlobal(("entry" + std::to_string(k)).c_str()),
                             images.back());
        }
        // A notify without an event is written with -1 clicks, so it can't be mistaken for a real
        // count.
        vdialogItemSetNotify(p, [](vdialogItem *i, vevent *ev, int code) {
            g_notes.push_back(std::to_string(code) + ":" +
                              std::to_string(vpaletteGetChosen(static_cast<vpalette *>(i))) + "x" +
                              std::to_string(ev ? ev->clicks : -1));
        });
        vdialogAppendItem(d, p);
        vdialogOpen(d);
        // EXPECT and not ASSERT, since a fatal assertion returns from the function and can't be
        // used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(rovuzu_widget_of(d)));
        g_notes.clear();
    }
    ~Fixture() {
        // The dialog goes first, so the palette is no longer on screen when the images its entries
        // were given are destroyed.
        vdialogDestroy(d);
        for (vimage *i : images)
            vimageDestroy(i);
    }
    QWidget *entry(int k) const { return rovuzu_widget_of(vpaletteGetEntry(p, k)); }
};

TEST(Palettes, EntriesAreEnabledOneByOneAndOnlyEnabledOnesAreChosen) {
    Fixture f(vpaletteGetDefaultClass());
    EXPECT_EQ(vpaletteGetEntryCount(f.p), 4);
    EXPECT_EQ(vpaletteGetEntry(f.p, 4), nullptr);
    EXPECT_EQ(vpaletteGetEntry(f.p, -1), nullptr);
    vpaletteSetEntryEnabled(f.p, 2, 0);
    vpaletteSetEntryEnabled(f.p, 9, 0); // ignored
    struct Case {
        int index;
        bool enabled;
    } cases[] = {{0, true}, {1, true}, {2, false}, {3, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(bool(vpaletteIsEntryEnabled(f.p, c.index)), c.enabled);
        EXPECT_EQ(f.entry(c.index)->isEnabled(), c.enabled);
        // The vpaletteChoose that ends each round can notify too, so its text is dropped here. The
        // size checked below then counts the click alone.
        g_notes.clear();
        QTest::mouseClick(f.entry(c.index), Qt::LeftButton);
        EXPECT_EQ(g_notes.size(), c.enabled ? 1u : 0u);
        EXPECT_EQ(vpaletteChoose(f.p, c.index, 1), c.enabled ? 1 : 0);
    }
    EXPECT_EQ(vpaletteChoose(f.p, 7, 1), 0);
    // A disabled palette chooses nothing, whatever its entries.
    vdialogItemDisable(f.p);
    // Entry 0 is itself enabled, so the refusal can come only from the disabled palette.
    EXPECT_EQ(vpaletteChoose(f.p, 0, 1), 0);
    vdialogItemEnable(f.p);
    vpaletteSetEntryEnabled(f.p, 2, 1);
    EXPECT_EQ(vpaletteChoose(f.p, 2, 1), 1);
    EXPECT_EQ(vpaletteGetChosen(f.p), 2);
}

TEST(Palettes, TheNotifyCountsTheClicksOnOneEntry) {
    Fixture f(vpaletteGetDefaultClass());
    QTest::mouseClick(f.entry(1), Qt::LeftButton);
    QTest::mouseClick(f.entry(1), Qt::LeftButton); // within the double-click interval
    QTest::mouseClick(f.entry(0), Qt::LeftButton);
    // The third click starts again at 1 because it lands on another entry. The fourth hits the
    // same entry as the third, and without this pause it could count as its second click.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QTest::mouseClick(f.entry(0), Qt::LeftButton);
    EXPECT_EQ(g_notes, (std::vector<std::string>{"1:1x1", "1:1x2", "1:0x1", "1:0x1"}));
    g_notes.clear();
    vpaletteChoose(f.p, 3, 2);
    EXPECT_EQ(g_notes, std::vector<std::string>{"1:3x2"});
    EXPECT_EQ(vpaletteGetClicks(f.p), 2);
}

TEST(Palettes, EntryImagesChangeAndASpawnedClassDrawsOverEachEntry) {
    // Static, so that the drawing function can use it without a capture and still convert to a
    // plain function pointer.
    static std::vector<int> drawn;
    vclass *cls = vclassSpawn(vpaletteGetDefaultClass());
    vclassSet(
        cls, vpaletteDRAW_ENTRY, +[](vobject *, int index, const vrect *r) {
            drawn.push_back(index);
            if (index == 1) {
                vdrawSetRGBColor(0, 0xffff, 0);
                vdrawRectFill(r->x, r->y, r->w, r->h);
            }
        });
    {
        Fixture f(cls);
        vimage *blue = solid(0, 0, 255);
        vpaletteSetEntryImage(f.p, 3, blue);
        EXPECT_EQ(vpaletteGetEntryImage(f.p, 3), blue);
        vpaletteSetEntryImage(f.p, 3, nullptr); // keeps the image
        EXPECT_EQ(vpaletteGetEntryImage(f.p, 3), blue);
        vrect r = vpaletteGetEntryRect(f.p, 3);
        // Entry 3 sits in the second column and second row: 56 / 2 = 28 gives its size and its
        // left edge. An index with no entry yields a rectangle of width 0.
        EXPECT_EQ(r.w, 28);
        EXPECT_EQ(r.h, 28);
        EXPECT_EQ(r.x, 28);
        EXPECT_EQ(vpaletteGetEntryRect(f.p, 5).w, 0);
        // Forgets what was drawn while the window opened, so the indices found below come from the
        // two grabs.
        drawn.clear();
        QImage one = f.entry(1)->grab().toImage();
        QImage three = f.entry(3)->grab().toImage();
        EXPECT_EQ(one.pixelColor(one.width() / 2, one.height() / 2), QColor(0, 255, 0));
        // A pixel by the corner shows that the rectangle given to the override reaches the entry's
        // edge, not just its middle.
        EXPECT_EQ(one.pixelColor(1, 1), QColor(0, 255, 0));
        // Entry 3 shows its new image in the middle, not the override's green.
        EXPECT_EQ(three.pixelColor(three.width() / 2, three.height() / 2), QColor(0, 0, 255));
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), 1), drawn.end());
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), 3), drawn.end());
        vimageDestroy(blue);
    }
    // Comes after the inner block, so the palette made from this class is gone before the class
    // is.
    vclassDestroy(cls);
}

} // namespace
