// The radar dialogs' notice: one window for the process, laid over the item whose value it
// reports, twice as wide as its text needs once it is reused, and heard by the notice log.
#include "radar_gui.h"

#include "notices_internal.h"

#include "ksmguig/notices.h"
#include "rovuzu/vitems.h"
#include "rovuzu/vnotice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> &heard() {
    static std::vector<std::string> texts;
    return texts;
}

TEST(RadarNotice, OneWindowOverTheItemWidenedWhenReused) {
    ksmguig::set_notice_observer([](const char *t) { heard().push_back(t); });
    vdialog *d = vdialogCreate();
    vrect dr{300, 200, 400, 300};
    vwindowSetRect(d, &dr);
    vtextitem *field = vtextitemCreate();
    vdialogAppendItem(d, field);
    vrect fr{40, 120, 100, 24};
    vdialogItemSetRect(field, &fr);
    vdialogOpen(d);

    EXPECT_EQ(radar_shared_notice(), nullptr);
    radar_item_message(field, "The value %s is not between %s and %s inclusive", "3.5", "0", "3");
    vnotice *n = radar_shared_notice();
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(vwindowIsOpen(n));
    EXPECT_EQ(n->text, "The value 3.5 is not between 0 and 3 inclusive");
    EXPECT_EQ(vwindowGetLeader(n), d);
    // Centred over the item's rectangle on the screen: (340, 320) + half its size.
    const vrect first = *vwindowGetRect(n);
    EXPECT_NEAR(first.x + first.w / 2, 340 + 50, 1);
    EXPECT_NEAR(first.y + first.h / 2, 320 + 12, 1);

    // Closed by its button, then used again with the same text: the same window, twice as wide.
    vnoticeAnswer(n, vnoticeOK);
    EXPECT_FALSE(vwindowIsOpen(n));
    radar_item_notice(field, "The value 3.5 is not between 0 and 3 inclusive");
    EXPECT_EQ(radar_shared_notice(), n);
    EXPECT_TRUE(vwindowIsOpen(n));
    EXPECT_EQ(vwindowGetRect(n)->w, 2 * first.w);

    // Without an item it is centred on the screen.
    vnoticeAnswer(n, vnoticeOK);
    radar_item_notice(nullptr, "Input dataset cannot be null");
    const vrect *root = vwindowGetRect(vwindowGetRoot());
    const vrect *r = vwindowGetRect(n);
    EXPECT_NEAR(r->x + r->w / 2, root->x + root->w / 2, 1);
    EXPECT_NEAR(r->y + r->h / 2, root->y + root->h / 2, 1);

    const std::vector<std::string> want{"The value 3.5 is not between 0 and 3 inclusive",
                                        "The value 3.5 is not between 0 and 3 inclusive",
                                        "Input dataset cannot be null"};
    EXPECT_EQ(heard(), want);
    ksmguig::set_notice_observer(nullptr);
    vnoticeAnswer(n, vnoticeOK);
    vdialogDestroy(d);
}

} // namespace
