// The font chooser: the fonts of each kind from the core library's list, OK with the preferred
// kind's prefix, the kind menu keeping the chosen font, the help window and the preference.
#include "choosers_internal.h"
#include "glue_fixture.h"
#include "kestrum/vector/vector_fonts.h"
#include "ksmguig/font_chooser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Filled by record() and shared by the whole test program, so SetUp empties it. The tests compare
// it with a one-element vector, which also proves that OK reported the font exactly once.
std::vector<std::string> g_fonts;
void record(vdialog *, const char *font, void *) {
    g_fonts.emplace_back(font);
}

// Drives the chooser through its named child items, as a user would, and reads the results back
// from the list, the menu, the callback and the stored preference.
class FontChooser : public ::testing::Test {
  protected:
    void SetUp() override {
        glue_test::start();
        g_fonts.clear();
    }
    static vlistview *list(vdialog *c) {
        return dynamic_cast<vlistview *>(g_item_recurse_plus(c, "font_list", __FILE__, __LINE__));
    }
    static voptionmenu *menu(vdialog *c) {
        return dynamic_cast<voptionmenu *>(g_item_recurse_plus(c, "font_type", __FILE__, __LINE__));
    }
    static void press(vdialog *c, const char *name) {
        vbuttonPress(dynamic_cast<vbutton *>(g_item_recurse_plus(c, name, __FILE__, __LINE__)));
    }
    // Setting the selection is followed by an explicit vnotifyVALUE, which stands in for the
    // user's pick and gives the chooser's handler its chance to run. An entry that matches no
    // title leaves the selection as it was, but the notification is still sent.
    static void choose_kind(vdialog *c, const char *entry) {
        voptionmenu *m = menu(c);
        for (int k = 0; k < vmenuGetItemCount(voptionmenuGetMenu(m)); ++k)
            if (std::strcmp(vmenuGetItemAt(voptionmenuGetMenu(m), k)->title.c_str(), entry) == 0)
                voptionmenuSetSelection(m, k);
        vdialogItemNotifyCode(m, nullptr, vnotifyVALUE);
    }
    // Gives the text as shown, without a kind prefix, or "(none)" when the row is negative.
    static std::string selected(vdialog *c) {
        int row = vlistviewGetSelectedRow(list(c));
        return row >= 0 ? vlistviewGetCellText(list(c), row, 0) : "(none)";
    }
    // The core library's names of one prefix (kind 0: neither prefix), shown without it.
    static std::vector<std::string> names_of(const char *prefix) {
        const char *const *names = nullptr;
        int count = 0;
        font_name_list(&names, &count);
        std::vector<std::string> out;
        for (int n = 0; n < count; ++n) {
            std::string s = names[n];
            // rfind with position 0 can match only at the start, so it is a "starts with" test.
            bool tt = s.rfind("TrueType:", 0) == 0, bm = s.rfind("PSBitmap:", 0) == 0;
            // With "PSBitmap:", the name "PSBitmap:Times-Roman" gives "Times-Roman". With an empty
            // prefix, names of both prefixed kinds are dropped and the rest stay whole, since
            // substr(0) cuts nothing.
            if (*prefix ? s.rfind(prefix, 0) == 0 : !tt && !bm)
                out.push_back(s.substr(std::strlen(prefix)));
        }
        return out;
    }
    static std::vector<std::string> rows(vdialog *c) {
        std::vector<std::string> out;
        for (int r = 0; r < vlistviewGetRowCount(list(c)); ++r)
            out.emplace_back(vlistviewGetCellText(list(c), r, 0));
        return out;
    }
    // GoogleTest builds a new fixture for each test, so this member exists before SetUp runs. The
    // tests depend on starting with no stored kind: one expects the TrueType default, though a
    // chooser otherwise starts with the kind used last.
    glue_test::PrivateStore store;
};

