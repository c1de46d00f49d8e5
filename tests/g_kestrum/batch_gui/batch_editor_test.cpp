// The script editor's save and close prompts, answered by a table of replies.
#include "be_gui_editor.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Records every question and warning and answers the questions in order.
struct Recorder {
    std::deque<bool> replies;
    std::vector<std::string> said;
    BeEditorPrompts prompts() {
        return {[this](const std::string &q, std::function<void(bool)> answer) {
                    said.push_back("ask: " + q);
                    ASSERT_FALSE(replies.empty()) << q;
                    const bool yes = replies.front();
                    replies.pop_front();
                    answer(yes);
                },
                [this](const std::string &w) { said.push_back("warn: " + w); }};
    }
};

TEST(BatchEditor, SavingAsksBeforeOverwritingAndRespectsPermissions) {
    kestrum_test::TempDir dir;
    const std::string fresh = dir.file("new script.ksb"), old = dir.file("old.ksb");
    kestrum_test::write_file(old, "old text");
    struct Case {
        std::string file;
        std::deque<bool> replies;
        bool saved;
        std::string content;
        std::vector<std::string> said;
    } cases[] = {
        {fresh, {}, true, "PRINTLN 1\r\n", {}},
        {old,
         {false},
         false,
         "old text",
         {"ask: The file \"" + old + "\" exists.  Do you wish to overwrite?\n"}},
        {old,
         {true},
         true,
         "PRINTLN 1\r\n",
         {"ask: The file \"" + old + "\" exists.  Do you wish to overwrite?\n"}},
    };
    for (Case &c : cases) {
        Recorder r{c.replies, {}};
        int calls = 0;
        bool saved = false;
        be_editor_save_to(c.file, "PRINTLN 1\n", r.prompts(), [&](bool s) {
            saved = s;
            calls++;
        });
        EXPECT_EQ(calls, 1) << c.file;
        EXPECT_EQ(saved, c.saved) << c.file;
        EXPECT_EQ(r.said, c.said) << c.file;
        EXPECT_EQ(kestrum_test::read_file(c.file), c.content) << c.file;
        unlink(fresh.c_str());
    }
    // A file that cannot be written gets the warning and keeps its text (by its permission
    // bits, so also for root).
    const std::string locked = dir.file("locked.ksb");
    kestrum_test::write_file(locked, "kept");
    chmod(locked.c_str(), 0444);
    {
        Recorder r;
        bool saved = true;
        be_editor_save_to(locked, "new", r.prompts(), [&](bool s) { saved = s; });
        EXPECT_FALSE(saved);
        EXPECT_EQ(r.said, std::vector<std::string>{
                              "warn: You do not have write permissions for \"" + locked + "\"/n"});
        EXPECT_EQ(kestrum_test::read_file(locked), "kept");
    }
    // A file that cannot be created: the save's warning.
    Recorder r;
    bool saved = true;
    be_editor_save_to(dir.file("no/dir.ksb"), "x", r.prompts(), [&](bool s) { saved = s; });
    EXPECT_FALSE(saved);
    EXPECT_EQ(r.said, std::vector<std::string>{"warn: Could not save text - file open failed"});
}

TEST(BatchEditor, ClosingWithChangesOffersToSaveFirst) {
    kestrum_test::TempDir dir;
    const std::string name = dir.file("s.ksb"), old = dir.file("old.ksb");
    kestrum_test::write_file(old, "old");
    const std::string modified =
        "ask: The file \"" + name + "\" has been modified.  Do you wish to save before exiting?\n";
    const std::string overwrite =
        "ask: The file \"" + old + "\" exists.  Do you wish to overwrite?\n";
    struct Case {
        bool changed;
        std::string file;
        std::deque<bool> replies;
        bool closed;
        std::vector<std::string> said;
    } cases[] = {
        {false, name, {}, true, {}},
        {true, name, {false}, true, {modified}},
        {true, name, {true}, true, {modified}},
        // Declining the overwrite keeps the editor open with its text.
        {true, old, {true, false}, false, {}},
    };
    cases[3].said = {"ask: The file \"" + old +
                         "\" has been modified.  Do you wish to save before exiting?\n",
                     overwrite};
    for (Case &c : cases) {
        Recorder r{c.replies, {}};
        bool closed = false;
        be_editor_close(c.changed, c.file, "text\n", r.prompts(), [&] { closed = true; });
        EXPECT_EQ(closed, c.closed) << c.file << c.changed;
        EXPECT_EQ(r.said, c.said) << c.file;
    }
    EXPECT_EQ(kestrum_test::read_file(name), "text\r\n");
    EXPECT_EQ(kestrum_test::read_file(old), "old");
}

} // namespace
