// The extended dialog class: positions remembered by tag, deferred opening, image windows and
// "Tools", stereo placement, stay-on-top, notifies and copies.
#include "glue_fixture.h"
#include "kestrum/platform/window_hooks.h"
#include "ksmguig/vdialog_ext.h"
#include "widgets_internal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

vdialog *extended(const char *tag, const vclass *cls = nullptr) {
    auto *d = static_cast<vdialog *>(vobjectCreate(cls ? cls : g_vdialogGetDefaultClass()));
    vobjectSetTag(d, vnameInternGlobal(tag));
    vwindowSetTitle(d, tag);
    return d;
}

void open_and_wait(vdialog *d) {
    vdialogOpen(d);
    ASSERT_TRUE(glue_test::wait_for([&] { return vwindowIsOpen(d) != 0; }));
}

bool stored(const char *tag, vrect *r) {
    return g_load_rect_pref((std::string("pos_rect") + tag).c_str(), r) != 0;
}

bool same(const vrect &a, const vrect &b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

class ExtendedDialog : public ::testing::Test {
  protected:
    void SetUp() override { glue_test::start(); }
    glue_test::PrivateStore store;
};

TEST_F(ExtendedDialog, ADialogComesBackWhereItStood) {
    vdialog *d = extended("position_test");
    // Widths the title fits in: a window is never made narrower than its title needs.
    vrect r{120, 140, 420, 180};
    vwindowSetRect(d, &r);
    open_and_wait(d);
    vrect moved{150, 90, 440, 200};
    vwindowSetRect(d, &moved);
    vwindowClose(d);
    vrect saved{};
    ASSERT_TRUE(stored("position_test", &saved));
    EXPECT_TRUE(same(saved, moved));
    vdialogDestroy(d);
    // A new dialog of the tag opens at the stored rectangle; opening it again moves nothing.
    vdialog *again = extended("position_test");
    open_and_wait(again);
    EXPECT_TRUE(same(*vwindowGetRect(again), moved));
    vrect elsewhere{10, 10, 440, 200};
    vwindowSetRect(again, &elsewhere);
    vdialogOpen(again);
    glue_test::pump(50);
    EXPECT_TRUE(same(*vwindowGetRect(again), elsewhere));
    vdialogDestroy(again);
}

TEST_F(ExtendedDialog, OpeningWaitsForTheEventLoop) {
    vdialog *d = extended("deferred_test");
    vdialogOpen(d);
    EXPECT_FALSE(vwindowIsOpen(d));
    EXPECT_TRUE(glue_test::wait_for([&] { return vwindowIsOpen(d) != 0; }));
    vdialogDestroy(d);
    // A dialog destroyed before its opening came round is left alone.
    vdialog *gone = extended("deferred_gone");
    vdialogOpen(gone);
    vdialogDestroy(gone);
    glue_test::pump(50);
}

TEST_F(ExtendedDialog, ToolsIsRecordedButNotRestoredAndImageWindowsNeither) {
    vrect old{5, 5, 100, 100};
    g_save_rect_pref("pos_recttools", &old);
    vdialog *tools = extended("tools");
    vrect r{200, 200, 320, 160};
    vwindowSetRect(tools, &r);
    open_and_wait(tools);
    EXPECT_TRUE(same(*vwindowGetRect(tools), r)) << "not restored";
    vwindowClose(tools);
    vrect saved{};
    ASSERT_TRUE(stored("tools", &saved));
    EXPECT_TRUE(same(saved, r)) << "recorded";
    vdialogDestroy(tools);

    static vclass *image_class = [] {
        vclass *k = vclassSpawn(g_vdialogGetDefaultClass());
        vclassSetName(k, "g_image_dialog");
        return k;
    }();
    vdialog *image = extended("image_window", image_class);
    vdialogOpen(image);
    EXPECT_TRUE(vwindowIsOpen(image)) << "image windows open at once";
    vwindowClose(image);
    EXPECT_FALSE(stored("image_window", &saved));
    vdialogDestroy(image);
}

TEST_F(ExtendedDialog, StereoPlacementUsesWholeFactors) {
    const vrect *screen = vwindowGetRect(vwindowGetRoot());
    const int W = screen->w, H = screen->h;
    vdialog *d = extended("stereo_test");
    vrect r{100, 50, 300, 200};
    vwindowSetRect(d, &r);
    open_and_wait(d);
    ksmguig::set_frame_metrics(1, 20); // after the opening, which measures the real frame
    int moves = 0;
    static int *counter = &moves;
    p_g_vdialog_dest_move_func = [](int on) { *counter += on ? 1 : 10; };
    // An area twice the screen's width, of its height, above it: the factors 2 and 1. With a
    // border of 1 and a title of 20, x = 2 (100 + 1) - 1 and y = 50 + 20 + H - 20: on a
    // 1024 x 768 screen (201, 818).
    g_vdialog_stereo_on(2 * W, H, H);
    EXPECT_EQ(vwindowGetRect(d)->x, 201);
    EXPECT_EQ(vwindowGetRect(d)->y, 50 + H);
    EXPECT_EQ(moves, 1);
    // Closed in stereo mode, it is remembered at its normal place.
    vwindowClose(d);
    vrect saved{};
    ASSERT_TRUE(stored("stereo_test", &saved));
    EXPECT_TRUE(same(saved, r));
    open_and_wait(d);
    ksmguig::set_frame_metrics(1, 20);
    g_vdialog_stereo_off();
    EXPECT_EQ(moves, 11);
    EXPECT_TRUE(same(*vwindowGetRect(d), r));
    // A stereo area narrower than the screen gives the factor 0: the frame at the left edge.
    g_vdialog_stereo_on(W - 1, H, 0);
    EXPECT_EQ(vwindowGetRect(d)->x, -1);
    g_vdialog_stereo_off();
    // Past the area's right edge the dialog is moved back inside it.
    vrect right{short(W - 100), 50, 300, 200};
    vwindowSetRect(d, &right);
    g_vdialog_stereo_on(2 * W, H, H);
    EXPECT_EQ(vwindowGetRect(d)->x, 2 * W - 300 - 1);
    g_vdialog_stereo_off();
    p_g_vdialog_dest_move_func = nullptr;
    ksmguig::set_frame_metrics(0, 0);
    vdialogDestroy(d);
}

TEST_F(ExtendedDialog, DialogsNeverStayOnTopButTheHookCanMakeThem) {
    vdialog *d = extended("on_top_test");
    g_vdialog_set_always_on_top(d, 1);
    g_vdialog_set_always_on_top_menu(d);
    open_and_wait(d);
    EXPECT_EQ(d->styles & vwindowSTYLE_STAY_ON_TOP, 0u);
    // The core library's stay-on-top call reaches the toolkit through the glue's hook.
    set_stay_on_top(d, 1);
    EXPECT_NE(d->styles & vwindowSTYLE_STAY_ON_TOP, 0u);
    set_stay_on_top(d, 0);
    EXPECT_EQ(d->styles & vwindowSTYLE_STAY_ON_TOP, 0u);
    set_stay_on_top(nullptr, 1);
    vdialogDestroy(d);
}

TEST_F(ExtendedDialog, PlacementLeavesAWindowWithAStoredRectangleAlone) {
    vdialog *d = extended("placed_test");
    vrect r{3, 4, 200, 100};
    vwindowSetRect(d, &r);
    g_window_place(d, nullptr, vrectPLACE_CENTER, vrectPLACE_CENTER);
    EXPECT_FALSE(same(*vwindowGetRect(d), r)) << "centred";
    vwindowSetRect(d, &r);
    g_save_rect_pref("pos_rectplaced_test", &r);
    vrect moved{50, 60, 200, 100};
    vwindowSetRect(d, &moved);
    g_window_place(d, nullptr, vrectPLACE_CENTER, vrectPLACE_CENTER);
    EXPECT_TRUE(same(*vwindowGetRect(d), moved));
    vdialogDestroy(d);
}

std::string g_calls;
void key_notify(vdialog *, vevent *) {
    g_calls += "key ";
}
void button_notify(vdialog *, vevent *) {
    g_calls += "button ";
}
void failing_update(vdialog *, vevent *) {
    g_calls += "update ";
    vexRaise(vexKind::State, "the notify fails");
}

TEST_F(ExtendedDialog, NotifiesRunBeforeTheToolkitAndCopiesKeepOnlyTheTooltipFields) {
    g_calls.clear();
    vdialog *d = extended("notify_test");
    g_vdialog_set_key_down_notify(d, &key_notify);
    g_vdialog_set_button_down_notify(d, &button_notify);
    g_vdialog_set_update_notify(d, &failing_update);
    vevent ev;
    vobjectMethod<vobjectEventMethod>(d, vobjectKEY_DOWN)(d, &ev);
    vobjectMethod<vobjectEventMethod>(d, vobjectBUTTON_DOWN)(d, &ev);
    EXPECT_EQ(vobjectMethod<vobjectEventMethod>(d, vobjectUPDATE)(d, &ev), 0);
    EXPECT_EQ(g_calls, "key button update ");
    // With a tooltip handle the button notify gives way to the tooltip manager.
    vtextitem *status = vtextitemCreate();
    vdialogAppendItem(d, status);
    g_vdialog_handle_set_tooltip_method(d, d);
    g_vdialog_handle_set_status_item_method(d, nullptr, status);
    g_calls.clear();
    vobjectMethod<vobjectEventMethod>(d, vobjectBUTTON_DOWN)(d, &ev);
    EXPECT_EQ(g_calls, "");
    auto *copy = static_cast<vdialog *>(vobjectClone(d));
    EXPECT_EQ(ksmguig::vdialog_status_item(copy), status);
    vobjectMethod<vobjectEventMethod>(copy, vobjectKEY_DOWN)(copy, &ev);
    EXPECT_EQ(g_calls, "") << "the copy has no notifies";
    vdialogDestroy(copy);
    vdialogDestroy(d);
}

} // namespace
