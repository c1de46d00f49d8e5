// The datum, projection and combined choosers over the installed geodetic tables, whose keys
// and types the test reads from the table files itself.
#include "choosers_internal.h"
#include "glue_fixture.h"
#include "kestrum/platform/memory.h"
#include "ksmguig/choosers.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// Column `column` of every row of an installed table (the first line names the columns;
// lines starting with # are comments).
std::vector<std::string> table_column(const char *table, int column) {
    // KESTRUM must be set, since a std::string cannot be built from a null pointer. A table that
    // fails to open gives an empty result, not an error, so callers check the size where it
    // matters.
    std::ifstream f(std::string(std::getenv("KESTRUM")) + "/GDT_DATA/" + table + ".dat");
    std::vector<std::string> values;
    std::string line;
    std::getline(f, line);
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // Steps past `column` commas, so a row needs at least that many. For column 1 of "a,bc,d"
        // start becomes 2, the next comma is at 4, and substr(2, 2) gives "bc". In the last column
        // find gives npos and substr stops at the end of the line.
        std::size_t start = 0;
        for (int k = 0; k < column; ++k)
            start = line.find(',', start) + 1;
        values.push_back(line.substr(start, line.find(',', start) - start));
    }
    return values;
}

std::vector<std::string> rows(vlistview *l, int column = 0) {
    std::vector<std::string> r;
    for (int k = 0; k < vlistviewGetRowCount(l); ++k)
        r.emplace_back(vlistviewGetCellText(l, k, column));
    return r;
}

// The tests use 0 for the datum chooser, 1 for the projection chooser and 2 for the combined one.
// An item that is not a list comes back as null, which the callers assert on before use.
vlistview *list(int which, const char *name) {
    return dynamic_cast<vlistview *>(
        g_item_recurse_plus(ksmguig::geo_chooser_dialog(which), name, __FILE__, __LINE__));
}
void press(int which, const char *name) {
    vbuttonPress(dynamic_cast<vbutton *>(
        g_item_recurse_plus(ksmguig::geo_chooser_dialog(which), name, __FILE__, __LINE__)));
}
// Clearing first leaves `row` as the sole selection. The explicit SELECT notice runs the dialog's
// reaction to the choice, such as refilling the names after a type is picked.
void pick(vlistview *l, int row) {
    vlistviewClearSelection(l);
    vlistviewSelectRow(l, row, 1);
    vdialogItemNotifyCode(l, nullptr, vnotifySELECT);
}

// Shared by the three callbacks below and kept between tests, so each test clears it before
// opening a chooser.
std::vector<std::string> g_answers;
std::string text(const char *s) {
    return s ? s : "(null)";
}
// The datum arrives as a string the callback owns: it is copied into g_answers first and freed
// after. The two projection callbacks get const strings and free nothing.
int datum_done(vdialog *, char *datum) {
    g_answers.push_back(text(datum));
    safe_free(datum);
    return 1;
}
int proj_done(vdialog *, const char *projection) {
    g_answers.push_back(text(projection));
    return 1;
}
int proj_dat_done(vdialog *, const char *projection, const char *datum) {
    g_answers.push_back(text(projection) + "/" + text(datum));
    return 1;
}

TEST(GeoChoosers, DatumRowsAreRawThenTheTableInByteOrder) {
    glue_test::start();
    g_answers.clear();
    g_select_datum(nullptr, &datum_done);
    vlistview *l = list(0, "datum_list");
    ASSERT_TRUE(l);
    std::vector<std::string> want = table_column("datum_sp", 0);
    // Without this an unread table would shrink the expected rows to "RAW" alone.
    ASSERT_GT(want.size(), 10u);
    std::sort(want.begin(), want.end());
    want.insert(want.begin(), "RAW");
    EXPECT_EQ(rows(l), want);
    EXPECT_STREQ(vlistviewGetCellText(l, 0, 1), "No Datum defined");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(vlistviewGetCellText(l, 1, 1)).rfind("Spheroid: ", 0), 0u);
    pick(l, 0);
    press(0, "ok");
    // The same list pointer is used after OK, so the dialog has to outlive its first answer. Row 0
    // is RAW, which makes row 3 the third name of the sorted table.
    pick(l, 3);
    vdialogItemNotifyCode(l, nullptr, vnotifyDOUBLE_CLICK);
    EXPECT_EQ(g_answers, (std::vector<std::string>{"RAW", want[3]}));
}

TEST(GeoChoosers, ProjectionTypesThenTheirNames) {
    glue_test::start();
    g_answers.clear();
    g_select_proj(nullptr, &proj_done);
    vlistview *types = list(1, "type_list"), *names = list(1, "name_list");
    ASSERT_TRUE(types && names);
    std::vector<std::string> projections = table_column("project", 0),
                             kinds = table_column("project", 1);
    // The set drops repeated types and sorts them in one go. RAW and GEODETIC go in front at rows
    // 0 and 1, outside the sorted part.
    std::set<std::string> distinct(kinds.begin(), kinds.end());
    std::vector<std::string> want{"RAW", "GEODETIC"};
    want.insert(want.end(), distinct.begin(), distinct.end());
    EXPECT_EQ(rows(types), want);
    // Nothing has been picked yet: the chooser opens on the RAW type, whose single name is RAW.
    EXPECT_EQ(rows(names), std::vector<std::string>{"RAW"});
    pick(types, 1);
    EXPECT_EQ(rows(names), std::vector<std::string>{"GEODETIC"});
    // The utm type lists its zones, in byte order.
    const int utm = int(std::find(want.begin(), want.end(), "utm") - want.begin());
    // A missing "utm" would make find return end, and the index would equal want.size(), one past
    // the last row.
    ASSERT_LT(utm, int(want.size()));
    pick(types, utm);
    std::vector<std::string> zones;
    // Both columns come from the same rows with the same lines skipped, so index k names one
    // projection and its own type.
    for (std::size_t k = 0; k < kinds.size(); ++k)
        if (kinds[k] == "utm")
            zones.push_back(projections[k]);
    std::sort(zones.begin(), zones.end());
    EXPECT_EQ(rows(names), zones);
    pick(names, 2);
    press(1, "ok");
    EXPECT_EQ(g_answers, std::vector<std::string>{zones[2]});
}

