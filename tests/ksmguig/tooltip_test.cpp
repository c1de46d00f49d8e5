// The tooltip manager: registrations by tag, the delay, the tip window's size and place, and
// the tracking that pointer, button and focus events of an extended dialog switch on and off.
#include "glue_fixture.h"
#include "ksmguig/tooltip.h"
#include "ksmguig/vdialog_ext.h"
#include "widgets_internal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

vname name(const char *text) {
    return vnameInternGlobal(text);
}

class Tooltips : public ::testing::Test {
  protected:
    void SetUp() override {
        glue_test::start();
        g_vdialogGetDefaultClass(); // starts and enables the manager
    }
};

TEST_F(Tooltips, ARegistrationPerTagIsReplacedNotRepeated) {
    vname tag = name("tip_registration");
    xtooltipInitTip(tag, name("first"), name("first status"), nullptr, nullptr, nullptr);
    int index = xtooltipGetTooltipIndex(tag);
    ASSERT_GE(index, 0);
    xtooltipInitTip(tag, name("second"), nullptr, nullptr, vcolorGetWhite(), nullptr);
    EXPECT_EQ(xtooltipGetTooltipIndex(tag), index);
    EXPECT_STREQ(xtooltipGetTipScribed(tag), "second");
    EXPECT_EQ(xtooltipGetp_statusScribed(tag), nullptr);
    EXPECT_EQ(xtooltipGetForeground(tag), vcolorGetWhite());
    // The default background: 255, 255, 220 read as a colour text.
    const vcolor *bg = xtooltipGetBackground(tag);
    ASSERT_TRUE(bg);
    EXPECT_EQ(bg->r, 65535);
    EXPECT_EQ(bg->g, 65535);
    EXPECT_EQ(bg->b, 220 * 257);
    // Setters ignore nulls and tags without an entry.
    xtooltipSetTipScribed(tag, nullptr);
    EXPECT_STREQ(xtooltipGetTipScribed(tag), "second");
    xtooltipSetp_statusScribed(tag, name("status"));
    EXPECT_STREQ(xtooltipGetp_statusScribed(tag), "status");
    vname unknown = name("tip_nobody");
    xtooltipSetTipScribed(unknown, name("x"));
    EXPECT_FALSE(xtooltipTagHasTooltip(unknown));
    EXPECT_EQ(xtooltipFindTooltip(unknown), nullptr);
    EXPECT_EQ(xtooltipGetTooltipIndex(unknown), -1);
    EXPECT_EQ(xtooltipGetIcon(unknown), nullptr);
    // An entry handed to another tag gives its texts and icon away.
    vimage *icon = vimageCreate(16, 16);
    xtooltip_entry loose{nullptr,           name("loose tip"), name("loose status"),
                         vimageClone(icon), nullptr,           nullptr};
    xtooltipSetItemTag(&loose, name("tip_taker"));
    EXPECT_STREQ(xtooltipGetTipScribed(name("tip_taker")), "loose tip");
    EXPECT_TRUE(xtooltipGetIcon(name("tip_taker")));
    EXPECT_EQ(loose.tip, nullptr);
    EXPECT_EQ(loose.status, nullptr);
    EXPECT_EQ(loose.icon, nullptr);
    vimageDestroy(icon);
}

TEST_F(Tooltips, TheTableGrowsByAHundredWhenFull) {
    int room = ksmguig::tooltip_table_capacity();
    EXPECT_EQ(room % 100, 0);
    int k = 0;
    while (ksmguig::tooltip_table_count() < room)
        xtooltipInitTip(name(("grow_" + std::to_string(k++)).c_str()), name("t"), nullptr, nullptr,
                        nullptr, nullptr);
    EXPECT_EQ(ksmguig::tooltip_table_capacity(), room) << "full, not grown";
    xtooltipInitTip(name(("grow_" + std::to_string(k++)).c_str()), name("t"), nullptr, nullptr,
                    nullptr, nullptr);
    EXPECT_EQ(ksmguig::tooltip_table_capacity(), room + 100);
    EXPECT_EQ(ksmguig::tooltip_table_count(), room + 1);
    // Entries kept their places through the move.
    EXPECT_EQ(xtooltipGetTooltipIndex(name("grow_0")) + k - 1,
              xtooltipGetTooltipIndex(name(("grow_" + std::to_string(k - 1)).c_str())));
}

TEST_F(Tooltips, TheDelayKeepsToItsLimits) {
    struct Case {
        int seconds, tenths, want_s, want_t;
    };
    for (const Case &c :
         {Case{0, 0, 0, 1}, Case{3, 15, 3, 9}, Case{12, 5, 10, 5}, Case{2, -3, 2, 0},
          Case{0, -3, 0, 1}, Case{-4, 2, 0, 2}, Case{1, 0, 1, 0}}) {
        xtooltipSetDelay(c.seconds, c.tenths);
        int s = -1, t = -1;
        EXPECT_EQ(xtooltipGetDelay(&s, &t), 1);
        EXPECT_EQ(s, c.want_s) << c.seconds << " " << c.tenths;
        EXPECT_EQ(t, c.want_t) << c.seconds << " " << c.tenths;
    }
    xtooltipSetDelay(0, 0);
}

