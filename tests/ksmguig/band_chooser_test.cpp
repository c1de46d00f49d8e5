// The band chooser: band lists of chosen rows, the pairing rule, answers that keep it open, and
// Cancel with and without a parent window.
#include "choosers_internal.h"
#include "glue_fixture.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/header_basics.h"
#include "kestrum/records/rasterinfo.h"
#include "ksmguig/choosers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A run of two already takes a dash, as in "7-8". The order of the input does not matter: 8, 7, 1
// gives "1,7-8". No bands give an empty text, not a null.
TEST(BandChooser, ChosenBandsBecomeRuns) {
    struct Case {
        std::vector<int> bands;
        const char *list;
    } cases[] = {
        {{1, 2, 3, 5, 7, 8}, "1-3,5,7-8"},
        {{2, 3, 4}, "2-4"},
        {{1, 3, 5}, "1,3,5"},
        {{1, 2, 4, 5}, "1-2,4-5"},
        {{4}, "4"},
        {{8, 7, 1}, "1,7-8"},
        {{}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ksmguig::band_list_text(c.bands), c.list);
}

std::vector<std::string> g_answers;
// What record() returns to the chooser; a test changes it to refuse or accept an answer.
int g_reply = 1;
int record(vdialog *, const char *bands) {
    g_answers.emplace_back(bands ? bands : "(null)");
    return g_reply;
}
// The data pointer must be a C string here. It is joined with the field name and the bands, as in
// "ctx/field/4", to show that all three arrive.
int record_cont(void *data, const char *name, const char *bands) {
    g_answers.emplace_back(std::string(static_cast<const char *>(data)) + "/" + name + "/" +
                           (bands ? bands : "(null)"));
    return 1;
}

// Provides a raster header of eight bands. The helpers look the dialog up afresh on each call,
// because the chooser may have closed and been opened again in between.
class BandChooserDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        glue_test::start();
        ea_dshdr(&header);
        header->DataType = DataType_Raster;
        header->rasterinfo.NrOfBands = 8;
        // calloc leaves the other seven names null, which is why band 7 is listed as "7: " with
        // nothing after it.
        header->rasterinfo.bandids = static_cast<BandId *>(calloc(8, sizeof(BandId)));
        header->rasterinfo.bandids[0].Value = strsave("Blue");
        g_answers.clear();
        g_reply = 1;
    }
    void TearDown() override { ef_dshdr(header); }
    static vlistview *list() {
        return dynamic_cast<vlistview *>(
            g_item_recurse_plus(ksmguig::band_chooser_dialog(), "band_list", __FILE__, __LINE__));
    }
    static void press(const char *name) {
        vbuttonPress(dynamic_cast<vbutton *>(
            g_item_recurse_plus(ksmguig::band_chooser_dialog(), name, __FILE__, __LINE__)));
    }
    // Rows count from 0 and are added to those already selected. One SELECT notify follows the
    // whole batch, and that is where pairing can act.
    static void select(std::vector<int> rows) {
        for (int r : rows)
            vlistviewSelectRow(list(), r, 1);
        vdialogItemNotifyCode(list(), nullptr, vnotifySELECT);
    }
    DatasetHeader *header = nullptr;
};

TEST_F(BandChooserDialog, RowsNameTheBandsAndOkAnswersTheirList) {
    g_select_band(nullptr, header, "Bands", 0, 0, &record);
    ASSERT_TRUE(ksmguig::band_chooser_dialog());
    EXPECT_STREQ(vwindowGetTitle(ksmguig::band_chooser_dialog()), "Bands");
    ASSERT_EQ(vlistviewGetRowCount(list()), 8);
    EXPECT_STREQ(vlistviewGetCellText(list(), 0, 0), "1: Blue");
    EXPECT_STREQ(vlistviewGetCellText(list(), 6, 0), "7: ");
    // An answer of 0 keeps the chooser open; OK again reports the choice afresh.
    g_reply = 0;
    // Rows 0, 1, 2, 4, 6 and 7 are bands 1, 2, 3, 5, 7 and 8, hence "1-3,5,7-8".
    select({0, 1, 2, 4, 6, 7});
    press("band_ok");
    ASSERT_TRUE(ksmguig::band_chooser_dialog());
    g_reply = 1;
    press("band_ok");
    // Nothing is selected again between the two presses, so the equal answers show that a refused
    // OK keeps the selection.
    EXPECT_EQ(g_answers, (std::vector<std::string>{"1-3,5,7-8", "1-3,5,7-8"}));
    EXPECT_EQ(ksmguig::band_chooser_dialog(), nullptr);
}

TEST_F(BandChooserDialog, PairingBringsThePartnerRow) {
    g_select_band(nullptr, header, "Pairs", 0, 1, &record);
    // Row indices are one below band numbers: index 2 is band 3 and brings index 3, band 4.
    // Pairing works in both directions, since index 5 brings index 4 below it. The four rows then
    // join into "3-6".
    select({2});
    EXPECT_TRUE(vlistviewIsRowSelected(list(), 3)); // row 3 (band 3) brings row 4 (band 4)
    select({5});
    EXPECT_TRUE(vlistviewIsRowSelected(list(), 4)); // band 6 brings band 5
    press("band_ok");
    EXPECT_EQ(g_answers, std::vector<std::string>{"3-6"});
    // Without the pairing flag a row comes alone.
    g_select_band(nullptr, header, "Single pair off", 0, 0, &record);
    select({2});
    EXPECT_FALSE(vlistviewIsRowSelected(list(), 3));
    press("band_cancel");
}

TEST_F(BandChooserDialog, CancelAnswersNullOnlyWithoutAParent) {
    g_select_band(nullptr, header, "No parent", 1, 0, &record);
    press("band_cancel");
    EXPECT_EQ(g_answers, std::vector<std::string>{"(null)"});
    ASSERT_TRUE(ksmguig::band_chooser_dialog()); // left as it is
    vdialog *parent = vdialogCreate();
    static char data[] = "ctx";
    // Opened while the chooser without a parent is still up, so this call has to take over from
    // it.
    g_select_band_cont(parent, data, header, "Parent", 1, 0, "field", &record_cont);
    press("band_cancel");
    // Still the one answer from before: with a parent, Cancel closes the chooser without calling
    // back.
    EXPECT_EQ(g_answers.size(), 1u);
    EXPECT_EQ(ksmguig::band_chooser_dialog(), nullptr);
    g_select_band_cont(parent, data, header, "Parent", 1, 0, "field", &record_cont);
    select({3});
    press("band_ok");
    EXPECT_EQ(g_answers.back(), "ctx/field/4");
    // Lets pending events run while the parent still exists, before it is destroyed.
    glue_test::pump(20);
    vdialogDestroy(parent);
}

} // namespace
