// The message window, the list chooser and directory listings.
#include "glue_fixture.h"

#include "ksmguig/message_window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(MessageWindow, ShowsTheTextAndNothingForNull) {
    glue_test::start();
    // Windows left open by other tests would spoil an absolute count, so the checks compare with
    // this number.
    const int before = glue_test::visible_windows("Kestrum - Message Window");
    g_show_message(nullptr);
    // Gives a wrongly opened window time to appear before the count is compared.
    glue_test::pump(50);
    EXPECT_EQ(glue_test::visible_windows("Kestrum - Message Window"), before);
    g_thread_show_message("line one\nline two\n");
    // The window may open some time after the call returns, so the test polls for it instead of
    // pumping for a fixed time.
    ASSERT_TRUE(glue_test::wait_for(
        [&] { return glue_test::visible_windows("Kestrum - Message Window") == before + 1; }));
}

TEST(ListChooser, CancelCallsTheNotifyOnlyWithoutAParent) {
    glue_test::start();
    // Static because the lambda below captures nothing and could not otherwise reach a local
    // variable.
    static std::vector<std::string> calls;
    // A cancel arrives as null text and is logged as "null"; a choice is logged as text and row,
    // such as "beta 1".
    auto notify = [](vdialog *, const char *text, int row) {
        calls.push_back(text ? std::string(text) + " " + std::to_string(row) : "null");
        return 1;
    };
    // The list carries no count; the null pointer marks its end and does not become a row, hence
    // the three rows checked below.
    const char *strings[] = {"alpha", "beta", "gamma", nullptr};
    vdialog *parent = vdialogCreate();
    for (vwindow *p : {static_cast<vwindow *>(parent), static_cast<vwindow *>(nullptr)}) {
        calls.clear();
        g_list_choose(p, strings, "Choose", 1, notify);
        vdialog *d = g_list_chooser_dialog();
        ASSERT_TRUE(d);
        vbuttonPress(static_cast<vbutton *>(vdialogFindItem(d, vnameInternGlobal("cancel"))));
        EXPECT_EQ(calls, p ? std::vector<std::string>{} : std::vector<std::string>{"null"});
        // Once closed, the chooser is no longer reported, so the dialog has to be fetched again
        // after each g_list_choose.
        EXPECT_EQ(g_list_chooser_dialog(), nullptr);
    }
    calls.clear();
    g_list_choose(nullptr, strings, "Choose", 1, notify);
    vdialog *d = g_list_chooser_dialog();
    auto *list = static_cast<vlistview *>(vdialogFindItem(d, vnameInternGlobal("list_chooser")));
    ASSERT_EQ(vlistviewGetRowCount(list), 3);
    // Rows count from zero, so row 1 is "beta".
    vlistviewSelectRow(list, 1, 1);
    vbuttonPress(static_cast<vbutton *>(vdialogFindItem(d, vnameInternGlobal("ok"))));
    // Checked without pumping events: the notify has to run within the button press itself.
    EXPECT_EQ(calls, std::vector<std::string>{"beta 1"});
    EXPECT_FALSE(vwindowIsOpen(d));
    glue_test::pump(20);
    vdialogDestroy(parent);
}

TEST(ListChooser, DirectoryListingsFilterByExactExtension) {
    glue_test::start();
    kestrum_test::TempDir dir, empty;
    for (const char *name : {"a.alg", "b.ALG", "c.alg.bak", "noext", "d.alg"})
        std::ofstream(dir.path() + "/" + name) << "x";
    // Together with the five files above this makes 215, the count expected when nothing is
    // filtered.
    for (int k = 0; k < 210; ++k)
        std::ofstream(dir.path() + "/many" + std::to_string(k) + ".txt") << "x";
    struct Case {
        const char *ext;
        int rows;
    };
    std::vector<std::string> answers;
    // ".alg" matches a.alg and d.alg but neither b.ALG nor c.alg.bak; ".ALG" matches b.ALG alone.
    // Both "*" and null list everything.
    for (const Case &c : {Case{".alg", 2}, Case{"*", 215}, Case{nullptr, 215}, Case{".ALG", 1}}) {
        // The call returns while the chooser is still open, so its answer cannot be this round's
        // choice. The first null relies on no earlier listing in the process having left a choice.
        const char *answer = g_list_dir(nullptr, dir.path().c_str(), c.ext, "Files");
        answers.push_back(answer ? answer : "null");
        vdialog *d = g_list_chooser_dialog();
        ASSERT_TRUE(d) << (c.ext ? c.ext : "null");
        auto *list =
            static_cast<vlistview *>(vdialogFindItem(d, vnameInternGlobal("list_chooser")));
        EXPECT_EQ(vlistviewGetRowCount(list), c.rows) << (c.ext ? c.ext : "null");
        if (c.ext && std::string(c.ext) == ".alg") {
            // Rows are expected in name order, which makes row 1 below d.alg.
            EXPECT_STREQ(vlistviewGetCellText(list, 0, 0), "a.alg");
            vlistviewSelectRow(list, 1, 1);
            vbuttonPress(static_cast<vbutton *>(vdialogFindItem(d, vnameInternGlobal("ok"))));
        } else {
            vbuttonPress(static_cast<vbutton *>(vdialogFindItem(d, vnameInternGlobal("cancel"))));
        }
    }
    // Each listing answers the choice made in the one before (OK on d.alg, then cancels).
    EXPECT_EQ(answers, (std::vector<std::string>{"null", "d.alg", "null", "null"}));
    // An empty directory opens nothing and answers the choice of the last listing that chose.
    vdialog *before = g_list_chooser_dialog();
    const char *previous = g_list_dir(nullptr, empty.path().c_str(), nullptr, "Files");
    // The reported dialog must be the same as before the call, which shows that no new chooser was
    // opened.
    EXPECT_EQ(g_list_chooser_dialog(), before);
    EXPECT_EQ(previous, nullptr); // the last listing was cancelled
    glue_test::pump(20);
}

TEST(ListChooser, ColumnsTakeTheirWidestTextPlusTen) {
    glue_test::start();
    vlistview *list = vlistviewCreate();
    // Three rows by two columns; the cells not filled below stay empty and must not affect the
    // widths.
    vlistviewSetDimensions(list, 3, 2);
    vlistviewSetCellText(list, 0, 0, "short");
    vlistviewSetCellText(list, 1, 0, "a much longer text");
    vlistviewSetCellText(list, 0, 1, "x");
    g_resize_listview(list);
    // The expected widths have to be measured in the font the list draws with, which is the
    // default one if the list has none of its own.
    vfont *font = vdialogItemGetFont(list) ? vdialogItemGetFont(list) : vfontGetDefault();
    vrect b;
    vfontSizedStringBounds(font, "a much longer text", &b);
    EXPECT_EQ(vlistviewGetColumnWidth(list, 0), b.w + 10);
    vfontSizedStringBounds(font, "x", &b);
    EXPECT_EQ(vlistviewGetColumnWidth(list, 1), b.w + 10);
    // A null list must be accepted; getting past this call is the whole check.
    g_resize_listview(nullptr);
    vdialogItemDestroy(list);
}

} // namespace
