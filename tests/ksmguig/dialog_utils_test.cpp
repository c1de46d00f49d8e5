// Dialog and item helpers.
#include "glue_fixture.h"

#include "kestrum/records/dshdr.h"
#include "ksmguig/dialog_object.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The class and the resource file are registered before the dialog is loaded by name. The caller
// owns the dialog and destroys it.
vdialog *test_dialog() {
    glue_test::start();
    g_autoReposGetClass(); // dialogs name the class
    g_register_vr_resource("glue_test", nullptr);
    return g_dialog_plus("glue_test_dialog", __FILE__, __LINE__);
}

TEST(DialogUtils, LongTextsShowTheirEnd) {
    vdialog *d = test_dialog();
    ASSERT_TRUE(d);
    auto *path = dynamic_cast<vtextitem *>(g_item_plus(d, "path_text", __FILE__, __LINE__));
    ASSERT_TRUE(path);
    // The last part of the test depends on this class: it is what reacts to the resize.
    EXPECT_TRUE(vobjectIsKindOf(path, g_autoReposGetClass()));
    const std::string long_path = "/a/very/long/directory/name/that/cannot/fit/file.kss";
    g_position_text(path, long_path.c_str());
    long s = 0, e = 0;
    vtextitemGetSelection(path, &s, &e);
    // A text that does not fit has its selection start moved to its end, which scrolls the end
    // into view. A text that fits, such as "a" below, starts at 0.
    EXPECT_EQ(s, long(long_path.size()));
    g_position_text(path, "a");
    vtextitemGetSelection(path, &s, &e);
    EXPECT_EQ(s, 0);
    // After a resize, the class shows the end of its own text again.
    vtextitemSetText(path, long_path.c_str());
    // Puts the selection back to the start, so that the resize to a width of 60 is the one thing
    // that can move it to the end again.
    vtextitemSetSelection(path, 0, 0);
    vrect r = *vdialogItemGetRect(path);
    r.w = 60;
    vdialogItemSetRect(path, &r);
    vtextitemGetSelection(path, &s, &e);
    EXPECT_EQ(s, long(long_path.size()));
    EXPECT_EQ(std::string(vtextitemGetText(path)), long_path);
    // A null item is ignored, while a null text empties the item.
    g_position_text(nullptr, "x");
    g_position_text(path, nullptr);
    EXPECT_STREQ(vtextitemGetText(path), "");
    vdialogDestroy(d);
}

TEST(DialogUtils, RepositionLaterUsesTheItemsText) {
    vdialog *d = test_dialog();
    auto *path = dynamic_cast<vtextitem *>(g_item_plus(d, "path_text", __FILE__, __LINE__));
    std::string text(80, 'x');
    vtextitemSetText(path, text.c_str());
    g_reposition_text_later(path);
    long s = 0, e = 0;
    // The move happens from the event loop, so the test waits for it. No text is passed to the
    // call: the 80 characters are the item's own, and the selection start reaching 80 shows they
    // were used.
    EXPECT_TRUE(glue_test::wait_for([&] {
        vtextitemGetSelection(path, &s, &e);
        return s == 80;
    }));
    vdialogDestroy(d);
}

TEST(DialogUtils, SizeAndPlace) {
    vdialog *d = test_dialog();
    const vrect root = vwindowGetRoot()->rect;
    // Nothing given: only centred.
    EXPECT_EQ(g_size_and_place(d, -1, -1, -1, -1), 0);
    vrect r = *vwindowGetRect(d);
    EXPECT_EQ(r.w, 400);
    // The dialog is 400 by 300, so on a root 1000 wide it would stand at (1000 - 400) / 2 = 300.
    EXPECT_EQ(r.x, (root.w - 400) / 2);
    EXPECT_EQ(r.y, (root.h - 300) / 2);
    // A width the title fits in (a window is never made narrower than its title needs).
    EXPECT_EQ(g_size_and_place(d, 15, -1, 320, -1), 1);
    r = *vwindowGetRect(d);
    EXPECT_EQ(r.x, 15);
    EXPECT_EQ(r.w, 320);
    EXPECT_EQ(r.h, 300);
    // Each value stands alone: y and the height were not given, so the dialog keeps its height of
    // 300 and its centred place from top to bottom.
    EXPECT_EQ(r.y, (root.h - 300) / 2);
    vdialogDestroy(d);
}

