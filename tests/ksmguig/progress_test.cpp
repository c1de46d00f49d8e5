// Gauges, progress dialogs and the line/cell/band entry dialog, offscreen; gauge pictures judged
// through netpbm (pamcut and ppmhist).
#include "glue_fixture.h"

#include "ksmguig/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Returns everything the shell command writes to its standard output. When the pipe cannot be
// opened the result is an empty string, which none of the expected histograms equals, so the
// caller's comparison fails.
std::string run(const std::string &cmd) {
    std::string out;
    if (std::FILE *p = popen(cmd.c_str(), "r")) {
        char buf[256];
        // fgets takes at most 255 characters at a time; a longer line arrives in pieces that the
        // append joins again.
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

// ppmhist's lines for columns [left, left + width) of the image: "r g b lum count" each.
std::string histogram(const vimage *img, int left, int width) {
    // The directory has to outlive the call of run, because the pipeline reads the PNG from it.
    // The returned string is complete before dir goes out of scope.
    kestrum_test::TempDir dir;
    std::string png = dir.path() + "/gauge.png";
    EXPECT_TRUE(vimageWritePNG(img, png.c_str()));
    // awk drops the lum column, which leaves one "r g b count" line for each distinct colour. A
    // result of exactly one line therefore proves that the columns are of a single colour.
    return run("pngtopnm '" + png + "' | pamcut -left " + std::to_string(left) + " -width " +
               std::to_string(width) + " | ppmhist -noheader | awk '{print $1, $2, $3, $5}'");
}

// Owns one progress dialog for the length of a test. The destructor also runs when an ASSERT
// leaves the test early. d is null if creation failed, so tests check it before they use it.
struct Progress {
    vdialog *d;
    explicit Progress(int with_text, const char *message = "Polynomial Rectification") {
        // The toolkit must be running before a dialog is made, so d is set here in the body and
        // not in an initialiser list.
        glue_test::start();
        d = g_progress_create(message, with_text);
    }
    ~Progress() {
        if (d) {
            g_progress_destroy(d);
            glue_test::pump(20);
        }
    }
    vdialogItem *box() const { return g_progress_gauge_box(d); }
    // The dialog's own data is the library's g_progress_info record. A caller's pointer goes
    // through g_progress_set_data and is kept apart from it.
    vcontainer *gauge() const { return static_cast<g_progress_info *>(vdialogGetData(d))->gauge; }
};

TEST(Gauge, ShrinkingRedrawsTheRestGrey) {
    Progress p(0);
    ASSERT_TRUE(p.d);
    ASSERT_TRUE(p.box());
    vimage *img = g_gauge_box_image(p.box());
    ASSERT_TRUE(img);
    const int w = vimageGetWidth(img), h = vimageGetHeight(img);
    // After 80 the highlight covers most of the gauge. Going to 30 must repaint the columns
    // between the two in grey; a redraw that only filled the new highlight would leave the old one
    // standing.
    g_progress_update(p.d, 80);
    g_progress_update(p.d, 30);
    // The product is cut, not rounded: a width of 205 gives 61.5 and so 61 highlighted columns.
    // The gauge must place its boundary in the same way or both counts below are off.
    const int done = int(w * 0.3);
    unsigned char r, g, b;
    // The highlight colour is read from the picture, at a corner that lies in the done part, so
    // the test does not depend on a particular colour. It must differ from the grey, or the two
    // parts could not be told apart.
    vimageGetPixel(img, 0, 0, &r, &g, &b);
    std::string highlight = std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b);
    ASSERT_NE(highlight, "191 191 191");
    EXPECT_EQ(histogram(img, 0, done), highlight + " " + std::to_string(done * h) + "\n");
    EXPECT_EQ(histogram(img, done, w - done),
              "191 191 191 " + std::to_string((w - done) * h) + "\n");
    // Past 100 counts as 100: all highlight.
    g_progress_update(p.d, 250);
    EXPECT_EQ(histogram(img, 0, w), highlight + " " + std::to_string(w * h) + "\n");
}

// A coarse update skips a small step up, while a fine one skips only a repeated value. From 0,
// coarse 5 and 9 leave the draw count at 1 and 100 raises it to 2; fine 5 and 9 each draw and the
// second 9 does not.
TEST(Gauge, CoarseUpdatesSkipSmallSteps) {
    Progress p(0);
    ASSERT_TRUE(p.box());
    struct Case {
        bool fine;
        std::vector<unsigned> updates;
        std::vector<int> draws; // the draw count after each update
    };
    // All cases share one gauge, so each starts from the level the case before it left. The second
    // begins at 100, which makes its 0 a step down that draws.
    const Case cases[] = {
        {false, {0, 5, 9, 100}, {1, 1, 1, 2}},
        {false, {0, 20, 40}, {1, 2, 3}},
        {true, {0, 5, 9, 9, 100}, {1, 2, 3, 3, 4}},
        {false, {50, 45}, {1, 2}}, // going down always draws
    };
    for (const Case &c : cases) {
        int before = g_gauge_box_draw_count(p.box());
        // The last case starts with 50 while the gauge still stands at 100. It is first taken to
        // 0, and the count is read again so that this extra draw is left out; 50 is then a step
        // up.
        if (c.updates.front() != 0)
            g_gauge_update_fine(p.gauge(), 0), before = g_gauge_box_draw_count(p.box());
        for (std::size_t k = 0; k < c.updates.size(); ++k) {
            if (c.fine)
                g_gauge_update_fine(p.gauge(), c.updates[k]);
            else
                g_gauge_update(p.gauge(), c.updates[k]);
            EXPECT_EQ(g_gauge_box_draw_count(p.box()) - before, c.draws[k])
                << (c.fine ? "fine" : "coarse") << " update " << k;
        }
    }
}

TEST(Progress, TextFormTrimsItsFirst1024CharactersPast4096) {
    Progress p(1, "Print Status");
    ASSERT_TRUE(p.d);
    EXPECT_STREQ(vwindowGetTitle(p.d), "Print Status");
    auto *info = static_cast<g_progress_info *>(vdialogGetData(p.d));
    ASSERT_TRUE(info->text);
    struct Case {
        std::size_t length;
        std::size_t kept;
    };
    // The length is judged before the new text is added. 4097 characters lose their first 1024 and
    // keep 3073, whereas 4096 stay whole although "tail\n" brings them to 4101.
    for (const Case &c : {Case{4097, 4097 - 1024}, Case{4096, 4096}}) {
        std::string before(c.length, 'a');
        // A changing capital at every hundredth place makes the position of the cut visible; in a
        // plain run of one letter only the length could be compared.
        for (std::size_t k = 0; k < c.length; k += 100)
            before[k] = char('A' + (k / 100) % 26);
        vtextitemSetText(info->text, before.c_str());
        g_progress_append_text(p.d, "tail\n");
        EXPECT_EQ(std::string(vtextitemGetText(info->text)),
                  before.substr(c.length - c.kept) + "tail\n")
            << c.length;
    }
}

TEST(Progress, PlainFormAndData) {
    Progress p(0);
    ASSERT_TRUE(p.d);
    vdialogItem *label = vdialogFindItem(p.d, vnameInternGlobal("progress_label"));
    ASSERT_TRUE(label);
    // In the plain form the message goes to the label and the window has the status title; in the
    // text form the message is the window title.
    EXPECT_STREQ(vdialogItemGetTitle(label), "Polynomial Rectification");
    EXPECT_STREQ(vwindowGetTitle(p.d), g_get_title_status());
    g_progress_set_label(p.d, "Pass 2");
    EXPECT_STREQ(vdialogItemGetTitle(label), "Pass 2");
    g_progress_update(nullptr, 10); // nothing
    g_progress_set_label(nullptr, "x");
    EXPECT_EQ(g_progress_get_data(p.d), nullptr);
    // The data is the address of a local variable that is gone before p is destroyed, so the
    // dialog must neither free nor read it.
    int mine = 0;
    g_progress_set_data(p.d, &mine);
    EXPECT_EQ(g_progress_get_data(p.d), &mine);
    // Close hides; the record stays.
    g_progress_open(p.d);
    ASSERT_TRUE(glue_test::wait_for([&] { return vwindowIsOpen(p.d) != 0; }));
    vdialogItem *close = vdialogFindItem(p.d, vnameInternGlobal("progress_close"));
    // Enabled by hand so that the press does not depend on the state in which g_progress_create
    // left the button.
    vdialogItemEnable(close);
    vbuttonPress(static_cast<vbutton *>(close));
    EXPECT_FALSE(vwindowIsOpen(p.d));
    EXPECT_EQ(g_progress_get_data(p.d), &mine);
}

TEST(Progress, CloseOnlyAndStopThatDestroys) {
    glue_test::start();
    vdialog *d = g_progress_create_close_only("3-D", 0);
    ASSERT_TRUE(d);
    vdialogItem *stop = vdialogFindItem(d, vnameInternGlobal("progress_stop"));
    vdialogItem *close = vdialogFindItem(d, vnameInternGlobal("progress_close"));
    EXPECT_FALSE(vdialogItemIsShown(stop));
    EXPECT_FALSE(vdialogItemIsEnabled(stop));
    EXPECT_TRUE(vdialogItemIsShown(close));
    EXPECT_TRUE(vdialogItemIsEnabled(close));
    g_progress_destroy(d);
    glue_test::pump(20);
    // The Stop notify may destroy its dialog.
    static int stops = 0;
    vdialog *e = g_progress_create("Work", 0);
    ASSERT_TRUE(e);
    // The handler destroys the dialog that holds the button being pressed, so the press has to
    // survive the loss of its own item. The lambda captures nothing, which is why the counter is
    // static.
    g_set_progress_stop_notify(e, [](vdialogItem *item, vevent *, int) {
        ++stops;
        g_progress_destroy(vdialogItemGetDialog(item));
    });
    vbuttonPress(static_cast<vbutton *>(vdialogFindItem(e, vnameInternGlobal("progress_stop"))));
    glue_test::pump(50);
    EXPECT_EQ(stops, 1);
}

TEST(EntryDialogs, LinesCellsAndBands) {
    glue_test::start();
    // The answer callback captures nothing and reaches these two only because they are static.
    // result is what it returns: 0 keeps the dialog open after OK, 1 lets it close.
    static std::vector<int> got;
    static int result = 0;
    g_getlcb(nullptr, [](vdialog *, int l, int c, int b, int ok) {
        got = {l, c, b, ok};
        return result;
    });
    vdialog *d = g_getlcb_dialog();
    ASSERT_TRUE(d);
    EXPECT_STREQ(vwindowGetTitle(d), "Line, Cell and Band Entry");
    auto field = [&](const char *name) {
        return static_cast<vtextitem *>(vdialogFindItem(d, vnameInternGlobal(name)));
    };
    auto press = [&](const char *name) {
        vbuttonPress(static_cast<vbutton *>(vdialogFindItem(d, vnameInternGlobal(name))));
    };
    // "12" is read as 12, a field of blanks as -1, and "1 0" as 10 because the blank inside it is
    // dropped.
    vtextitemSetText(field("getlcb_lines"), "12");
    vtextitemSetText(field("getlcb_cells"), "  ");
    vtextitemSetText(field("getlcb_bands"), "1 0");
    result = 0; // the dialog stays
    press("ok");
    EXPECT_EQ(got, (std::vector<int>{12, -1, 10, 1}));
    EXPECT_TRUE(vwindowIsOpen(d));
    result = 1;
    press("cancel");
    // Cancel reports -1 for all three numbers even though the fields still hold text.
    EXPECT_EQ(got, (std::vector<int>{-1, -1, -1, 0}));
    EXPECT_FALSE(vwindowIsOpen(d));
    // A second request empties the fields.
    g_getlcb(nullptr, [](vdialog *, int, int, int, int) { return 1; });
    // The field is looked up through the first request's d, so the second request must reuse the
    // same dialog.
    EXPECT_STREQ(vtextitemGetText(field("getlcb_lines")), "");
    vdialogClose(d);
}

TEST(EntryDialogs, ValueCancelGivesNullText) {
    glue_test::start();
    static std::string text = "unset";
    static int accepted = -1;
    g_getval_with_default(
        nullptr, "Scale:", "1000",
        [](vdialog *, const char *t, int ok, void *) {
            // Cancel passes a null text, which must not be assigned to a std::string.
            text = t ? t : "(null)";
            accepted = ok;
            return 1;
        },
        nullptr);
    vdialog *d = g_getval_dialog();
    ASSERT_TRUE(d);
    auto *t = static_cast<vtextitem *>(vdialogFindItem(d, vnameInternGlobal("getval_text")));
    EXPECT_STREQ(vtextitemGetText(t), "1000");
    vbuttonPress(static_cast<vbutton *>(vdialogFindItem(d, vnameInternGlobal("ok"))));
    EXPECT_EQ(text, "1000");
    EXPECT_EQ(accepted, 1);
    g_getval_with_default(
        nullptr, "Scale:", "5",
        [](vdialog *, const char *t, int ok, void *) {
            text = t ? t : "(null)";
            accepted = ok;
            return 0;
        },
        nullptr);
    vbuttonPress(static_cast<vbutton *>(vdialogFindItem(d, vnameInternGlobal("cancel"))));
    EXPECT_EQ(text, "(null)");
    EXPECT_EQ(accepted, 0);
    // The callback returned 0 this time, yet Cancel closes the value dialog all the same.
    EXPECT_FALSE(vwindowIsOpen(d));
}

} // namespace
