// A feature's command runs the callback table's function with its item; a command the table
// lacks, or a table never registered, warns the user instead of doing nothing.
#include "window_commands.h"

#include "kit_fixture.h"
#include "notices_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The observer set below is a lambda without captures, so it can reach the collected texts only
// through a static like this one.
std::vector<std::string> &heard() {
    static std::vector<std::string> texts;
    return texts;
}

vobject *ran_with = nullptr;
int runs = 0;

void known(vobject *item) {
    ran_with = item;
    runs++;
}

window_command lookup(const char *name) {
    return strcmp(name, "known_cb") == 0 ? &known : nullptr;
}

TEST(WindowCommands, RunTheTablesCommandOrWarn) {
    kit_test::start();
    ksmguig::set_notice_observer([](const char *t) { heard().push_back(t); });
    // Registering hands back the table it replaces. It is kept so that the last lines can restore
    // it for whatever runs later in this process.
    const window_command_lookup shell = window_commands_register(&lookup);
    ASSERT_NE(shell, nullptr);
    // Only the address matters: known() stores the pointer and never reads through it, so any
    // distinct non-null address will do.
    auto *item = reinterpret_cast<vobject *>(&runs);

    EXPECT_TRUE(window_command_run(WindowCommand{"known_cb"}, item));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ran_with, item);
    EXPECT_TRUE(heard().empty());

    EXPECT_FALSE(window_command_run(WindowCommand{"nosuch_cb"}, item));
    window_commands_register(nullptr);
    EXPECT_FALSE(window_commands_registered());
    // This name ran a moment ago, so the failure comes from the missing table alone; runs staying
    // at 1 confirms it.
    EXPECT_FALSE(window_command_run(WindowCommand{"known_cb"}));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(heard(), (std::vector<std::string>{"Warning: Could not find CALLBACK nosuch_cb\n",
                                                 "Warning: Could not find CALLBACK known_cb\n"}));

    window_commands_register(shell);
    ksmguig::set_notice_observer(nullptr);
    EXPECT_TRUE(window_commands_registered());
}

} // namespace
