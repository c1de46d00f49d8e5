// Program start-up: the split of the command line, the plain split, the hand-over of words and
// the state dictionary.
#include "glue_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Split {
    std::vector<std::string> program, kit;
};

std::vector<char *> argv_of(std::vector<std::string> &words) {
    std::vector<char *> v;
    for (auto &w : words)
        v.push_back(w.data());
    v.push_back(nullptr);
    return v;
}

std::vector<std::string> list(int n, char **a) {
    return std::vector<std::string>(a, a + n);
}

Split split(std::vector<std::string> words, bool plain = false) {
    words.insert(words.begin(), "prog");
    static std::vector<std::vector<std::string>> keep; // the lists point into the words
    keep.push_back(words);
    auto argv = argv_of(keep.back());
    int pargc = 0, kargc = 0;
    char **pargv = nullptr, **kargv = nullptr;
    if (plain)
        g_separate_zudere_args_ksm(int(words.size()), argv.data(), &pargc, &pargv, &kargc, &kargv);
    else
        g_separate_zudere_args(int(words.size()), argv.data(), &pargc, &pargv, &kargc, &kargv);
    return {list(pargc, pargv), list(kargc, kargv)};
}

const std::vector<std::string> kDefaults = {"-laf", "windows", "-standardcolormax", "1.0",
                                            "-nonativemenubar"};

std::vector<std::string> with_defaults(std::vector<std::string> words) {
    words.insert(words.begin(), "prog");
    words.insert(words.end(), kDefaults.begin(), kDefaults.end());
    return words;
}

TEST(Startup, SplitAddsTheSuitesSettingsAndKeepsTheProgramsWords) {
    kestrum_test::EnvGuard menu("NATIVE_MENU", nullptr), wm("KSM_WM", nullptr);
    struct Case {
        std::vector<std::string> words, kit, program;
    } cases[] = {
        // A look and feel other than openlook goes as given, with the defaults behind it.
        {{"-laf", "motif", "-title", "T", "foo"},
         with_defaults({"-laf", "motif", "foo"}),
         {"prog", "foo"}},
        // openlook: the suite's look and feel, the word itself after it, no defaults.
        {{"-laf", "openlook", "foo"},
         {"prog", "-laf", "windows", "openlook", "foo"},
         {"prog", "openlook", "foo"}},
        // Toolkit options leave the program's words; -mingreys and its value leave them too
        // (and the toolkit's words when it starts).
        {{"a", "-mingreys", "4", "-bg", "red", "b"},
         with_defaults({"a", "-mingreys", "4", "-bg", "red", "b"}),
         {"prog", "a", "b"}},
        {{"-help", "x"}, with_defaults({"-help", "x"}), {"prog", "x"}},
        // A last -title is dropped with nothing to keep.
        {{"x", "-title"}, with_defaults({"x"}), {"prog", "x"}},
        {{"-geometry", "20x30", "y"}, with_defaults({"y"}), {"prog", "y"}},
        // -mingreys as the last word goes alone.
        {{"z", "-mingreys"}, with_defaults({"z", "-mingreys"}), {"prog", "z"}},
    };
    for (const Case &c : cases) {
        Split s = split(c.words);
        EXPECT_EQ(s.kit, c.kit) << c.words[0] << " " << c.words.size();
        EXPECT_EQ(s.program, c.program) << c.words[0] << " " << c.words.size();
    }
}

TEST(Startup, MenuBarAndFontFollowTheEnvironment) {
    {
        kestrum_test::EnvGuard menu("NATIVE_MENU", "");
        EXPECT_EQ(split({}).kit.back(), "-nativedrawmenubar");
    }
    kestrum_test::EnvGuard menu("NATIVE_MENU", nullptr);
    {
        kestrum_test::EnvGuard wm("KSM_WM", "SUN4_OLWM");
        auto kit = split({}).kit;
        ASSERT_GE(kit.size(), 2u);
        EXPECT_EQ(kit[kit.size() - 2], "-font");
        EXPECT_EQ(kit.back(), "family:lucida sans-face:sans bold-size:12");
        // A font of the command line wins; a value that only begins so counts for nothing.
        EXPECT_EQ(split({"-FONT", "f"}).kit.back(), "-nonativemenubar");
    }
    kestrum_test::EnvGuard wm("KSM_WM", "SUN4_OLWMx");
    EXPECT_EQ(split({}).kit.back(), "-nonativemenubar");
}

TEST(Startup, PlainSplitSortsWordsByTheToolkitsTable) {
    Split s =
        split({"-display", ":1", "file", "-laf", "motif", "-nograb", "-title", "T", "-x"}, true);
    EXPECT_EQ(s.kit,
              (std::vector<std::string>{"prog", "-laf", "motif", "-display", ":1", "-nograb"}));
    EXPECT_EQ(s.program, (std::vector<std::string>{"prog", "file", "-x"}));
    // openlook keeps the suite's look and feel, and is skipped.
    s = split({"-laf", "openlook", "w"}, true);
    EXPECT_EQ(s.kit, (std::vector<std::string>{"prog", "-laf", "windows"}));
    EXPECT_EQ(s.program, (std::vector<std::string>{"prog", "w"}));
}

TEST(Startup, HelpPrintsTheOptionsAndEndsWithZero) {
    glue_test::start();
    std::vector<std::string> words{"prog", "-?"};
    auto argv = argv_of(words);
    EXPECT_EXIT(g_vstartup_intern(2, argv.data()), testing::ExitedWithCode(0), "");
}

TEST(Startup, StateDictionaryEnablesAndDisablesItemsByName) {
    glue_test::start();
    vdialog *d = g_dialog_plus("getval_dialog", __FILE__, __LINE__);
    ASSERT_TRUE(d);
    vdialogOpen(d); // changes reach the items of open windows
    vname ok = vnameInternGlobal("ok");
    g_state_entry table[] = {{ok, 0}, {vnameInternGlobal("cancel"), 1}, {nullptr, 0}};
    EXPECT_EQ(g_init_state_dict(table), 1);
    vdict *states = vcommandSpaceGetDict(g_get_application_space(), vname_State);
    ASSERT_TRUE(states);
    EXPECT_EQ(vdictLoad(states, ok), vname_Disabled);
    vdialogItem *item = vdialogFindItem(d, ok);
    EXPECT_EQ(g_change_state(ok, vname_Disabled, d), 1);
    EXPECT_FALSE(vdialogItemIsEnabled(item));
    g_change_state(ok, vname_Enabled, d);
    EXPECT_TRUE(vdialogItemIsEnabled(item));
    EXPECT_EQ(vdictLoad(states, ok), vname_Enabled);
    vdialogDestroy(d);
}

} // namespace