TEST_F(Tooltips, TheTipIsSizedForItsTextAndIcon) {
    vname plain = name("tip_plain"), with_icon = name("tip_icon");
    xtooltipInitTip(plain, name("Zoom in"), nullptr, nullptr, nullptr, nullptr);
    vimage *icon = vimageCreate(16, 30);
    xtooltipInitTip(with_icon, name("Zoom in"), nullptr, icon, nullptr, nullptr);
    vimageDestroy(icon);
    long text = vfontStringWidth(xtooltipGetFont(), "Zoom in");
    vrect a{}, b{};
    xtooltipGetBounds(plain, &a);
    xtooltipGetBounds(with_icon, &b);
    EXPECT_EQ(a.w, text + 8);
    EXPECT_EQ(b.w, 16 + 16 + text);
    // The reference height holds the text with 4 pixels to spare; a taller icon sets its own.
    vrect ink;
    vfontSizedStringBounds(xtooltipGetFont(), "MyGuPpyIsgOiNgTojUmPquItEHigh", &ink);
    EXPECT_EQ(a.h, ink.h + 4);
    EXPECT_EQ(b.h, std::max(ink.h + 4, 30 + 4));
    vrect untouched{1, 2, 3, 4};
    xtooltipGetBounds(name("tip_nobody"), &untouched);
    EXPECT_EQ(untouched.w, 3);
}

TEST_F(Tooltips, TheTipGoesBelowTheItemOrAboveItNearTheScreensBottom) {
    const vrect screen{0, 0, 1024, 768};
    const vrect dialog{100, 200, 400, 300};
    vrect item{40, 60, 80, 24};
    vrect tip{0, 0, 70, 20};
    ksmguig::tooltip_place(&dialog, &item, 0, 0, false, &screen, &tip);
    EXPECT_EQ(tip.x, 100 + 40 + 40);
    EXPECT_EQ(tip.y, 200 + 60 - 20);
    // Near the bottom of the screen: above the item.
    const vrect low{100, 5, 400, 300};
    vrect item_low{40, 10, 80, 24};
    ksmguig::tooltip_place(&low, &item_low, 0, 0, false, &screen, &tip);
    EXPECT_EQ(tip.y, 5 + 10 + 24);
    // Near the right edge the tip is kept on the screen.
    const vrect right{980, 200, 40, 300};
    ksmguig::tooltip_place(&right, &item, 0, 0, false, &screen, &tip);
    EXPECT_EQ(tip.x + tip.w, 1024);
    // At the pointer: its bottom 20 pixels below the pointer.
    ksmguig::tooltip_place(&dialog, &item, 30, 50, true, &screen, &tip);
    EXPECT_EQ(tip.x, 130);
    EXPECT_EQ(tip.y, 230);
}

vevent at(int type, int x, int y) {
    vevent ev;
    ev.type = type;
    ev.x = short(x);
    ev.y = short(y);
    return ev;
}

// Status texts follow the pointer only while the manager tracks it: from a focus or a button
// release, not after a button press.
TEST_F(Tooltips, StatusTextsFollowThePointerWhileTracking) {
    auto *d = static_cast<vdialog *>(vobjectCreate(g_vdialogGetDefaultClass()));
    vrect r{100, 100, 300, 200};
    vwindowSetRect(d, &r);
    vbutton *b = vbuttonCreate();
    vobjectSetTag(b, name("status_button"));
    vrect br{20, 20, 100, 30};
    vdialogItemSetRect(b, &br);
    vdialogAppendItem(d, b);
    vtextitem *status = vtextitemCreate();
    vrect sr{20, 150, 200, 24};
    vdialogItemSetRect(status, &sr);
    vdialogAppendItem(d, status);
    xtooltipInitTip(name("status_button"), name("tip"), name("Presses the button"), nullptr,
                    nullptr, nullptr);
    g_vdialog_handle_set_tooltip_method(d, d);
    g_vdialog_handle_set_status_item_method(d, nullptr, status);
    EXPECT_TRUE(d->motionEvents);
    auto method = [&](int slot, vevent ev) {
        return vobjectMethod<vobjectEventMethod>(d, slot)(d, &ev);
    };
    method(vobjectFOCUS_ACQUIRE, at(veventFOCUS_IN, 0, 0));
    method(vobjectMOTION, at(veventMOTION, 30, 30));
    EXPECT_STREQ(vtextitemGetText(status), "Presses the button");
    vtextitemSetText(status, "");
    method(vobjectBUTTON_DOWN, at(veventBUTTON_DOWN, 30, 30));
    method(vobjectMOTION, at(veventMOTION, 31, 30));
    EXPECT_STREQ(vtextitemGetText(status), "") << "no tracking after a press";
    method(vobjectBUTTON_UP, at(veventBUTTON_UP, 31, 30));
    method(vobjectMOTION, at(veventMOTION, 32, 30));
    EXPECT_STREQ(vtextitemGetText(status), "Presses the button");
    vtextitemSetText(status, "");
    method(vobjectFOCUS_LOSE, at(veventFOCUS_OUT, 0, 0));
    method(vobjectMOTION, at(veventMOTION, 33, 30));
    EXPECT_STREQ(vtextitemGetText(status), "") << "no tracking without the focus";
    // Off the item the status stays as it was.
    method(vobjectFOCUS_ACQUIRE, at(veventFOCUS_IN, 0, 0));
    vtextitemSetText(status, "kept");
    method(vobjectMOTION, at(veventMOTION, 250, 100));
    EXPECT_STREQ(vtextitemGetText(status), "kept");
    method(vobjectFOCUS_LOSE, at(veventFOCUS_OUT, 0, 0));
    vdialogDestroy(d);
}

} // namespace
