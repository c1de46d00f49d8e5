// Select, default and slider buttons, highlight boxes and containers, scroll containers, the
// region menu, labelled icons and debug dumps.
#include "glue_fixture.h"

#include "kestrum/records/dshdr.h"
#include "ksmguig/icons.h"
#include "ksmguig/widgets.h"
#include "widget_kit.h"

#include <gtest/gtest.h>

#include <QIcon>

#include <fstream>
#include <string>
#include <vector>

namespace {

int g_notifies = 0;
void count_notify(vdialogItem *, vevent *, int) {
    ++g_notifies;
}

int call(vobject *o, int slot, short x, short y) {
    vevent ev;
    ev.x = x;
    ev.y = y;
    ev.button = 1;
    ev.target = o;
    return vclassGet<vobjectEventMethod>(o->cls, slot)(o, &ev);
}

TEST(SelectButton, StaysSelectedOnceReleasedInside) {
    glue_test::start();
    auto *b = static_cast<vbutton *>(vdialogItemCreate(g_select_buttonGetDefaultClass()));
    vrect r{10, 10, 26, 18};
    vdialogItemSetRect(b, &r);
    vdialogItemSetNotify(b, &count_notify);
    g_notifies = 0;
    // Released outside: nothing.
    call(b, vobjectBUTTON_DOWN, 5, 5);
    call(b, vobjectBUTTON_UP, 40, 5);
    EXPECT_EQ(g_select_buttonIsSelected(b), 0);
    EXPECT_EQ(g_notifies, 0);
    // Inside: selected, one notify; a selected button takes presses without acting.
    call(b, vobjectBUTTON_UP, 5, 5);
    EXPECT_EQ(g_select_buttonIsSelected(b), 1);
    EXPECT_EQ(g_notifies, 1);
    EXPECT_EQ(call(b, vobjectBUTTON_DOWN, 5, 5), 1);
    call(b, vobjectBUTTON_UP, 5, 5); // clicked again: notified again
    EXPECT_EQ(g_notifies, 2);
    g_select_buttonSetSelected(b, 0);
    EXPECT_EQ(g_select_buttonIsSelected(b), 0);
    // The activate selector selects and notifies without an event.
    vclassGet<vobjectIssueMethod>(b->cls, vobjectISSUE)(b, 3, nullptr);
    EXPECT_EQ(g_select_buttonIsSelected(b), 1);
    EXPECT_EQ(g_notifies, 3);
    vdialogItemDestroy(b);
}

TEST(SliderButton, HandlersOnlyWhereSet) {
    glue_test::start();
    init_slider_button_updown_class();
    vdialogItem *s = vdialogItemCreate(g_slider_button_updownGetDefaultClass());
    static int downs = 0, ups = 0;
    g_slider_button_updown_set_down_handler(s, [](vdialogItem *, vevent *) { ++downs; });
    call(s, vobjectBUTTON_DOWN, 1, 1);
    call(s, vobjectBUTTON_UP, 1, 1);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 0);
    g_slider_button_updown_set_up_handler(s, [](vdialogItem *, vevent *) { ++ups; });
    call(s, vobjectBUTTON_UP, 1, 1);
    EXPECT_EQ(ups, 1);
    vdialogItemDestroy(s);
}

vimage *solid(unsigned char v) {
    vimage *img = vimageCreate(4, 4);
    vimageFill(img, v, v, v);
    return img;
}

unsigned char shown(vbutton *b) {
    unsigned char r = 0, g, bl;
    vimage *img = vdialogItemIsEnabled(b) && vbuttonGetImage(b) ? vbuttonGetImage(b)
                  : b->disabledImage                            ? b->disabledImage
                                                                : vbuttonGetImage(b);
    if (img)
        vimageGetPixel(img, 0, 0, &r, &g, &bl);
    return r;
}

TEST(DefaultButton, DisabledImageOnlyWhenThereIsOne) {
    glue_test::start();
    auto *b = static_cast<vbutton *>(vdialogItemCreate(g_dbuttonGetDefaultClass()));
    vimage *on = solid(200), *off = solid(50);
    g_dbuttonSetEnabledImage(b, on);
    vdialogItemDisable(b);
    EXPECT_EQ(shown(b), 200); // no disabled image: the enabled one stays
    g_dbuttonSetDisabledImage(b, off);
    EXPECT_EQ(shown(b), 50); // shown at once while disabled
    vdialogItemEnable(b);
    EXPECT_EQ(shown(b), 200);
    vimageDestroy(on); // the button keeps clones
    vimageDestroy(off);
    EXPECT_EQ(shown(b), 200);
    vdialogItemDestroy(b);
}