TEST(DialogUtils, UnitMenuAndMenuItems) {
    glue_test::start();
    vmenu *m = g_unit_menu_create();
    ASSERT_EQ(vmenuGetItemCount(m), 8);
    EXPECT_EQ(vmenuGetItemAt(m, 6)->title, "Korvel Units");
    EXPECT_EQ(g_get_menu_item_index(m, "Roods"), 5);
    // The index is looked up with case respected, and -1 means not found, also for an empty title
    // or no menu.
    EXPECT_EQ(g_get_menu_item_index(m, "roods"), -1);
    EXPECT_EQ(g_get_menu_item_index(m, ""), -1);
    EXPECT_EQ(g_get_menu_item_index(nullptr, "Feet"), -1);
    voptionmenu *o = voptionmenuCreate();
    voptionmenuSetMenu(o, m);
    voptionmenuSetSelection(o, 1);
    EXPECT_EQ(*kestrum_test::take(g_unit_menu_get_string(o)), "Feet");
    // Unlike the index above, the value of a unit name ignores case. An unknown name or null gives
    // 0 and not -1.
    EXPECT_EQ(g_unit_menu_get_value("FEET"), 1);
    EXPECT_EQ(g_unit_menu_get_value("natural"), 7);
    EXPECT_EQ(g_unit_menu_get_value("furlongs"), 0);
    EXPECT_EQ(g_unit_menu_get_value(nullptr), 0);
    vobjectDestroy(o);
}

TEST(DialogUtils, BandMenuOfARasterHeader) {
    glue_test::start();
    DatasetHeader *h = nullptr;
    // A header of four bands, with both texts, the value alone, the units alone and neither, to
    // cover each form of a title. Bands count from 1 in the titles and from 0 in the array, so
    // bandids[0] is B1.
    df_raster_dshdr(&h, "/tmp/x", 10, 10, 4, 2);
    h->rasterinfo.bandids[0].Value = strsave("red");
    h->rasterinfo.bandids[0].Units = strsave("nm");
    h->rasterinfo.bandids[1].Value = strsave("green");
    h->rasterinfo.bandids[2].Units = strsave("dB");
    vmenu *m = g_band_menu(h);
    ASSERT_EQ(vmenuGetItemCount(m), 4);
    const char *titles[] = {"B1:red_nm", "B2:green", "B3:dB", "B4:"};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(vmenuGetItemAt(m, k)->title, titles[k]);
    char buf[G_BAND_STRING_SIZE];
    // A number past the last band still gives its prefix, with nothing after the colon.
    band_string(buf, h, 9); // no such band
    EXPECT_STREQ(buf, "B9:");
    vmenuDestroy(m);
    ef_dshdr(h);
    // A vector header, and none.
    df_vector_dshdr(&h, "/tmp/v");
    for (const DatasetHeader *header :
         {static_cast<const DatasetHeader *>(h), static_cast<const DatasetHeader *>(nullptr)}) {
        m = g_band_menu(header);
        EXPECT_EQ(m->title, "Empty");
        // A header without bands still yields a menu with one item, so the caller gets something
        // to show and not a null pointer.
        ASSERT_EQ(vmenuGetItemCount(m), 1);
        EXPECT_EQ(vmenuGetItemAt(m, 0)->title, "No Bands");
        vmenuDestroy(m);
    }
    ef_dshdr(h);
}

TEST(DialogUtils, ExclusiveGroups) {
    vdialog *d = test_dialog();
    // No toggle is on yet, which is reported as -1; an unknown group below gives the same.
    EXPECT_EQ(g_exclusive_get_value(d, "choice_group"), -1);
    struct Case {
        int set, chosen;
    } cases[] = {{1, 1}, {99, 2}, {-4, 0}, {2, 2}};
    for (const Case &c : cases) {
        g_exclusive_set_value(d, "choice_group", c.set);
        EXPECT_EQ(g_exclusive_get_value(d, "choice_group"), c.chosen) << c.set;
        // Counts the toggles themselves, since the group's value alone would not show a second one
        // left on.
        int on = 0;
        for (const char *t : {"choice_a", "choice_b", "choice_c"})
            on += vtoggleGetValue(
                static_cast<vtoggle *>(g_item_recurse_plus(d, t, __FILE__, __LINE__)));
        EXPECT_EQ(on, 1);
    }
    EXPECT_EQ(g_exclusive_get_value(d, "no_group"), -1);
    vdialogDestroy(d);
}

