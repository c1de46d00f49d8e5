// Change notification: the implication closure, registration, removal during a walk, nested
// announcements and the refresh rules without a current window.
#include "notify.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> heard_a, heard_b;
void listener_a(int flag, void *) {
    heard_a.push_back(flag);
}
void listener_b(int flag, void *) {
    heard_b.push_back(flag);
}

class Notify : public testing::Test {
  protected:
    void SetUp() override {
        notify_free();
        heard_a.clear();
        heard_b.clear();
    }
    void TearDown() override { notify_free(); }
};

// Which announced flags a listener registered for `flags` hears.
std::vector<int> heard_of(int flags) {
    std::vector<int> out;
    for (int bit = 1; bit <= 0x800000; bit <<= 1)
        if (notify_expand_flags(flags) & bit)
            out.push_back(bit);
    return out;
}

TEST_F(Notify, AListenerHearsItsFlagAndTheMoreGeneralOnes) {
    const struct {
        int registered;
        std::vector<int> heard;
    } cases[] = {
        {0x20000, {0x1, 0x10, 0x800, 0x2000, 0x10000, 0x20000}},
        {0x80000, {0x1, 0x10, 0x800, 0x2000, 0x40000, 0x80000}},
        {0x1, {0x1}},
        {0x1000, {0x1, 0x10, 0x800, 0x1000}},
        {0x100, {0x1, 0x10, 0x100}},
        {0x800000, {0x800000}},
        {0x150000, {0x1, 0x10, 0x800, 0x2000, 0x10000, 0x40000, 0x100000}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(heard_of(c.registered), c.heard) << std::hex << c.registered;

    notify_register(0x20000, &listener_a);
    for (int flag : {0x20000, 0x10000, 0x2000, 0x800, 0x10, 0x1, 0x40000, 0x4000, 0x20})
        notify_change_no_refresh(flag, nullptr);
    EXPECT_EQ(heard_a, (std::vector<int>{0x20000, 0x10000, 0x2000, 0x800, 0x10, 0x1}));
}

TEST_F(Notify, RegisteringAgainReplacesTheFlagsAndZeroRemoves) {
    notify_register(0x10, &listener_a);
    notify_register(0x400, &listener_a);
    EXPECT_EQ(notify_listener_count(), 1);
    notify_change_no_refresh(0x20, nullptr);
    notify_change_no_refresh(0x400, nullptr);
    EXPECT_EQ(heard_a, std::vector<int>{0x400});
    notify_register(0, &listener_b); // never registered: nothing changes
    EXPECT_EQ(notify_listener_count(), 1);
    notify_register(0, &listener_a);
    EXPECT_EQ(notify_listener_count(), 0);
    notify_change(0, nullptr);
    notify_change(0x1, nullptr); // no current window: nothing is refreshed, nobody hears
    EXPECT_EQ(heard_a.size(), 1u);
}

// The refresh the shell registers hears the announcements that change what the current window
// shows, and only when they are made with refresh.
std::vector<int> refreshed;
void refresh_stub(int flag) {
    refreshed.push_back(flag);
}

TEST_F(Notify, TheRegisteredRefreshHearsTheChangesOfWhatTheWindowShows) {
    refreshed.clear();
    const notify_refresh shell_refresh = notify_set_refresh(&refresh_stub);
    for (int bit = 1; bit <= 0x800000; bit <<= 1) {
        notify_change(bit, nullptr);
        notify_change_no_refresh(bit, nullptr);
    }
    notify_set_refresh(shell_refresh);
    EXPECT_EQ(refreshed,
              (std::vector<int>{CHANGE_ALGORITHM, CHANGE_VIEW, CHANGE_EXTENTS, CHANGE_SURFACE,
                                CHANGE_LAYER_TYPE, CHANGE_DATASET, CHANGE_TRANSFORM, CHANGE_KERNEL,
                                CHANGE_FORMULA, CHANGE_SUN_ANGLE}));
}

// A listener that removes itself and announces again while it is being called.
void self_removing(int flag, void *) {
    heard_a.push_back(flag);
    notify_register(0, &self_removing);
    if (flag == 0x10)
        notify_change_no_refresh(0x1, nullptr);
}

TEST_F(Notify, AListenerMayRemoveItselfAndAnnounceDuringAWalk) {
    notify_register(0x10, &self_removing);
    notify_register(0x10, &listener_b);
    notify_change_no_refresh(0x10, nullptr);
    // The nested announcement is dispatched whole before the outer walk goes on, and the removed
    // listener is not called again.
    EXPECT_EQ(heard_a, std::vector<int>{0x10});
    EXPECT_EQ(heard_b, (std::vector<int>{0x1, 0x10}));
    EXPECT_EQ(notify_listener_count(), 1);
}

} // namespace