TEST_F(FontChooser, BitmapFontOpensItsKindAndOkReturnsIt) {
    vdialog *c = g_fontchsr_create("ignored", &record, nullptr);
    ASSERT_TRUE(c);
    EXPECT_STREQ(voptionmenuGetSelectionTitle(menu(c)), "TrueType"); // the default kind
    // The prefix alone moves the menu from TrueType to the bitmap kind.
    g_fontchsr_open(c, "PSBitmap:Times-Roman");
    EXPECT_TRUE(vwindowIsOpen(c));
    EXPECT_STREQ(voptionmenuGetSelectionTitle(menu(c)), "PostScript Bitmap");
    EXPECT_EQ(rows(c), names_of("PSBitmap:"));
    // Two empty lists would also compare equal, so the fixed count is needed. It must change
    // whenever the core library gains or loses a "PSBitmap:" font.
    EXPECT_EQ(rows(c).size(), 41u);
    EXPECT_EQ(selected(c), "Times-Roman");
    press(c, "ok");
    EXPECT_EQ(g_fonts, std::vector<std::string>{"PSBitmap:Times-Roman"});
    EXPECT_FALSE(vwindowIsOpen(c));
    // Kind 1 is PostScript Bitmap; the -1 fallback would show that nothing was stored.
    EXPECT_EQ(g_load_int_pref("Current Font Type", -1), 1);
    g_fontchsr_destroy(c);
    glue_test::pump(20);
}

TEST_F(FontChooser, TheKindMenuKeepsTheFontAndSetsThePrefix) {
    vdialog *c = g_fontchsr_create(nullptr, &record, nullptr);
    g_fontchsr_open(c, "PSBitmap:Courier-Bold");
    choose_kind(c, "PostScript Stroke");
    EXPECT_EQ(rows(c), names_of(""));
    EXPECT_EQ(selected(c), "Courier-Bold"); // the stroke kind has it too
    press(c, "ok");
    EXPECT_EQ(g_fonts, std::vector<std::string>{"Courier-Bold"}); // bare name
    // The next chooser shows the kind used last; a font no list has selects the first row.
    vdialog *d = g_fontchsr_create(nullptr, &record, nullptr);
    EXPECT_STREQ(voptionmenuGetSelectionTitle(menu(d)), "PostScript Stroke");
    g_fontchsr_open(d, "No-Such-Font");
    EXPECT_EQ(selected(d), names_of("").front());
    choose_kind(d, "TrueType");
    const std::vector<std::string> truetype = names_of("TrueType:");
    EXPECT_EQ(rows(d), truetype);
    // front() on an empty vector is undefined, and the core library may list no TrueType fonts.
    if (!truetype.empty())
        EXPECT_EQ(selected(d), truetype.front()); // Helvetica is no TrueType name here
    press(d, "cancel");
    EXPECT_FALSE(vwindowIsOpen(d));
    g_fontchsr_destroy(c);
    g_fontchsr_destroy(d);
    glue_test::pump(20);
}

TEST_F(FontChooser, ClosingHelpLeavesNoCurrentChooser) {
    vdialog *c = g_fontchsr_create(nullptr, &record, nullptr);
    g_fontchsr_open(c, "Helvetica");
    // A name without a prefix selects the stroke kind, even though TrueType is the default.
    EXPECT_STREQ(voptionmenuGetSelectionTitle(menu(c)), "PostScript Stroke");
    press(c, "help");
    vdialog *help = ksmguig::font_chooser_help_dialog();
    ASSERT_TRUE(help);
    EXPECT_TRUE(vwindowIsOpen(help));
    press(help, "close");
    EXPECT_FALSE(vwindowIsOpen(help));
    // No current chooser: the kind menu neither refills the list nor stores its kind.
    EXPECT_EQ(g_load_int_pref("Current Font Type", -1), 0);
    // Copied before the menu changes, so the comparison below shows whether the list was refilled.
    const std::vector<std::string> before = rows(c);
    choose_kind(c, "PostScript Bitmap");
    EXPECT_EQ(rows(c), before);
    // Still 0, the stroke kind; a working menu handler would have stored 1 here.
    EXPECT_EQ(g_load_int_pref("Current Font Type", -1), 0);
    g_fontchsr_destroy(c);
    glue_test::pump(20);
}

} // namespace