TEST(Highlight, SingleAndMultipleSelection) {
    glue_test::start();
    auto *c = static_cast<vcontainer *>(vdialogItemCreate(g_hiliteGetDefaultClass()));
    vrect cr{0, 0, 300, 60};
    vdialogItemSetRect(c, &cr);
    vdialogItemSetNotify(c, &count_notify);
    std::vector<vdialogItem *> boxes;
    for (int k = 0; k < 3; ++k) {
        vdialogItem *b = vdialogItemCreate(g_hiliteBoxGetDefaultClass());
        vrect r{short(100 * k), 0, 90, 30};
        vdialogItemSetRect(b, &r);
        vcontainerAppendItem(c, b);
        boxes.push_back(b);
    }
    glue_test::pump(20);
    // Single mode: the first box appended is highlighted.
    EXPECT_EQ(g_hiliteBoxIsHighlighted(boxes[0]), 1);
    vrect content;
    ksmguig::scont_content_rect(c, &content);
    auto at = [&](int k) {
        return std::pair<short, short>{short(content.x + 100 * k + 5), short(content.y + 5)};
    };
    g_notifies = 0;
    auto [x2, y2] = at(2);
    call(c, vobjectBUTTON_DOWN, x2, y2);
    call(c, vobjectBUTTON_UP, x2, y2);
    EXPECT_EQ(g_hiliteBoxIsHighlighted(boxes[2]), 1);
    EXPECT_EQ(g_hiliteBoxIsHighlighted(boxes[0]), 0);
    EXPECT_EQ(g_notifies, 1);
    // A press on the selected box changes nothing and notifies nothing.
    call(c, vobjectBUTTON_DOWN, x2, y2);
    call(c, vobjectBUTTON_UP, x2, y2);
    EXPECT_EQ(g_notifies, 1);
    // Multiple mode: a press and a drag across paint the press's state over the boxes crossed.
    g_hiliteSetSelectMode(c, 2);
    auto [x0, y0] = at(0);
    auto [x1, y1] = at(1);
    call(c, vobjectBUTTON_DOWN, x0, y0);
    call(c, vobjectMOTION, x1, y1);
    call(c, vobjectBUTTON_UP, x1, y1);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(g_hiliteBoxIsHighlighted(boxes[std::size_t(k)]), 1) << k;
    call(c, vobjectBUTTON_DOWN, x2, y2);
    call(c, vobjectMOTION, x1, y1);
    call(c, vobjectBUTTON_UP, x1, y1);
    EXPECT_EQ(g_hiliteBoxIsHighlighted(boxes[2]), 0);
    EXPECT_EQ(g_hiliteBoxIsHighlighted(boxes[1]), 0);
    EXPECT_EQ(g_hiliteBoxIsHighlighted(boxes[0]), 1);
    // Mode 0: presses change nothing and nothing stays highlighted.
    g_hiliteSetSelectMode(c, 0);
    EXPECT_EQ(g_hiliteBoxIsHighlighted(boxes[0]), 0);
    call(c, vobjectBUTTON_DOWN, x0, y0);
    EXPECT_EQ(g_hiliteBoxIsHighlighted(boxes[0]), 0);
    EXPECT_EQ(g_hiliteBoxSetIsValid(boxes[1], 0), 0);
    EXPECT_EQ(g_hiliteBoxIsValid(boxes[1]), 0);
    vdialogItemDestroy(c);
    glue_test::pump(20);
}

TEST(Highlight, DeletingTheSelectedBoxSelectsAnotherAndNotifies) {
    glue_test::start();
    auto *c = static_cast<vcontainer *>(vdialogItemCreate(g_hiliteGetDefaultClass()));
    vrect cr{0, 0, 200, 40};
    vdialogItemSetRect(c, &cr);
    vdialogItem *a = vdialogItemCreate(g_hiliteBoxGetDefaultClass());
    vdialogItem *b = vdialogItemCreate(g_hiliteBoxGetDefaultClass());
    vcontainerAppendItem(c, a);
    vcontainerAppendItem(c, b);
    glue_test::pump(20);
    ASSERT_EQ(g_hiliteBoxIsHighlighted(a), 1);
    vdialogItemSetNotify(c, &count_notify);
    g_notifies = 0;
    vcontainerDeleteItem(c, a);
    glue_test::pump(20);
    EXPECT_EQ(g_hiliteBoxIsHighlighted(b), 1);
    EXPECT_EQ(g_notifies, 1);
    ASSERT_TRUE(g_hiliteGetSelectedList(c));
    EXPECT_EQ(g_hiliteGetSelectedList(c)->box, b);
    // The last box: nothing to select, the notify runs at once.
    vcontainerDeleteItem(c, b);
    EXPECT_EQ(g_notifies, 2);
    EXPECT_EQ(g_hiliteGetSelectedList(c), nullptr);
    EXPECT_EQ(g_hiliteGetBoxList(c), nullptr);
    vdialogItemDestroy(c);
    glue_test::pump(20);
}

