// Drag items and palettes: the pointer threshold, the image that follows the pointer, drops on
// other windows and on the window the drag came from, palette cells under a point.
#include "glue_fixture.h"
#include "ksmguig/drag.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What the three callbacks saw. SetUp replaces it with a fresh one, so counts start from 0 in each
// test.
struct Log {
    int images = 0;
    int asked = 0;
    std::vector<std::string> drops;
    int drop_x = 0, drop_y = 0;
    vwindow *drop_target = nullptr;
};
Log g_log;
// Created by the first SetUp and shared by all tests. Its 12 x 8 size differs from that of the
// boxes and palettes, so a width tells which image is being dragged.
vimage *g_image = nullptr;

// Counts its calls, because one test expects the procedure to be asked once and another expects it
// to be passed over.
vimage *give_image(vdialogItem *, const char *) {
    ++g_log.images;
    return g_image;
}
// Agrees to any window and counts the question, so a test can tell a window that was not asked
// from one that refused.
int accept_all(vdialogItem *, vwindow *, int, int) {
    ++g_log.asked;
    return 1;
}
void record_drop(vdialogItem *, const char *name, vwindow *target, int x, int y) {
    g_log.drops.push_back(name ? name : "(null)");
    g_log.drop_target = target;
    g_log.drop_x = x;
    g_log.drop_y = y;
}

// x and y are relative to the item. The screen point adds the item's place in the dialog and the
// dialog's place on the screen: with a dialog at (50, 300) and an item at (20, 20), the point (10,
// 10) becomes (80, 330).
vevent pointer(int type, vdialogItem *item, int x, int y) {
    vevent ev;
    ev.type = type;
    ev.target = item;
    ev.button = 1;
    ev.x = short(x);
    ev.y = short(y);
    // The item's point on the screen (y-up).
    vrect r = vdialogItemGetDialogRect(item);
    const vrect *d = vwindowGetRect(vdialogItemGetDialog(item));
    ev.screenX = short(d->x + r.x + x);
    ev.screenY = short(d->y + r.y + y);
    return ev;
}

// Calls the item's own method for the event directly, without the window system, so the test
// decides the exact order and position of events. The event is taken by value because the method
// wants a pointer to one.
int call(vdialogItem *item, int slot, vevent ev) {
    return vobjectMethod<vobjectEventMethod>(item, slot)(item, &ev);
}

// A dialog at a known place on the screen.
vdialog *dialog_at(const char *title, short x, short y) {
    vdialog *d = vdialogCreate();
    vwindowSetTitle(d, title);
    vrect r{x, y, 300, 200};
    vwindowSetRect(d, &r);
    vdialogOpen(d);
    // Waits until the window is on the screen. It counts windows by title and wants exactly 1, so
    // two open dialogs must not share a title.
    glue_test::wait_for([&] { return glue_test::visible_windows(title) == 1; });
    return d;
}

class Drag : public ::testing::Test {
  protected:
    void SetUp() override {
        glue_test::start();
        g_log = Log{};
        if (!g_image) {
            g_image = vimageCreate(12, 8);
            vimageFill(g_image, 255, 0, 0);
        }
        // Both are 300 wide, so the source spans x from 50 to 350 and the target from 450 to 750.
        // They do not overlap, and a drop at a centre can meet one of them alone.
        source = dialog_at("drag source", 50, 300);
        target = dialog_at("drag target", 450, 300);
    }
    void TearDown() override {
        // A test may fail with a drag still active. It is cancelled before the windows it refers
        // to are destroyed.
        if (vdrag *d = vdragGetActive())
            vdragCancel(d);
        vdialogDestroy(source);
        vdialogDestroy(target);
    }
    // Drops an active drag at the centre of a window.
    void drop_on(vwindow *w) {
        vdrag *d = vdragGetActive();
        ASSERT_TRUE(d);
        const vrect *r = vwindowGetRect(w);
        vdragDropAt(d, short(r->x + r->w / 2), short(r->y + r->h / 2));
    }
    vdialog *source = nullptr;
    vdialog *target = nullptr;
};

