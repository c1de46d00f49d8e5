// The ARC/INFO and ARC/PLOT choosers over workspaces that make_coverage.py writes: the starting
// coverage, "go" with a relative workspace, empty workspaces, the coverage kinds of the toggles,
// typed coverage names, closing from the frame, and the ARC/PLOT name string.
#include "coverage_fixture.h"
#include "glue_fixture.h"
#include "ksmguig/arc_chsr.h"

#include "kestrum/platform/memory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using kestrum_test::TempDir;

namespace {

// Answers in the order the choosers gave them. It outlives each test, so SetUp clears it.
std::vector<std::string> g_specs;

// The notify owns the spec it is handed, so the text is copied before it is freed. A null is kept
// as "(null)" so that tests can compare it.
void take(g_arc_chsr_info *, char *spec, void *) {
    g_specs.push_back(spec ? spec : "(null)");
    safe_free(spec);
}

// Runs the script through the shell, with its error output folded into the rest.
// KESTRUM_SOURCE_DIR must be set, as a std::string can't be built from null. The assertion ends
// this helper only, not the SetUp that calls it.
void make_cover(const std::string &ws, const char *cover, const char *precision) {
    int status = 0;
    kestrum_test::command_output("python3 '" + std::string(getenv("KESTRUM_SOURCE_DIR")) +
                                     "/tests/support/make_coverage.py' '" + ws + "' plain little " +
                                     precision + " " + cover + " 2>&1",
                                 status);
    ASSERT_EQ(status, 0);
}

vdialogItem *find(vdialog *d, const char *name) {
    return g_item_recurse_plus(d, name, __FILE__, __LINE__);
}

// The item's name doubles as its command name, so one string both finds the item and says what to
// issue.
void issue(vdialog *d, const char *name) {
    vcommandIssueNamed(find(d, name), vnameInternGlobal(name));
}

// Gives an empty list when the item is no option menu or has no menu; the test of m in the loop
// condition covers both.
std::vector<std::string> menu_titles(vdialog *d) {
    std::vector<std::string> out;
    auto *o = dynamic_cast<voptionmenu *>(find(d, "cover_name"));
    vmenu *m = o ? voptionmenuGetMenu(o) : nullptr;
    for (int k = 0; m && k < vmenuGetItemCount(m); ++k)
        out.push_back(vmenuGetItemAt(m, k)->title);
    return out;
}

// Float counts 1, double 2 and dbf 4, so a result of exactly 2 says that Double is on and the
// other two are off.
int toggles(vdialog *d) { // float, double and dbf as three bits
    int bits = 0, k = 0;
    for (const char *n : {"cover_type_float", "cover_type_double", "cover_type_dbf"}) {
        if (auto *t = dynamic_cast<vtoggle *>(find(d, n)))
            bits |= vtoggleGetValue(t) ? 1 << k : 0;
        // Advances even when the item is no toggle, so that the later kinds keep their bits.
        ++k;
    }
    return bits;
}

// Gives each test a workspace holding roads (single precision) and rivers (double), plus an empty
// directory. Records made through make() are freed in TearDown.
class ArcChsr : public testing::Test {
  protected:
    void SetUp() override {
        glue_test::start();
        g_specs.clear();
        ws = dir.file("ws");
        std::filesystem::create_directories(ws);
        make_cover(ws, "roads", "single");
        make_cover(ws, "rivers", "double");
        std::filesystem::create_directories(dir.file("empty"));
    }
    void TearDown() override {
        // Dialogs are closed before the records are freed, so that no open chooser is left showing
        // a freed record. A getter may give null when the test never opened that chooser.
        for (vdialog *d : {g_arcchooser_get_dialog(), g_arcplot_chooser_get_dialog()})
            if (d)
                vdialogClose(d);
        for (g_arc_chsr_info *r : records)
            g_arc_chsr_free_info(r);
        glue_test::pump(10);
    }
    // An empty string stands for no spec and is passed as null. Records made here must not be
    // freed by the test, since TearDown does that.
    g_arc_chsr_info *make(int mode, const std::string &spec) {
        g_arc_chsr_info *r =
            g_arc_chsr_create_info(mode, spec.empty() ? nullptr : spec.c_str(), &take, nullptr);
        records.push_back(r);
        return r;
    }
    TempDir dir;
    std::string ws;
    std::vector<g_arc_chsr_info *> records;
};

TEST_F(ArcChsr, RecordsTakeTheirOpenModeAndNeedANotify) {
    EXPECT_EQ(g_arc_chsr_create_info(0, nullptr, nullptr, nullptr), nullptr);
    // Even modes get open_mode 1 and odd ones 0. In the tests below mode 0 reads and mode 1
    // writes.
    for (auto [mode, open] : {std::pair{0, 1}, {1, 0}, {2, 1}, {3, 0}})
        EXPECT_EQ(make(mode, "")->open_mode, open) << mode;
}

TEST_F(ArcChsr, GoWithARelativeWorkspaceGivesItsAbsolutePath) {
    // The working directory belongs to the whole process, so it is remembered and put back after
    // "go". Until then "ws" resolves against the temporary directory.
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // The parts are workspace, coverage and line width; the checks below find the last two in
    // their items.
    g_arc_chsr_info *r = make(1, "ws|rivers|1.5");
    ASSERT_EQ(g_arc_info_chsr(r), 1);
    vdialog *d = g_arcchooser_get_dialog();
    EXPECT_EQ(menu_titles(d).size(), 2u);
    EXPECT_STREQ(vtextitemGetText(static_cast<vtextitem *>(find(d, "cover_name_text"))), "rivers");
    EXPECT_STREQ(voptionmenuGetSelectionTitle(dynamic_cast<voptionmenu *>(find(d, "line_width"))),
                 "1.5");
    EXPECT_EQ(toggles(d), 2) << "a double-precision coverage proposes Double";
    issue(d, "go");
    std::filesystem::current_path(cwd);
    ASSERT_EQ(g_specs.size(), 1u);
    EXPECT_EQ(g_specs[0], "dir=" + ws + "|rivers|1.5");
    EXPECT_EQ(std::string(r->fspec), g_specs[0]);
    EXPECT_FALSE(vwindowIsOpen(d));
}

TEST_F(ArcChsr, CoveragesKindsAndTypedNames) {
    // A coverage the workspace lacks leaves the first entry selected; reading disables the kinds.
    g_arc_chsr_info *reading = make(0, "dir=" + ws + "|lakes|1");
    ASSERT_EQ(g_arc_info_chsr(reading), 1);
    // This one dialog serves all three records below, so d and menu stay in use as each record is
    // opened in turn.
    vdialog *d = g_arcchooser_get_dialog();
    auto *menu = dynamic_cast<voptionmenu *>(find(d, "cover_name"));
    EXPECT_EQ(voptionmenuGetSelection(menu), 0);
    EXPECT_FALSE(vdialogItemIsEnabled(find(d, "cover_type_double")));

    // An empty workspace.
    g_arc_chsr_info *empty = make(1, "dir=" + dir.file("empty") + "||1");
    ASSERT_EQ(g_arc_info_chsr(empty), 1);
    // The placeholder is itself a menu entry, so a count of 1 would not tell an empty workspace
    // from one with a single coverage.
    EXPECT_EQ(menu_titles(d), std::vector<std::string>{"No coverages found"});
    EXPECT_FALSE(vdialogItemIsEnabled(menu));

    // Writing: the kind commands set the record's flags.
    g_arc_chsr_info *w = make(1, "dir=" + ws + "|roads|1");
    ASSERT_EQ(g_arc_info_chsr(w), 1);
    EXPECT_EQ(toggles(d), 1) << "a single-precision coverage proposes Single";
    // Two flags hold three kinds: dbf set is DBF, single_precision set is Single, and both at 0 is
    // Double. Each command also has to clear the kind before it, hence exactly 4 here.
    issue(d, "cover_type_dbf");
    EXPECT_EQ(w->dbf, 1);
    EXPECT_EQ(toggles(d), 4);
    issue(d, "cover_type_double");
    EXPECT_EQ(w->single_precision, 0);
    EXPECT_EQ(w->dbf, 0);
    issue(d, "cover_type_float");
    EXPECT_EQ(w->single_precision, 1);

    // A typed name the workspace lacks becomes the first entry, once.
    auto *text = static_cast<vtextitem *>(find(d, "cover_name_text"));
    // Two coverages are there before typing. "lakes" makes three entries, and "ponds" takes its
    // place, so the count stays at three.
    const size_t before = menu_titles(d).size();
    for (const char *name : {"lakes", "ponds"}) {
        vtextitemSetText(text, name);
        // The commit is sent by hand after setting the text, to stand for a user finishing the
        // entry.
        vdialogItemNotifyCode(text, nullptr, vnotifyCOMMIT);
        EXPECT_EQ(menu_titles(d).size(), before + 1) << name;
        EXPECT_EQ(menu_titles(d)[0], name);
        EXPECT_EQ(toggles(d), 2) << "a new coverage proposes Double";
    }
    issue(d, "go");
    // Three records were opened but one "go" was issued, so opening the chooser for another record
    // must not notify the earlier one.
    ASSERT_EQ(g_specs.size(), 1u);
    EXPECT_EQ(g_specs[0], "dir=" + ws + "|ponds|1");
}

TEST_F(ArcChsr, ClosingTheWindowCallsTheCancelNotify) {
    // Static, so that the lambda can use them without a capture and still convert to a plain
    // function pointer.
    static int cancels = 0;
    static bool null_spec = false;
    g_arc_chsr_info *r = make(0, "dir=" + ws + "|roads|1");
    g_arc_chsr_set_cancel(r, [](g_arc_chsr_info *, char *spec, void *) {
        ++cancels;
        null_spec = spec == nullptr;
    });
    ASSERT_EQ(g_arc_info_chsr(r), 1);
    glue_test::pump(20);
    // Closes the real Qt window, as its frame would, instead of issuing a command. The title must
    // match exactly, or nothing is closed and the count stays 0.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == "ARC/INFO Coverage Chooser")
            w->close();
    glue_test::pump(20);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(null_spec);
    EXPECT_TRUE(g_specs.empty());
}

TEST_F(ArcChsr, ArcPlotCommandsAreUpperCasedWithoutDirPrefix) {
    g_arc_chsr_info *r = make(2, ws + "|roads|");
    ASSERT_EQ(g_arc_plot_chsr(r), 1);
    vdialog *d = g_arcplot_chooser_get_dialog();
    vtextitemSetText(static_cast<vtextitem *>(find(d, "commands")), "arcs roads; lineset x");
    issue(d, "go");
    ASSERT_EQ(g_specs.size(), 1u);
    // Only the commands part is upper-cased; the workspace path and the coverage keep their case.
    EXPECT_EQ(g_specs[0], ws + "|roads|ARCS ROADS; LINESET X");
    // A part missing gives a null name string.
    ASSERT_EQ(g_arc_plot_chsr(r), 1);
    vtextitemSetText(static_cast<vtextitem *>(find(d, "commands")), "");
    issue(d, "go");
    // The notify still runs when the commands are empty; it is the spec that is null.
    ASSERT_EQ(g_specs.size(), 2u);
    EXPECT_EQ(g_specs[1], "(null)");
}

TEST_F(ArcChsr, APathTypedInTheCallersItemIsTakenBeforeOpening) {
    g_arc_chsr_info *r = make(1, "");
    // These items belong to the test, not to the dialog, and are destroyed at its end while the
    // record still exists.
    vtextitem *text = vtextitemCreate();
    vbutton *button = vbuttonCreate();
    g_arc_chsr_set_gui(r, text, button);
    // A workspace and one of its coverages.
    vtextitemSetText(text, (ws + "/rivers").c_str());
    vbuttonPress(button);
    vdialog *d = g_arcchooser_get_dialog();
    ASSERT_TRUE(d && vwindowIsOpen(d));
    EXPECT_STREQ(vtextitemGetText(static_cast<vtextitem *>(find(d, "cover_name_text"))), "rivers");
    // A find result of 0 means the spec starts with this text. The line width after the last bar
    // is left open, since the path gives none.
    EXPECT_EQ(std::string(r->fspec).find("dir=" + ws + "|rivers|"), 0u) << r->fspec;
    // A new coverage in a writable directory that is no workspace yet.
    std::filesystem::create_directories(dir.file("fresh"));
    vtextitemSetText(text, dir.file("fresh/lakes").c_str());
    vbuttonPress(button);
    // The typed name goes into the spec although the directory holds no coverage and the menu
    // shows just its placeholder.
    EXPECT_EQ(std::string(r->fspec).find("dir=" + dir.file("fresh") + "|lakes|"), 0u) << r->fspec;
    EXPECT_EQ(menu_titles(d), std::vector<std::string>{"No coverages found"});
    vdialogItemDestroy(text);
    vdialogItemDestroy(button);
}

} // namespace
