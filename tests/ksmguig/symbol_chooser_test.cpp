// The symbol chooser: the grid's printable cells, Insert on the selected cell, empty cells and
// no selection, Close, and callers with their own choosers.
#include "choosers_internal.h"
#include "glue_fixture.h"
#include "ksmguig/symbol_chooser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Inserted {
    std::vector<std::string> texts;
};

void record(vdialog *, const char *text, void *data) {
    static_cast<Inserted *>(data)->texts.emplace_back(text);
}

vlistview *view(vdialog *chooser) {
    return dynamic_cast<vlistview *>(
        g_item_recurse_plus(chooser, "symbol_view", __FILE__, __LINE__));
}

void press(vdialog *chooser, const char *name) {
    vbuttonPress(dynamic_cast<vbutton *>(g_item_recurse_plus(chooser, name, __FILE__, __LINE__)));
}

TEST(SymbolChooser, PrintableCodesAreLatin1sPrintableSet) {
    struct Case {
        int code;
        bool printable;
    } cases[] = {
        {0x00, false}, {0x07, false}, {0x1f, false}, {0x20, true},     {'A', true},  {'0', true},
        {'~', true},   {0x7f, false}, {0x80, false}, {0x9f, false},    {0xa0, true}, {0xe9, true},
        {0xff, true},  {256, false},  {263, false},  {65 + 256, true}, // only the low byte counts
    };
    for (const Case &c : cases)
        EXPECT_EQ(ksmguig::symbol_printable(c.code), c.printable) << c.code;
}

TEST(SymbolChooser, InsertHandsTheSelectedCellsCharacterToItsCaller) {
    glue_test::start();
    Inserted a;
    vdialog *chooser = g_symbol_chooser_create(&record, &a);
    ASSERT_TRUE(chooser);
    vdialogOpen(chooser);
    vlistview *grid = view(chooser);
    ASSERT_TRUE(grid);
    ASSERT_EQ(vlistviewGetRowCount(grid), 12);
    ASSERT_EQ(vlistviewGetColumnCount(grid), 22);
    // Cells are at least square and all of one width.
    EXPECT_GE(vlistviewGetColumnWidth(grid, 0), vlistviewGetRowHeight(grid));
    EXPECT_EQ(vlistviewGetColumnWidth(grid, 21), vlistviewGetColumnWidth(grid, 0));

    press(chooser, "insert"); // nothing selected: nothing inserted
    EXPECT_TRUE(a.texts.empty());

    vlistviewSelectCell(grid, 2, 21); // 2 x 22 + 21 = 65
    press(chooser, "insert");
    vlistviewSelectCell(grid, 10, 13); // 233: Latin-1's e acute, one byte
    press(chooser, "insert");
    EXPECT_EQ(a.texts, (std::vector<std::string>{"A", "\xe9"}));
    EXPECT_TRUE(vwindowIsOpen(chooser)); // Insert keeps it open

    // Control characters, including the last eight cells (256 to 263, codes 0 to 7), are empty.
    for (auto [row, column] : {std::pair{0, 0}, {1, 9}, {5, 17}, {6, 10}, {11, 14}, {11, 21}}) {
        vlistviewSelectCell(grid, row, column);
        press(chooser, "insert");
    }
    EXPECT_EQ(a.texts.size(), 2u);

    press(chooser, "close");
    EXPECT_FALSE(vwindowIsOpen(chooser));
    g_symbol_chooser_destroy(chooser);
    glue_test::pump(20);
}

TEST(SymbolChooser, EachCallerGetsItsOwnCallback) {
    glue_test::start();
    Inserted a, b;
    vdialog *first = g_symbol_chooser_create(&record, &a);
    vdialog *second = g_symbol_chooser_create(&record, &b);
    ASSERT_TRUE(first && second);
    ASSERT_NE(first, second);
    vdialogOpen(first);
    vdialogOpen(second);
    vlistviewSelectCell(view(first), 2, 21);
    vlistviewSelectCell(view(second), 2, 20);
    press(second, "insert");
    press(first, "insert");
    EXPECT_EQ(a.texts, std::vector<std::string>{"A"});
    EXPECT_EQ(b.texts, std::vector<std::string>{"@"});
    g_symbol_chooser_destroy(first);
    g_symbol_chooser_destroy(second);
    glue_test::pump(20);
}

} // namespace