TEST_F(Drag, ABoxStartsDraggingPastFourPixelsAndDropsItsText) {
    vdialogItem *box = vdialogItemCreate(g_dragiGetDefaultClass());
    vrect r{20, 20, 60, 40};
    vdialogItemSetRect(box, &r);
    vdialogAppendItem(source, box);
    char text[] = "vector layer";
    vdialogItemSetData(box, text);
    g_dragi_set_get_image_proc(box, &give_image);
    g_dragi_set_ok_to_drop_proc(box, &accept_all);
    g_dragi_set_drop_notify_proc(box, &record_drop);
    vcursor *before = vapplicationGetCursor();
    // The press at (10, 10) is the start point. (14, 14) is 4 away on both axes, about 5.7 in a
    // straight line, and starts nothing, so the axes are judged separately. (15, 10) is 5 away on
    // one axis and is enough.
    call(box, vobjectBUTTON_DOWN, pointer(veventBUTTON_DOWN, box, 10, 10));
    call(box, vobjectMOTION, pointer(veventMOTION, box, 14, 14));
    EXPECT_FALSE(vdragGetActive()) << "4 pixels in both directions start no drag";
    call(box, vobjectMOTION, pointer(veventMOTION, box, 15, 10));
    vdrag *d = vdragGetActive();
    ASSERT_TRUE(d) << "5 pixels start one";
    EXPECT_EQ(g_log.images, 1);
    EXPECT_EQ(vimageGetWidth(d->image), 12);
    // The image hangs on the pointer by its middle: half of 12 x 8 is (6, 4).
    EXPECT_EQ(d->hotX, 6);
    EXPECT_EQ(d->hotY, 4);
    drop_on(target);
    ASSERT_EQ(g_log.drops.size(), 1u);
    EXPECT_EQ(g_log.drops[0], "vector layer");
    EXPECT_EQ(g_log.drop_target, target);
    EXPECT_EQ(g_log.drop_x, 150); // the middle of the 300 x 200 target
    EXPECT_EQ(g_log.drop_y, 100);
    EXPECT_FALSE(vdragGetActive());
    // The cursor changes back once the drag has ended, so the one noted before the press must be
    // in place again.
    EXPECT_EQ(vapplicationGetCursor(), before);
}

TEST_F(Drag, AnEmptyTextDragsTheBoxItselfAndTheSourceWindowTakesNoDrop) {
    vdialogItem *box = vdialogItemCreate(g_dragiGetDefaultClass());
    vrect r{20, 20, 60, 40};
    vdialogItemSetRect(box, &r);
    vdialogAppendItem(source, box);
    // An empty text is different from a set one: the image procedure, though installed, is not
    // called, and the 60 x 40 box supplies the image.
    char empty[] = "";
    vdialogItemSetData(box, empty);
    g_dragi_set_get_image_proc(box, &give_image);
    g_dragi_set_ok_to_drop_proc(box, &accept_all);
    g_dragi_set_drop_notify_proc(box, &record_drop);
    call(box, vobjectBUTTON_DOWN, pointer(veventBUTTON_DOWN, box, 10, 10));
    call(box, vobjectMOTION, pointer(veventMOTION, box, 10, 30));
    vdrag *d = vdragGetActive();
    ASSERT_TRUE(d);
    EXPECT_EQ(g_log.images, 0) << "the box's own image";
    EXPECT_EQ(vimageGetWidth(d->image), 60);
    EXPECT_EQ(vimageGetHeight(d->image), 40);
    // The move that started the drag may already have asked, so the count is noted here and
    // compared, not expected to be 0.
    int asked = g_log.asked;
    drop_on(source);
    EXPECT_EQ(g_log.asked, asked) << "the source window is not asked";
    EXPECT_TRUE(g_log.drops.empty());
    EXPECT_FALSE(vdragGetActive());
}