TEST(ScrollContainer, ContentFollowsTheVisibleSizeAndTheItems) {
    glue_test::start();
    g_scont_init();
    ASSERT_TRUE(g_scontainerClass);
    auto *c = static_cast<vcontainer *>(vdialogItemCreate(g_scontainerClass));
    vdialogItem *item = vdialogItemCreate(vdialogGetDefaultItemClass());
    vrect ir{0, 0, 50, 80};
    vdialogItemSetRect(item, &ir);
    vcontainerAppendItem(c, item);
    struct Case {
        short h;
        int content_h;
    };
    // Taller than the items: as tall as itself; smaller: the items' natural 80.
    for (const Case &k : {Case{200, 200}, Case{150, 150}, Case{60, 80}}) {
        vrect r{0, 0, 100, k.h};
        vdialogItemSetRect(c, &r);
        vrect content;
        ksmguig::scont_content_rect(c, &content);
        EXPECT_EQ(content.h, k.content_h) << k.h;
    }
    vdialogItemDestroy(c);
}

TEST(ScrollContainer, AFocusedItemBelowTheViewScrollsJustIntoSight) {
    glue_test::start();
    g_scont_init();
    auto *c = static_cast<vcontainer *>(vdialogItemCreate(g_scontainerClass));
    vrect r{0, 0, 100, 100};
    vdialogItemSetRect(c, &r);
    vdialogItem *item = vdialogItemCreate(vdialogGetDefaultItemClass());
    vrect ir{0, 0, 50, 20}; // at the bottom of the content
    vdialogItemSetRect(item, &ir);
    vcontainerAppendItem(c, item);
    vrect content{0, -200, 100, 300}; // scrolled to the top
    ksmguig::scont_set_content_rect(c, &content);
    ksmguig::fcont_show_item(c, item);
    ksmguig::scont_content_rect(c, &content);
    EXPECT_EQ(content.y, 0); // the item's bottom edge at the view's bottom edge
    EXPECT_EQ(content.h, 300);
    // Already visible: nothing moves.
    ksmguig::fcont_show_item(c, item);
    ksmguig::scont_content_rect(c, &content);
    EXPECT_EQ(content.y, 0);
    vdialogItemDestroy(c);
}

TEST(RegionMenu, RasterHeadersOnly) {
    glue_test::start();
    vmenu *none = g_region_menu(nullptr);
    EXPECT_EQ(none->title, "Empty");
    EXPECT_EQ(vmenuGetItemCount(none), 0);
    vmenuDestroy(none);
    vmenu *m = vmenuCreate();
    vmenuAppendItem(m, vmenuItemCreate("All"));
    vmenuAppendItem(m, vmenuItemCreate("Lake"));
    EXPECT_EQ(g_region_menu_index(m, "Lake"), 1);
    EXPECT_EQ(g_region_menu_index(m, "all"), -1);
    EXPECT_EQ(g_region_menu_index(m, ""), -1);
    EXPECT_EQ(g_region_menu_index(nullptr, "All"), -1);
    vmenuDestroy(m);
}

TEST(Icons, LabelledIconsOncePerWindowAndDumps) {
    glue_test::start();
    vdialog *d = vdialogCreate();
    g_set_icon(d, "Algorithm Properties", 0);
    vimage *icon = vwindowGetIcon(d);
    ASSERT_TRUE(icon);
    EXPECT_EQ(vimageGetWidth(icon), 32);
    // Drawn at each size a window manager may ask for, the label on those it can be read at:
    // the labelled 48-pixel picture differs from the application's unlabelled one.
    QIcon sizes = rovuzu_widget_of(d)->windowIcon();
    for (int s : {16, 24, 32, 48, 64, 96})
        EXPECT_TRUE(sizes.availableSizes().contains(QSize(s, s))) << s;
    QIcon plain = QApplication::windowIcon();
    for (int s : {16, 48, 96})
        EXPECT_TRUE(plain.availableSizes().contains(QSize(s, s))) << s;
    EXPECT_NE(sizes.pixmap(48).toImage(), plain.pixmap(48).toImage());
    EXPECT_EQ(sizes.pixmap(16).toImage(), plain.pixmap(16).toImage());
    g_set_icon(d, "Other", 0); // a window with an icon keeps it
    EXPECT_EQ(vwindowGetIcon(d), icon);
    g_set_icon(nullptr, "x", 0);
    // A picture of the window's contents replaces the icon once the window is shown.
    vrect r{100, 100, 200, 120};
    vwindowSetRect(d, &r);
    vdialogOpen(d);
    ASSERT_TRUE(glue_test::wait_for([&] { return vwindowIsOpen(d) != 0; }));
    vimage *labelled = vimageClone(icon);
    g_update_dest_icon(d);
    vimage *picture = vwindowGetIcon(d);
    ASSERT_TRUE(picture);
    ASSERT_EQ(vimageGetWidth(picture), 32);
    int differ = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            unsigned char a[3], b[3];
            vimageGetPixel(labelled, x, y, &a[0], &a[1], &a[2]);
            vimageGetPixel(picture, x, y, &b[0], &b[1], &b[2]);
            differ += a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
        }
    EXPECT_GT(differ, 100); // the window's grey face over the landscape
    vimageDestroy(labelled);
    kestrum_test::TempDir dir;
    const std::string file = dir.path() + "/dump.vr";
    EXPECT_EQ(g_dump_dialog(d, file.c_str()), 1);
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("test"), std::string::npos);
    vdialogDestroy(d);
}

} // namespace