TEST(DialogUtils, ItemsAreDestroyedFromTheEventLoop) {
    vdialog *d = test_dialog();
    vdialogItem *ok = g_item_plus(d, "ok", __FILE__, __LINE__);
    ASSERT_TRUE(ok);
    g_dialog_destroy_item_later(ok);
    // The item is still there right after the call, so code that is using it can finish. It goes
    // once the event loop runs.
    EXPECT_TRUE(g_item_plus(d, "ok", __FILE__, __LINE__));
    EXPECT_TRUE(glue_test::wait_for([&] { return !g_item_plus(d, "ok", __FILE__, __LINE__); }));
    vdialogDestroy(d);
}

TEST(DialogUtils, SmallAnswers) {
    glue_test::start();
    EXPECT_STREQ(g_get_default_trasport(), "local");
    std::string err = kestrum_test::capture_library_errors([] { g_debug_clip_path("here", 0); });
    EXPECT_EQ(err, "here:  0 view clip rects:  ");
    vdialogItem *label = vdialogItemCreate(vlabelGetDefaultClass());
    vfont *before = vdialogItemGetFont(label);
    g_item_set_default_system_font(label);
    // Which fonts exist depends on the machine. With Arial installed the label must get it at size
    // 8; without it, the label must keep the font it had.
    bool arial = false;
    for (int k = 0; k < vfontGetFamilyCount(); ++k)
        arial = arial || KSS_strcasecmp(vfontGetFamilyAt(k), "Arial") == 0;
    if (arial)
        EXPECT_EQ(vdialogItemGetFont(label), vfontFindScribed("family:Arial-size:8"));
    else
        EXPECT_EQ(vdialogItemGetFont(label), before);
    vobjectDestroy(label);
}

} // namespace

namespace {

// The destructor counts through a pointer to the test's own variable, so the test can see when an
// object goes. That variable must outlive the dialogs.
struct OneOf : g_single_dialog<OneOf> {
    OneOf(vdialog *d, int *gone) : g_single_dialog(d), gone_(gone) {}
    ~OneOf() override { ++*gone_; }
    int *gone_;
};

} // namespace

// The program's one dialog of a kind is found through its object while it lives, the newest
// when another takes its place, and never after it has gone.
TEST(DialogUtils, ADialogOfWhichTheProgramHasOneIsFoundOnlyWhileItLives) {
    glue_test::start();
    int gone = 0;
    EXPECT_EQ(OneOf::the_dialog(), nullptr);
    // Without a dialog no object is made, so nothing is added to the count either.
    EXPECT_EQ(OneOf::adopt(nullptr, &gone), nullptr);
    vdialog *first = vdialogCreate();
    OneOf *one = OneOf::adopt(first, &gone);
    ASSERT_TRUE(one);
    EXPECT_EQ(OneOf::the(), one);
    EXPECT_EQ(OneOf::the_dialog(), first);
    EXPECT_EQ(vwindowObjectOf<OneOf>(first), one);
    // A second takes its place; the first keeps its own object until it goes.
    vdialog *second = vdialogCreate();
    OneOf::adopt(second, &gone);
    EXPECT_EQ(OneOf::the_dialog(), second);
    // The first has already been replaced, so its end must destroy its own object and leave the
    // program's pointer on the second.
    vdialogDestroy(first);
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(OneOf::the_dialog(), second);
    vdialogDestroy(second);
    EXPECT_EQ(gone, 2);
    EXPECT_EQ(OneOf::the(), nullptr);
    // Released, the object goes and the dialog stays.
    vdialog *third = vdialogCreate();
    OneOf::adopt(third, &gone);
    OneOf::release();
    EXPECT_EQ(gone, 3);
    EXPECT_EQ(OneOf::the_dialog(), nullptr);
    EXPECT_EQ(vwindowObjectOf<OneOf>(third), nullptr);
    vdialogDestroy(third);
    // The object went with release, so destroying its dialog afterwards must not destroy it again:
    // the count stays at 3.
    EXPECT_EQ(gone, 3);
}