TEST_F(Drag, PalettePointsMapToEntriesWithTheirEdges) {
    auto *p = static_cast<vpalette *>(vdialogItemCreate(g_dragpGetDefaultClass()));
    p->columns = 3;
    p->cell = 28;
    // Three columns and two rows of 28 span x from 10 to 94 and y from 20 to 76. y grows upwards,
    // so row 0 is the upper one, from 48 to 76.
    vrect r{10, 20, 84, 56}; // 3 x 2 cells
    vdialogItemSetRect(p, &r);
    vdialogAppendItem(source, p);
    for (const char *tag : {"a", "b", "c", "d"})
        vpaletteAddImage(p, vnameInternGlobal(tag), g_image);
    struct Case {
        int x, y;
        const char *tag; // null: no entry
        int row, column;
    };
    // Points are in the dialog's coordinates and the far edges belong to the last cell: x = 94 is
    // (94 - 10) / 28 = 3, yet counts as column 2. (40, 30) lies in row 1, column 1, which is the
    // fifth cell and holds none of the four entries.
    for (const Case &c :
         {Case{11, 75, "a", 0, 0}, Case{94, 75, "c", 0, 2},
          Case{94, 76, "c", 0, 2},     // the top-right corner
          Case{10, 20, "d", 1, 0},     // the bottom-left corner
          Case{40, 30, nullptr, 0, 0}, // an empty cell
          Case{95, 50, nullptr, 0, 0}, Case{9, 50, nullptr, 0, 0}, Case{50, 77, nullptr, 0, 0}}) {
        // Started at -1 to show that a miss also writes both numbers, setting them to 0.
        int row = -1, col = -1;
        vdialogItem *e = g_xy_to_palette_row_col(p, c.x, c.y, &row, &col);
        if (!c.tag) {
            EXPECT_EQ(e, nullptr) << c.x << "," << c.y;
        } else {
            ASSERT_TRUE(e) << c.x << "," << c.y;
            EXPECT_STREQ(vobjectGetTag(e), c.tag);
        }
        EXPECT_EQ(row, c.row) << c.x << "," << c.y;
        EXPECT_EQ(col, c.column) << c.x << "," << c.y;
        EXPECT_EQ(g_xy_to_palette_item(p, c.x, c.y), e);
    }
    EXPECT_EQ(g_xy_to_palette_item(nullptr, 11, 75), nullptr);
}

TEST_F(Drag, APaletteDragsTheEntryUnderThePressAndNotAnEmptyCell) {
    auto *p = static_cast<vpalette *>(vdialogItemCreate(g_dragpGetDefaultClass()));
    p->columns = 3;
    p->cell = 28;
    vrect r{10, 20, 84, 56};
    vdialogItemSetRect(p, &r);
    vdialogAppendItem(source, p);
    for (const char *tag : {"north arrow", "scale bar", "legend", "grid"})
        vpaletteAddImage(p, vnameInternGlobal(tag), g_image);
    g_dragp_set_ok_to_drop_proc(p, &accept_all);
    g_dragp_set_drop_notify_proc(p, &record_drop);
    // A press on the empty cell after the last entry, then a long move: nothing.
    call(p, vobjectBUTTON_DOWN, pointer(veventBUTTON_DOWN, p, 40, 10));
    call(p, vobjectMOTION, pointer(veventMOTION, p, 60, 10));
    EXPECT_FALSE(vdragGetActive());
    // A press on "legend" (row 0, column 2) drags the entry's own image.
    call(p, vobjectBUTTON_DOWN, pointer(veventBUTTON_DOWN, p, 70, 40));
    call(p, vobjectMOTION, pointer(veventMOTION, p, 70, 30));
    vdrag *d = vdragGetActive();
    ASSERT_TRUE(d);
    EXPECT_EQ(vimageGetWidth(d->image), 12);
    drop_on(target);
    ASSERT_EQ(g_log.drops.size(), 1u);
    EXPECT_EQ(g_log.drops[0], "legend");
}

} // namespace
