// User-menu description files: items, quoted words, sub-menus, DEFAULT and PIN lines, and the
// fatal errors with their texts.
#include "usermenu.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds menu descriptions as literal text to usermenu_read_text, which returns either a menu tree
// or null with a message and the offending word in UserMenuError. A menu that was returned is
// released with usermenu_free. The last tests check the mnemonic marks in labels and the program
// names that are refused.
TEST(UserMenu, ReadsItemsQuotedWordsSubMenusAndDefaults) {
    UserMenuError error;
    UserMenu *m = usermenu_read_text("# a comment\n"
                                     "\n"
                                     "Open \"Open a file\" ksm_prog a1 a2\n"
                                     "PIN\n"
                                     "Tools \"\" MENU\n"
                                     "  Inner \"Say \\\"hi\\\"\" NOP\n"
                                     "END\n"
                                     "DEFAULT \"the default\" First prog\n"
                                     "DEFAULT \"the second default\" Second prog\n"
                                     "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10\n",
                                     &error);
    ASSERT_NE(m, nullptr) << error.message;
    // Open, Tools, First, Second and w1 make five; Inner counts in the menu of Tools, and the
    // comment, blank, PIN and END lines make no item.
    ASSERT_EQ(m->item_count, 5);
    EXPECT_EQ(m->pinnable, 1);
    EXPECT_EQ(m->default_item, 3);
    EXPECT_STREQ(m->items[0].label, "Open");
    EXPECT_STREQ(m->items[0].description, "Open a file");
    EXPECT_STREQ(m->items[0].command, "ksm_prog");
    EXPECT_STREQ(m->items[0].args[1], "a2");
    // Arguments that were not given read as empty strings, not null.
    EXPECT_STREQ(m->items[0].args[2], "");
    EXPECT_EQ(m->items[0].action, &usermenu_launch);
    ASSERT_EQ(m->items[1].is_submenu, 1);
    EXPECT_STREQ(m->items[1].submenu->items[0].description, "Say \"hi\"");
    EXPECT_EQ(m->items[1].submenu->items[0].action, &usermenu_nop);
    EXPECT_STREQ(m->items[2].label, "First");
    EXPECT_STREQ(m->items[2].description, "the default");
    // w1 is the label, w2 the description and w3 the command, so args[0] is w4 and args[4] is w8.
    EXPECT_STREQ(m->items[4].args[4], "w8"); // words beyond nine are ignored
    usermenu_free(m);
}

TEST(UserMenu, SyntaxErrorsGiveTheirTextAndWord) {
    // An empty sub-menu fails the whole read, just as an empty top menu does. The word stays empty
    // where no single word is to blame. In the last case the text stops right after the backslash,
    // so there is not even a line end to escape.
    const struct {
        const char *text, *message, *word;
    } cases[] = {
        {"# only a comment\n", "Error in user menu:  menu with no buttons", ""},
        {"Sub \"\" MENU\nEND\n", "Error in user menu:  menu with no buttons", ""},
        {"DEFAULT \"d\" MENU x\n", "Syntax error:  unexpected string", "MENU"},
        {"PIN x y\nA b END\n", "parse error in usermenu: didn't expect function ", "END"},
        {"A \"b\\", "Can't have a backslash at the end of a line", ""},
    };
    for (const auto &c : cases) {
        UserMenuError error;
        EXPECT_EQ(usermenu_read_text(c.text, &error), nullptr) << c.text;
        EXPECT_EQ(error.message, c.message) << c.text;
        EXPECT_EQ(error.word, c.word) << c.text;
    }
    // A file that does not exist is an empty menu, not an error.
    UserMenuError error;
    // Unlike text without items, which gives null and an error, a missing file gives a real menu
    // with no items that still has to be freed.
    UserMenu *m = usermenu_read("/nonexistent/menu.ksm", &error);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->item_count, 0);
    usermenu_free(m);
}

TEST(UserMenu, ABackslashBeforeALineEndEscapesIt) {
    // The quoted word keeps the line end it escaped and ends with its line; the next line is
    // an item of its own.
    const struct {
        // In the first case the backslash takes the line end into the word, and the word closes
        // there without its quote: "two" plus a line end. The item is accepted although no command
        // follows.
        const char *text, *description;
    } cases[] = {{"A \"two\\\nB c d\n", "two\n"}, {"A \"\\\"two\\\nB c d\n", "\"two\n"}};
    for (const auto &c : cases) {
        UserMenuError error;
        UserMenu *m = usermenu_read_text(c.text, &error);
        ASSERT_NE(m, nullptr) << error.message;
        ASSERT_EQ(m->item_count, 2) << c.text;
        EXPECT_STREQ(m->items[0].description, c.description) << c.text;
        EXPECT_STREQ(m->items[1].label, "B");
        usermenu_free(m);
    }
}

TEST(UserMenu, MnemonicsAreTakenOutOfTheLabel) {
    const struct {
        const char *label, *stripped;
        // The mnemonic is the character after the mark, with its case kept, and 0 means none. In
        // "& blank&x" the first mark stands before a space, so the result is 0, yet both marks are
        // removed.
        int mnemonic;
    } cases[] = {{"&File", "File", 'F'},
                 {"Save &As", "Save As", 'A'},
                 {"& blank&x", " blankx", 0},
                 {"plain", "plain", 0}};
    for (const auto &c : cases) {
        // The label is edited in place, so each case works on a writable copy; c_str() then reads
        // up to the new, earlier end.
        std::string label = c.label;
        EXPECT_EQ(usermenu_mnemonic(label.data()), c.mnemonic) << c.label;
        EXPECT_STREQ(label.c_str(), c.stripped);
    }
}

TEST(UserMenu, OnlyABareNameOfAnExecutableInKsmbinStarts) {
    char msg[256];
    // A path with a slash, a dot name and an empty name each give 1, the result for a program not
    // started.
    for (const char *name : {"../kstest_prog", "/bin/true", ".", "..", ""})
        EXPECT_EQ(usermenu_start_program(name, msg, sizeof msg), 1) << name;
}

} // namespace