TEST(GeoChoosers, CombinedChooserOpensOnTheGivenNames) {
    glue_test::start();
    g_answers.clear();
    // The datum is given in lower case and still has to select the row WGS84.
    g_select_proj_dat(nullptr, "GEODETIC", "wgs84", &proj_dat_done);
    vlistview *types = list(2, "type_list"), *names = list(2, "name_list"),
              *datums = list(2, "datum_list");
    ASSERT_TRUE(types && names && datums);
    EXPECT_EQ(vlistviewGetSelectedRow(types), 1);
    EXPECT_EQ(rows(names), std::vector<std::string>{"GEODETIC"});
    EXPECT_EQ(vlistviewGetSelectedRow(names), 0);
    EXPECT_STREQ(vlistviewGetCellText(datums, vlistviewGetSelectedRow(datums), 0), "WGS84");
    press(2, "ok");
    // The chooser is opened again without looking its lists up anew, so the three pointers must
    // stay valid between openings. The null datum selects row 0 and is answered as RAW.
    g_select_proj_dat(nullptr, "NUTM55", nullptr, &proj_dat_done);
    EXPECT_STREQ(vlistviewGetCellText(names, vlistviewGetSelectedRow(names), 0), "NUTM55");
    EXPECT_EQ(vlistviewGetSelectedRow(datums), 0);
    press(2, "ok");
    // A projection the database lacks: the last type, nothing chosen, OK answers as a cancel.
    g_select_proj_dat(nullptr, "NO_SUCH_GRID", "NAD27", &proj_dat_done);
    EXPECT_EQ(vlistviewGetSelectedRow(types), vlistviewGetRowCount(types) - 1);
    EXPECT_EQ(vlistviewGetSelectedRow(names), -1);
    press(2, "ok");
    EXPECT_EQ(g_answers,
              (std::vector<std::string>{"GEODETIC/WGS84", "NUTM55/RAW", "(null)/(null)"}));
    // With a parent window, Cancel closes without an answer.
    vdialog *parent = vdialogCreate();
    g_select_proj_dat(parent, nullptr, nullptr, &proj_dat_done);
    press(2, "cancel");
    // The count is still the three answers from before the parent was given.
    EXPECT_EQ(g_answers.size(), 3u);
    EXPECT_FALSE(vwindowIsOpen(ksmguig::geo_chooser_dialog(2)));
    vdialogDestroy(parent);
}

// Rows chosen before the window is shown are in view once it is, SUTM55 far down its list and
// WGS84 far down the datums.
TEST(GeoChoosers, CombinedChooserShowsBothChosenRows) {
    glue_test::start();
    g_answers.clear();
    g_select_proj_dat(nullptr, "SUTM55", "WGS84", &proj_dat_done);
    vdialog *d = ksmguig::geo_chooser_dialog(2);
    ASSERT_TRUE(glue_test::wait_for([&] { return rovuzu_widget_of(d)->isVisible(); }));
    // Being visible does not mean that queued layout and scrolling are done, so the event loop
    // runs a little longer before positions are measured.
    glue_test::pump(50);
    struct Case {
        const char *list, *name;
    } cases[] = {{"name_list", "SUTM55"}, {"datum_list", "WGS84"}};
    for (const Case &c : cases) {
        vlistview *l = list(2, c.list);
        int row = vlistviewGetSelectedRow(l);
        ASSERT_GE(row, 0) << c.list;
        EXPECT_STREQ(vlistviewGetCellText(l, row, 0), c.name);
        auto *view = qobject_cast<QAbstractItemView *>(rovuzu_widget_of(l));
        ASSERT_NE(view, nullptr) << c.list;
        // The quotient is the number of whole rows that fit: a 200 pixel viewport with 20 pixel
        // rows holds 10, so the row must be above 10. A smaller row would pass the check below
        // without any scrolling. The max avoids a division by zero.
        EXPECT_GT(row, view->viewport()->height() / std::max(1, vlistviewGetRowHeight(l)))
            << c.list << ": the row would be in view without scrolling";
        QModelIndex at = view->model()->index(row, 0);
        EXPECT_TRUE(view->selectionModel()->isSelected(at)) << c.list;
        // contains() wants the whole cell rectangle inside the viewport, so a row cut off at an
        // edge fails.
        EXPECT_TRUE(view->viewport()->rect().contains(view->visualRect(at))) << c.list;
    }
    press(2, "cancel");
}

} // namespace
