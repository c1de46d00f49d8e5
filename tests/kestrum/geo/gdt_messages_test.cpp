/*
 * Sends messages through gdt_combine_error and checks the severity letter, level digit and text
 * that reach the installed handler. The handler collect leaves them in the shared messages list.
 * The level of one message decides what a following level 0 turns into, so the steps depend on
 * their order.
 */
#include "geo_messages.h"
#include "kestrum/geo/coordsys.h"
#include "kestrum/platform/threads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using geo_test::collect;
using geo_test::messages;

TEST(GdtMessages, SeverityLettersAndLevels) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    gdt_install_error(collect);
    gdt_combine_error(GDT_SEV_P, 3, "start");
    messages.clear();
    struct Step {
        int severity, level;
        const char *want;
    } steps[] = {
        {GDT_SEV_P, 0, "P1:a"}, // after a level-3 message, level 0 shows 1
        {GDT_SEV_S, 0, "S2:a"}, // and then 2
        {GDT_SEV_U, 0, "U2:a"}, {GDT_SEV_S, 1, "S1:a"}, {GDT_SEV_S, 2, "S2:a"},
        {GDT_SEV_U, 3, "U3:a"}, {GDT_SEV_U, 0, "U1:a"}, {GDT_SEV_P, 7, "P :a"},
        {GDT_SEV_P, 0, "P2:a"}, {70, 3, " 3:a"},        {GDT_SEV_S, 0, "S1:a"},
    };
    // Level 0 is filled in from the message before: 1 after a level 3, and 2 after the levels 1, 2
    // and 7 seen here.
    for (const Step &s : steps) {
        gdt_combine_error(s.severity, s.level, "a");
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), s.want) << s.severity << "," << s.level;
    }
    EXPECT_EQ(messages.size(), std::size(steps));

    // A handler installed to be silent is never called; the composition still runs.
    messages.clear();
    gdt_install_error_f(collect);
    gdt_combine_error(GDT_SEV_S, 3, "dropped");
    EXPECT_TRUE(messages.empty());
    gdt_install_error(collect);
    // The dropped level-3 message still counts as the one before, hence S1 and not S2.
    gdt_combine_error(GDT_SEV_S, 0, "after");
    EXPECT_EQ(messages, (std::vector<std::string>{"S1:after"}));
    EXPECT_EQ(gdt_i_error("as it is"), 0);
    EXPECT_EQ(messages.back(), "as it is");
    EXPECT_EQ(gdt_f_error("nothing", collect), 0);
    EXPECT_EQ(messages.back(), "as it is");
}

} // namespace
