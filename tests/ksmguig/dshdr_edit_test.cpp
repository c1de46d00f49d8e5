// The dataset-header editor: rows generated from the member tables, each row's check and what
// it writes into the edit copy, page OK and Cancel, the band page's blocks and new bands, the
// coordinate pages, the buttons bound to the header's content, and the save with its backup.
#include "choosers_internal.h"
#include "glue_fixture.h"
#include "ksmguig/dshdr_edit.h"
#include "ksmguig/info_dialog.h"

#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"

#include <QComboBox>
#include <QStyle>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

using kestrum_test::read_file;
using kestrum_test::TempDir;
using kestrum_test::write_file;

namespace {

// The numbers are the page indexes given to g_dshdr_ed_dialog, so the order matters: a name put in
// the middle would shift all that follow to other dialogs.
enum {
    kHeader = 0,
    kRaster,
    kVector,
    kFFT,
    kRadar,
    kComment,
    kCoord,
    kBand,
    kExtents,
    kFFTCs,
    kReg,
    kWarpCs,
    kWarp,
    kCell
};

// Radians in one degree. The header keeps angles in radians, while the tests state what they
// expect in degrees.
constexpr double kDeg = M_PI / 180.0;

// Datum, projection and units are quoted strings in the header, whereas the coordinate type is a
// bare keyword, so no quotes are added around it.
std::string space(const char *datum, const char *proj, const char *type, const char *units) {
    return std::string("\tCoordinateSpace Begin\n\t\tDatum = \"") + datum +
           "\"\n\t\tProjection = \"" + proj + "\"\n\t\tCoordinateType = " + type +
           "\n\t\tUnits = \"" + units + "\"\n\tCoordinateSpace End\n";
}

// A raster header: its coordinate space, then further raster members.
std::string raster(const std::string &cspace, const std::string &more = "", int bands = 3) {
    // The further members go in just before the end of RasterInfo, so they must be complete lines.
    // The band count is written on its own and need not match the number of BandId blocks in them.
    return "DatasetHeader Begin\n\tVersion = \"7.1\"\n\tDataSetType = KSStorage\n"
           "\tDataType = Raster\n\tByteOrder = LSBFirst\n" +
           cspace +
           "\tRasterInfo Begin\n\t\tCellType = IEEE4ByteReal\n"
           "\t\tCellInfo Begin\n\t\t\tXdimension = 30\n\t\t\tYdimension = 30\n\t\tCellInfo End\n"
           "\t\tNrOfLines = 10\n\t\tNrOfCellsPerLine = 20\n"
           "\t\tRegistrationCoord Begin\n\t\t\tEastings = 321987.25\n"
           "\t\t\tNorthings = 5812345.5\n\t\tRegistrationCoord End\n"
           "\t\tNrOfBands = " +
           std::to_string(bands) + "\n" + more + "\tRasterInfo End\nDatasetHeader End\n";
}

// The units are spelled "METRES" on purpose of the unit menu's check: the first entry is expected
// to be found from this spelling.
const std::string kUtm = space("WGS84", "NUTM55", "EN", "METRES");

// Gives the top left corner and no bottom right one, so a value found there later was put in by
// the test.
std::string vector_header(const char *type) {
    return "DatasetHeader Begin\n\tVersion = \"7.1\"\n\tDataSetType = KSStorage\n"
           "\tDataType = Vector\n" +
           space("WGS84", "NUTM55", type, "METERS") +
           "\tVectorInfo Begin\n\t\tType = KSVEC\n\t\tFileFormat = ASCII\n"
           "\t\tExtents Begin\n\t\t\tTopLeftCorner Begin\n\t\t\t\tEastings = 1\n"
           "\t\t\t\tNorthings = 2\n\t\t\tTopLeftCorner End\n\t\tExtents End\n"
           "\tVectorInfo End\nDatasetHeader End\n";
}

// Searches the page at any depth. The result is null both when no item has the name and when the
// item is of another class, so callers test it before use.
template <class T> T *find(int page, const char *name) {
    return dynamic_cast<T *>(
        g_item_recurse_plus(g_dshdr_ed_dialog(page), name, __FILE__, __LINE__));
}

std::string text(int page, const char *name) {
    auto *t = find<vtextitem>(page, name);
    return t ? vtextitemGetText(t) : "(no item)";
}

// Types a text into an item and leaves it, as a user does.
void type(int page, const char *name, const char *typed) {
    auto *t = find<vtextitem>(page, name);
    ASSERT_TRUE(t) << name;
    // Setting the text does not run the row's check. The commit notification does, and that is
    // what writes into the edit copy and may reformat the text.
    vtextitemSetText(t, typed);
    vdialogItemNotifyCode(t, nullptr, vnotifyCOMMIT);
}

// The entry is a position in the menu as shown, which need not equal the number stored in the
// header: the cell type and the image type are offset from it.
void choose(int page, const char *name, int entry) {
    auto *o = find<voptionmenu>(page, name);
    ASSERT_TRUE(o) << name;
    voptionmenuSetSelection(o, entry);
    vdialogItemNotifyCode(o, nullptr, vnotifyVALUE);
}

// Gives an empty list when the row or its menu is missing, so a comparison fails without reading
// through a null pointer.
std::vector<std::string> entries(int page, const char *name) {
    std::vector<std::string> out;
    auto *o = find<voptionmenu>(page, name);
    vmenu *m = o ? voptionmenuGetMenu(o) : nullptr;
    for (int k = 0; m && k < vmenuGetItemCount(m); ++k)
        out.push_back(vmenuGetItemAt(m, k)->title);
    return out;
}

// The button's name is also the name of the command it issues, so one string finds the item and
// then says what to do.
void press(int page, const char *name) {
    vdialogItem *b = find<vdialogItem>(page, name);
    ASSERT_TRUE(b) << name;
    vcommandIssueNamed(b, vnameInternGlobal(name));
}

// The tags of a page's value rows, top to bottom (labels left out).
std::vector<std::string> rows(int page, const char *container) {
    std::vector<std::string> out;
    auto *c = find<vcontainer>(page, container);
    // A missing container ends the loop at once, and the empty list then fails the comparison in
    // the test.
    for (int k = 0; c && k < vcontainerGetItemCount(c); ++k) {
        vdialogItem *i = vcontainerGetItemAt(c, k);
        if (!vobjectIsKindOf(i, vlabelGetDefaultClass()))
            out.push_back(i->tag ? i->tag : "");
    }
    return out;
}

// Closes the notices and gives a dialog the keyboard focus, as the user does.
void close_notices() {
    // Notices are recognised by the program's title, which they carry as their window title. The
    // editor's own pages have other titles and stay open.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QString::fromUtf8(g_get_title()))
            w->close();
}
// A notice may hold the focus, so notices are closed first. The dialog is then closed and opened
// again to bring it to the front, and activated by hand.
void focus_on(vdialog *d) {
    close_notices();
    glue_test::pump(50);
    vdialogClose(d);
    vdialogOpen(d);
    glue_test::pump(20);
    // Without a window manager nothing activates a window shown again: the test does.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QString::fromUtf8(vwindowGetTitle(d)))
            QApplication::setActiveWindow(w);
    // The focus arrives through events, so it is waited for. The second check after a pause makes
    // sure that nothing took it away again.
    ASSERT_TRUE(glue_test::wait_for([&] { return vwindowGetFocusWindow() == d; }));
    glue_test::pump(20);
    ASSERT_EQ(vwindowGetFocusWindow(), d);
}

// Asked for anew at each use, because opening another header replaces the copy and closing the
// editor leaves none, when this is null.
DatasetHeader *edit() {
    return g_dshdr_ed_edit_copy();
}

// The names the apply function was called with. The function is a plain pointer without user data,
// so the list is global and SetUp empties it.
std::vector<std::string> g_applied;
int record_apply(char *name) {
    g_applied.push_back(name);
    return 0;
}

// Each test gets its own directory and its own log of notices, while the editor itself is shared
// by the whole program. TearDown therefore has to leave it closed.
class HeaderEditor : public testing::Test {
  protected:
    void SetUp() override {
        glue_test::start();
        g_applied.clear();
        g_dshdr_set_cached_dshdr_apply_func(&record_apply);
    }
    void TearDown() override {
        // Cancel drops unsaved changes without a question, so a test may end in the middle of an
        // edit and the next one still starts with a closed editor.
        if (g_dshdr_ed_is_open())
            press(kHeader, "cancel");
        glue_test::pump(20);
        // Takes the function out again, so that a later save elsewhere in the program does not
        // write into this file's list.
        g_dshdr_set_cached_dshdr_apply_func(nullptr);
        close_notices();
    }
    // Writes the file first, even when the name was used before, so reopening a name starts from
    // the content given here and not from what an earlier save left.
    std::string open(const std::string &name, const std::string &content, int apply = 0) {
        const std::string path = dir.file(name);
        write_file(path, content);
        // The result is 0 even for a header that cannot be read, as a later test shows, so it
        // proves little. The edit copy being there is the real sign, and the last notice explains
        // its absence.
        EXPECT_EQ(g_edit_dshdr(path.c_str(), apply), 0);
        EXPECT_TRUE(edit()) << (notices.texts().empty() ? "" : notices.texts().back());
        return path;
    }
    TempDir dir;
    glue_test::NoticeLog notices;
};

// Help opens the editor's topic in the installed user's guide, through the viewer (here a
// stand-in xdg-open that records its words).
TEST_F(HeaderEditor, HelpOpensTheTopicInTheInstalledGuide) {
    const std::string opened = dir.file("opened.txt");
    // The words are appended one to a line, so the number of lines shows how many words the viewer
    // was given and how often it ran.
    write_file(dir.file("xdg-open"),
               "#!/bin/sh\nprintf '%s\\n' \"$@\" >>" + kestrum_test::shell_quote(opened) + "\n");
    chmod(dir.file("xdg-open").c_str(), 0755);
    const char *path = std::getenv("PATH");
    kestrum_test::EnvGuard viewer("PATH", (dir.path() + ":" + (path ? path : "")).c_str());
    open("scene.kss", raster(kUtm));
    press(kHeader, "help");
    // The viewer is a process of its own and writes its file some time after the button press, so
    // the test waits for content to appear.
    ASSERT_TRUE(glue_test::wait_for([&] { return !kestrum_test::read_file(opened).empty(); }));
    const char *installation = std::getenv("KESTRUM");
    const std::string page =
        std::string(installation ? installation : "") + "/online_manuals/linux/User_Guide.html";
    // One line is expected, so the page and its topic must arrive as a single word. The next check
    // makes sure that the page really has that anchor.
    EXPECT_EQ(kestrum_test::read_file(opened), "file://" + page + "#DSHDR_ED\n");
    EXPECT_NE(kestrum_test::read_file(page).find("id=\"DSHDR_ED\""), std::string::npos);
}

// The cell type's menu shows its longest names whole.
TEST_F(HeaderEditor, CellTypeMenuIsWideEnoughForItsNames) {
    open("scene.kss", raster(kUtm));
    auto *o = find<voptionmenu>(kRaster, "CellType");
    ASSERT_TRUE(o);
    auto *combo = qobject_cast<QComboBox *>(rovuzu_widget_of(o));
    ASSERT_TRUE(combo);
    // Measures the names with the menu's own font, so the test holds for whatever font and size
    // the machine uses.
    int widest = 0;
    for (int k = 0; k < combo->count(); ++k)
        widest = std::max(widest, combo->fontMetrics().horizontalAdvance(combo->itemText(k)));
    EXPECT_GT(widest, 0);
    // The text area is the combo's width less its frame and arrow.
    const int arrow = combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    EXPECT_GE(combo->width() - arrow - 12, widest) << combo->width();
}

TEST_F(HeaderEditor, PagesShowTheRowsOfTheirMemberTables) {
    open("scene.kss", raster(kUtm));
    EXPECT_EQ(g_dshdr_ed_is_open(), 1);
    // Compares the whole list, so a row that is added, dropped or moved in a member table shows up
    // here.
    EXPECT_EQ(rows(kHeader, "header"),
              (std::vector<std::string>{"Version", "Name", "Description", "SourceDataset",
                                        "LastUpdated", "DataFile", "SensorName", "SenseDate",
                                        "HeaderOffset", "DataType", "ByteOrder"}));
    EXPECT_EQ(rows(kRaster, "raster_info"),
              (std::vector<std::string>{"CellType", "NullCellValue", "NrOfLines",
                                        "NrOfCellsPerLine", "NrOfBands"}));
    EXPECT_EQ(rows(kCell, "cell_info"),
              (std::vector<std::string>{"Xdimension", "Ydimension", "Zdimension", "Xoverlap",
                                        "Yoverlap", "Zoverlap"}));
    EXPECT_EQ(rows(kCoord, "coord_info"),
              (std::vector<std::string>{"dse_datum_container", "dse_proj_container",
                                        "CoordinateType", "dse_unit_container", "Rotation"}));
    // An integer of 0 shows a blank, a real of 0 five decimals; labels space the keyword.
    EXPECT_EQ(text(kHeader, "HeaderOffset"), " ");
    EXPECT_EQ(text(kCell, "Xoverlap"), "0.00000");
    EXPECT_EQ(text(kCell, "Xdimension"), "30.00000");
    EXPECT_EQ(text(kRaster, "NullCellValue"), "None");
    EXPECT_EQ(text(kCoord, "datum"), "WGS84");
    bool labelled = false;
    auto *c = find<vcontainer>(kRaster, "raster_info");
    for (int k = 0; k < vcontainerGetItemCount(c); ++k)
        labelled = labelled || std::string(vdialogItemGetTitle(vcontainerGetItemAt(c, k))) ==
                                   "Nr Of Cells Per Line:";
    EXPECT_TRUE(labelled);
    // Menus: hidden entries give the offset; the other data kind cannot be chosen.
    EXPECT_EQ(entries(kRaster, "CellType").size(), 8u);
    // The header says IEEE4ByteReal, which is the seventh of the eight entries shown.
    EXPECT_EQ(voptionmenuGetSelection(find<voptionmenu>(kRaster, "CellType")), 6);
    EXPECT_EQ(entries(kCoord, "CoordinateType"), (std::vector<std::string>{"RAW", "EN", "LL"}));
    EXPECT_STREQ(voptionmenuGetSelectionTitle(find<voptionmenu>(kCoord, "CoordinateType")), "EN");
    vmenu *types = voptionmenuGetMenu(find<voptionmenu>(kHeader, "DataType"));
    EXPECT_TRUE(vmenuGetItemAt(types, 0)->enabled);
    EXPECT_FALSE(vmenuGetItemAt(types, 1)->enabled);
    // The first entry stands for unsigned 8-bit integers. The choice reaches the edit copy at
    // once, without the page's OK, and marks the header as changed.
    choose(kRaster, "CellType", 0);
    EXPECT_EQ(edit()->rasterinfo.CellType, CellType_Unsigned8BitInteger);
    EXPECT_EQ(g_dshdr_ed_changed(), 1);
    // Units: eight entries, chosen by the stored name.
    EXPECT_EQ(entries(kCoord, "unit").size(), 8u);
    // "METRES" from the header selects the first entry. Choosing another stores its name, not its
    // position, so entry 6 puts "Korvel Units" into the copy.
    EXPECT_EQ(voptionmenuGetSelection(find<voptionmenu>(kCoord, "unit")), 0);
    choose(kCoord, "unit", 6);
    EXPECT_STREQ(edit()->coordspace.units, "Korvel Units");

    // A vector header: its own rows, and "Raster" disabled.
    open("map.kss", vector_header("EN"));
    EXPECT_EQ(rows(kVector, "vector_info"), (std::vector<std::string>{"Type", "FileFormat"}));
    types = voptionmenuGetMenu(find<voptionmenu>(kHeader, "DataType"));
    EXPECT_FALSE(vmenuGetItemAt(types, 0)->enabled);
    EXPECT_TRUE(vmenuGetItemAt(types, 1)->enabled);
    // A geodetic space offers one unit, and choosing it stores nothing.
    open("geo.kss", "DatasetHeader Begin\n\tVersion = \"7.1\"\n\tDataType = Raster\n" +
                        space("WGS84", "geodetic", "LL", "natural") +
                        "\tRasterInfo Begin\n\t\tNrOfBands = 1\n\tRasterInfo End\n"
                        "DatasetHeader End\n");
    // The menu shows "Decimal Degrees" while the header keeps "natural". Storing the shown name
    // would change the file's units, so the choice must leave the copy alone.
    EXPECT_EQ(entries(kCoord, "unit"), (std::vector<std::string>{"Decimal Degrees"}));
    choose(kCoord, "unit", 0);
    EXPECT_STREQ(edit()->coordspace.units, "natural");
    open("korvel.kss", raster(space("WGS84", "NUTM55", "EN", "korvel units")));
    // The units are written in small letters here and still find entry 6, so the comparison does
    // not depend on case.
    EXPECT_EQ(voptionmenuGetSelection(find<voptionmenu>(kCoord, "unit")), 6);
}

TEST_F(HeaderEditor, RowsCheckWhatIsTypedAndPagesCommitOrRevert) {
    open("scene.kss", raster(kUtm));
    // The editor keeps two copies. Typing writes 1.5 into the edit copy while the committed one
    // still holds 30, and the page's OK carries the value over.
    type(kCell, "Xdimension", "1.5");
    EXPECT_EQ(edit()->rasterinfo.cellinfo.Xdimension, 1.5);
    // Right after typing, the row shows four decimals. When Cancel rebuilds the page, the same
    // value is shown with five, as "1.50000".
    EXPECT_EQ(text(kCell, "Xdimension"), "1.5000");
    EXPECT_EQ(g_dshdr_ed_committed_copy()->rasterinfo.cellinfo.Xdimension, 30);
    press(kCell, "ok");
    EXPECT_EQ(g_dshdr_ed_committed_copy()->rasterinfo.cellinfo.Xdimension, 1.5);
    // Text that is no number is stored as 0 and does not leave the old value in place, so it is
    // Cancel that brings 1.5 back.
    type(kCell, "Xdimension", "abc");
    EXPECT_EQ(edit()->rasterinfo.cellinfo.Xdimension, 0.0);
    press(kCell, "cancel"); // back to the last OK, not to the file
    EXPECT_EQ(edit()->rasterinfo.cellinfo.Xdimension, 1.5);
    EXPECT_EQ(text(kCell, "Xdimension"), "1.50000");

    type(kHeader, "HeaderOffset", "512x");
    EXPECT_EQ(edit()->HeaderOffset, 0); // not an integer: 0
    type(kHeader, "HeaderOffset", "512");
    EXPECT_EQ(edit()->HeaderOffset, 512);
    type(kHeader, "Description", "a scene");
    EXPECT_STREQ(edit()->Description, "a scene");
    // The sign applies to the whole angle and not to the degrees alone: -1:30:0 is -(1 + 30/60) =
    // -1.5 degrees, stored in radians.
    type(kCoord, "Rotation", "-1:30:0");
    EXPECT_NEAR(edit()->coordspace.rotation, -1.5 * kDeg, 1e-15);

    // Null cells: words, then the page rebuilt from the last OK.
    struct Case {
        const char *typed;
        int present;
        double value;
        const char *shown_after;
        const char *rebuilt;
    } cases[] = {{"none", 0, 0, "none", "None"},
                 {"-inf", 1, -INFINITY, "-inf", "-Infinity"},
                 {"NaN", 1, 0.0, "0.0", "0.00000"},
                 {"-9999", 1, -9999, "-9999", "-9999.00000"}};
    // "none" clears the flag, so the stored number is then not compared. "NaN" keeps the flag set
    // with the value 0. The text after typing may differ from the rebuilt one: "-inf" stays as
    // typed, then becomes "-Infinity".
    for (const Case &c : cases) {
        type(kRaster, "NullCellValue", c.typed);
        EXPECT_EQ(edit()->rasterinfo.null_value_set, c.present) << c.typed;
        if (c.present)
            EXPECT_EQ(edit()->rasterinfo.NullCellValue, c.value) << c.typed;
        EXPECT_EQ(text(kRaster, "NullCellValue"), c.shown_after) << c.typed;
        // OK commits the value and Cancel then rebuilds the row from it, which shows how the page
        // itself writes a stored null value.
        press(kRaster, "ok");
        press(kRaster, "cancel");
        EXPECT_EQ(text(kRaster, "NullCellValue"), c.rebuilt) << c.typed;
    }
}

TEST_F(HeaderEditor, DatesTakeThreePatternsWhileTheirDialogHasTheFocus) {
    open("scene.kss", raster(kUtm));
    // A date is checked while its dialog has the focus, so the focus is set before the row is
    // left.
    focus_on(g_dshdr_ed_dialog(kHeader));
    press(kHeader, "save"); // clears the changed flag
    type(kHeader, "SenseDate", "26/01/1995");
    ASSERT_FALSE(notices.texts().empty());
    EXPECT_EQ(notices.texts().back(), "Date should be in a format like: \"Thu Jan 26 12:59:46 "
                                      "1995\" or \"Thu Jan 26 1995\"");
    // A refused date changes nothing: the stored date stays 0, the changed flag stays clear and
    // the typed text remains for the user to correct.
    EXPECT_EQ(edit()->SenseDate, 0);
    EXPECT_EQ(g_dshdr_ed_changed(), 0);
    EXPECT_EQ(text(kHeader, "SenseDate"), "26/01/1995");
    focus_on(g_dshdr_ed_dialog(kHeader)); // the warning had it
    type(kHeader, "SenseDate", "Thu Jan 26 1995");
    const std::string shown = text(kHeader, "SenseDate");
    // The text shown may also hold a time of day, which was not typed. The test therefore looks at
    // the beginning and the end alone.
    EXPECT_EQ(shown.substr(0, 11), "Thu Jan 26 ");
    EXPECT_EQ(shown.substr(shown.size() - 5), " 1995");
    // In UTC this day begins at second 791078400. The bounds lie far enough on both sides to hold
    // in any time zone and at any hour of the day.
    EXPECT_GT(edit()->SenseDate, 790000000) << notices.texts().back();
    EXPECT_LT(edit()->SenseDate, 791300000);
    EXPECT_EQ(g_dshdr_ed_changed(), 1);
    // Blanks are a way to clear a date and give 0 instead of the warning about patterns.
    type(kHeader, "LastUpdated", "  ");
    EXPECT_EQ(edit()->LastUpdated, 0);
}

TEST_F(HeaderEditor, BandsComeInBlocksOf200AndARiseAddsNamedBands) {
    // 450 bands make two full blocks and one of 50. The last label still names the whole block,
    // "400 - 599", and its page is built with 50 rows.
    open("many.kss", raster(kUtm, "", 450));
    EXPECT_EQ(entries(kBand, "view_bands"),
              (std::vector<std::string>{"0 - 199", "200 - 399", "400 - 599"}));
    EXPECT_TRUE(vdialogItemIsShown(find<vdialogItem>(kBand, "view_bands")));
    EXPECT_EQ(rows(kBand, "band_info").size(), 200u);
    choose(kBand, "view_bands", 2);
    auto *c = find<vcontainer>(kBand, "band_info");
    ASSERT_EQ(vcontainerGetItemCount(c), 50);
    auto *first = dynamic_cast<vcontainer *>(vcontainerGetItemAt(c, 0));
    // The names of the fields repeat in each band's row, so the search starts from one row. A
    // search of the whole page could not say which band it had found.
    auto field = [](vcontainer *row, const char *name) {
        return dynamic_cast<vtextitem *>(vcontainerFindItemRecursive(row, vnameInternGlobal(name)));
    };
    // The labels of the blocks count from 0 and the rows from 1, so the first row of the block
    // that starts at 400 is band 401.
    EXPECT_STREQ(vtextitemGetText(field(first, "band_num")), "401");
    vtextitemSetText(field(first, "value"), "Red edge");
    vdialogItemNotifyCode(field(first, "value"), nullptr, vnotifyCOMMIT);
    // The header has no BandId blocks: a value typed creates nothing to write into.
    EXPECT_EQ(edit()->rasterinfo.bandids, nullptr);

    // One BandId block for 150 bands is enough for the header to hold an entry for each, which is
    // why the last row, index 149, has somewhere to write.
    open("few.kss", raster(kUtm, "\t\tBandId Begin\n\t\t\tValue = \"B\"\n\t\tBandId End\n", 150));
    EXPECT_EQ(entries(kBand, "view_bands"), (std::vector<std::string>{"0 - 199"}));
    // With a single block there is nothing to choose, so the menu is both hidden and disabled.
    EXPECT_FALSE(vdialogItemIsShown(find<vdialogItem>(kBand, "view_bands")));
    EXPECT_FALSE(vdialogItemIsEnabled(find<vdialogItem>(kBand, "view_bands")));
    c = find<vcontainer>(kBand, "band_info");
    ASSERT_EQ(vcontainerGetItemCount(c), 150);
    auto *last = dynamic_cast<vcontainer *>(vcontainerGetItemAt(c, 149));
    EXPECT_STREQ(vtextitemGetText(field(last, "band_num")), "150");
    vtextitemSetText(field(last, "width"), "0.25");
    vdialogItemNotifyCode(field(last, "width"), nullptr, vnotifyCOMMIT);
    EXPECT_EQ(edit()->rasterinfo.bandids[149].Width, 0.25);
    EXPECT_STREQ(vtextitemGetText(field(last, "width")), "0.2500");

    // 3 to 5, then down to 3 and up to 4: the fourth band is named afresh.
    open("three.kss", raster(kUtm, "", 3));
    // The added bands have the indexes 3 and 4. Each is named after its number, index plus one,
    // and takes its index as width: "New Band: 4" with 3.0 and "New Band: 5" with 4.0.
    type(kRaster, "NrOfBands", "5");
    ASSERT_EQ(edit()->rasterinfo.NrOfBands, 5);
    EXPECT_STREQ(edit()->rasterinfo.bandids[3].Value, "New Band: 4");
    EXPECT_EQ(edit()->rasterinfo.bandids[3].Width, 3.0);
    EXPECT_STREQ(edit()->rasterinfo.bandids[4].Value, "New Band: 5");
    EXPECT_EQ(edit()->rasterinfo.bandids[4].Width, 4.0);
    EXPECT_EQ(vcontainerGetItemCount(find<vcontainer>(kBand, "band_info")), 5);
    // Marks the fourth band before it is dropped. If the old entry were merely hidden and shown
    // again, its width would come back as 9 instead of 3.
    edit()->rasterinfo.bandids[3].Width = 9;
    type(kRaster, "NrOfBands", "3");
    type(kRaster, "NrOfBands", "4");
    EXPECT_STREQ(edit()->rasterinfo.bandids[3].Value, "New Band: 4");
    EXPECT_EQ(edit()->rasterinfo.bandids[3].Width, 3.0);
    // A negative count becomes 0 in the copy and in the row, and the band page empties with it.
    // The block menu still keeps one entry.
    type(kRaster, "NrOfBands", "-2");
    EXPECT_EQ(edit()->rasterinfo.NrOfBands, 0);
    EXPECT_EQ(text(kRaster, "NrOfBands"), "0");
    EXPECT_EQ(vcontainerGetItemCount(find<vcontainer>(kBand, "band_info")), 0);
    EXPECT_EQ(entries(kBand, "view_bands").size(), 1u);
    // Band page Cancel brings back the committed bands.
    press(kBand, "cancel");
    // The counts typed above were not committed with OK, so the committed copy still has the 3
    // bands read from the file.
    EXPECT_EQ(edit()->rasterinfo.NrOfBands, 3);
    EXPECT_EQ(vcontainerGetItemCount(find<vcontainer>(kBand, "band_info")), 3);
}

TEST_F(HeaderEditor, ACoordinateTypeChangeConvertsTheHeadersCoordinates) {
    // The warp control has a coordinate space of its own and one control point, whose last three
    // numbers are the target: x 322010, y 5812300 and height 5.
    const std::string warp =
        "\t\tWarpControl Begin\n\t\t\tWarpType = Polynomial\n" + std::string("\t") +
        space("WGS84", "NUTM55", "EN", "METERS") +
        "\t\t\tControlPoints = {\n\t\t\t\t\"a\" Yes No 10 20 322010 5812300 5\n\t\t\t}\n"
        "\t\tWarpControl End\n";
    open("geo.kss", raster(kUtm, warp));
    EXPECT_TRUE(vdialogItemIsEnabled(find<vdialogItem>(kRaster, "warp_control")));
    EXPECT_EQ(text(kReg, "reg_point_x"), "321987.250000");
    EXPECT_STREQ(vdialogItemGetTitle(find<vdialogItem>(kReg, "label1")), "Eastings:");
    // Copied by value, because the conversion changes the coordinate in place and the original is
    // needed for the way back.
    Dscoord before = edit()->rasterinfo.RegistrationCoord;
    // The menu holds RAW, EN and LL, so entry 2 is LL. The choice converts the stored numbers and
    // also resets the units to "natural".
    choose(kCoord, "CoordinateType", 2);
    EXPECT_EQ(edit()->coordspace.coordinate_type, CoordSys_LL);
    EXPECT_STREQ(edit()->coordspace.units, "natural");
    // Under LL the first row is the latitude, although the structure keeps the longitude in x. The
    // rows and the members are therefore crossed over in this mode.
    EXPECT_STREQ(vdialogItemGetTitle(find<vdialogItem>(kReg, "label1")), "Latitude:");
    EXPECT_STREQ(vdialogItemGetTitle(find<vdialogItem>(kReg, "label2")), "Longitude:");
    const Dscoord &p = edit()->rasterinfo.RegistrationCoord;
    // Stored in radians, so it is divided by kDeg for the comparison. x is the longitude, about
    // 144.38 degrees, and y the latitude.
    EXPECT_NEAR(p.x / kDeg, 144.381443578, 1e-6);
    EXPECT_NEAR(p.y / kDeg, 52.432287557, 1e-6);
    const WarpControl *w = edit()->rasterinfo.warp_control;
    ASSERT_TRUE(w);
    // The warp control's own space and its targets are converted along with the header's. The
    // height is not part of the conversion and stays 5.
    EXPECT_EQ(w->CoordinateSpace.coordinate_type, CoordSys_LL);
    EXPECT_NEAR(w->ControlPoints[0].ToX / kDeg, 144.381802081, 1e-6);
    EXPECT_NEAR(w->ControlPoints[0].ToY / kDeg, 52.431886332, 1e-6);
    EXPECT_EQ(w->ControlPoints[0].ToZ, 5);
    // The warp page shows the converted targets, latitude first, in degrees.
    auto *c = find<vcontainer>(kWarp, "warp_info");
    ASSERT_EQ(vcontainerGetItemCount(c), 1);
    auto *row = dynamic_cast<vcontainer *>(vcontainerGetItemAt(c, 0));
    auto *to_x =
        dynamic_cast<vtextitem *>(vcontainerFindItemRecursive(row, vnameInternGlobal("to_x")));
    // The row named to_x shows ToY, the latitude, in degrees: about 52.43 and not 144.38.
    EXPECT_NEAR(std::atof(vtextitemGetText(to_x)), 52.431886331, 1e-8);
    // Back to EN: the point comes back (to the geodetic layer's round trip).
    choose(kCoord, "CoordinateType", 1);
    EXPECT_NEAR(edit()->rasterinfo.RegistrationCoord.x, before.x, 1e-3);
    EXPECT_NEAR(edit()->rasterinfo.RegistrationCoord.y, before.y, 1e-3);

    // Registration page under LL: the point typed as d:m:s, latitude first.
    choose(kCoord, "CoordinateType", 2);
    // 45:30:00 is 45 + 30/60 = 45.5 degrees. It was typed into the x row and lands in y, and the
    // row then shows the value again in its own form.
    type(kReg, "reg_point_x", "45:30:00");
    EXPECT_NEAR(edit()->rasterinfo.RegistrationCoord.y, 45.5 * kDeg, 1e-15);
    EXPECT_EQ(text(kReg, "reg_point_x"), "45:30:0.0");
    type(kReg, "reg_cell_x", "2.5");
    EXPECT_EQ(edit()->rasterinfo.RegistrationCellX, 2.5);
    EXPECT_EQ(text(kReg, "reg_cell_x"), "2.500000");

    // A vector header's extents under LL.
    open("map.kss", vector_header("EN"));
    EXPECT_EQ(text(kExtents, "top_left_x"), "1.000000");
    choose(kCoord, "CoordinateType", 0); // RAW keeps the numbers
    // Set in the copy and not through the menu, so that the rows follow the LL rules without the
    // numbers 1 and 2 being converted first.
    edit()->coordspace.coordinate_type = CoordSys_LL;
    type(kExtents, "top_left_x", "45:30:00");
    EXPECT_NEAR(edit()->vectorinfo.extents.TopLeftCorner.y, 45.5 * kDeg, 1e-15);
    EXPECT_EQ(text(kExtents, "top_left_x"), "45:30:0.0");
    // The y row of a corner is the longitude under LL and writes x. The sign again covers the
    // minutes: -10:15:00 is -10.25 degrees.
    type(kExtents, "btm_right_y", "-10:15:00");
    EXPECT_NEAR(edit()->vectorinfo.extents.BottomRightCorner.x, -10.25 * kDeg, 1e-15);
    // The extents have a page of their own but belong to the vector information, so the vector
    // page's OK commits them too.
    press(kVector, "ok");
    EXPECT_NEAR(g_dshdr_ed_committed_copy()->vectorinfo.extents.BottomRightCorner.x, -10.25 * kDeg,
                1e-15);
}

TEST_F(HeaderEditor, ButtonsFollowWhatTheHeaderHolds) {
    // A raster header without a warp control, Fourier or radar block: the buttons for what is
    // missing must be disabled, so that no page opens on a part the header does not have.
    open("scene.kss", raster(kUtm));
    EXPECT_TRUE(vdialogItemIsEnabled(find<vdialogItem>(kHeader, "raster_info")));
    EXPECT_FALSE(vdialogItemIsEnabled(find<vdialogItem>(kHeader, "vector_info")));
    EXPECT_FALSE(vdialogItemIsEnabled(find<vdialogItem>(kRaster, "warp_control")));
    EXPECT_FALSE(vdialogItemIsEnabled(find<vdialogItem>(kHeader, "fft_info")));
    EXPECT_FALSE(vdialogItemIsEnabled(find<vdialogItem>(kHeader, "radar_info")));
    EXPECT_EQ(vcontainerGetItemCount(find<vcontainer>(kWarp, "warp_info")), 0);
    // Opens the raster page so that there is something to close: loading a vector header must not
    // leave a page of the former kind on the screen.
    press(kHeader, "raster_info");
    EXPECT_TRUE(vwindowIsOpen(g_dshdr_ed_dialog(kRaster)));
    open("map.kss", vector_header("EN"));
    EXPECT_FALSE(vwindowIsOpen(g_dshdr_ed_dialog(kRaster)));
    EXPECT_FALSE(vdialogItemIsEnabled(find<vdialogItem>(kHeader, "raster_info")));
    EXPECT_TRUE(vdialogItemIsEnabled(find<vdialogItem>(kHeader, "vector_info")));

    // Cancel closes every page; a page command without a header does nothing.
    press(kHeader, "vector_info");
    press(kVector, "extents");
    EXPECT_TRUE(vwindowIsOpen(g_dshdr_ed_dialog(kExtents)));
    press(kHeader, "cancel");
    EXPECT_FALSE(vwindowIsOpen(g_dshdr_ed_dialog(kExtents)));
    EXPECT_FALSE(vwindowIsOpen(g_dshdr_ed_dialog(kVector)));
    EXPECT_EQ(g_dshdr_ed_is_open(), 0);
    EXPECT_EQ(edit(), nullptr);
    // The page items outlive the header, so their commands and rows can still be used. They have
    // to cope with an edit copy that is null.
    press(kVector, "ok");
    press(kExtents, "cancel");
    type(kExtents, "top_left_x", "5");
    EXPECT_EQ(edit(), nullptr);

    // Algorithms are not edited; an unreadable header leaves the editor as it was.
    write_file(dir.file("VIEW.ALG"), "Algorithm Begin\nAlgorithm End\n");
    // The extension is in capitals, so the test for an algorithm must not depend on case. The
    // result is 0 as for a header that opens, and the editor staying closed is the sign.
    EXPECT_EQ(g_edit_dshdr(dir.file("VIEW.ALG").c_str(), 0), 0);
    EXPECT_EQ(g_dshdr_ed_is_open(), 0);
    EXPECT_EQ(g_edit_dshdr(dir.file("missing.kss").c_str(), 0), 0);
    EXPECT_EQ(g_dshdr_ed_is_open(), 0);
    EXPECT_FALSE(notices.texts().empty());
}

TEST_F(HeaderEditor, SavesKeepABackupAndNeverLoseAnEdit) {
    const std::string path = open("scene.kss", raster(kUtm), 1);
    // The exact bytes before any save. They are the expected content of the backup and the
    // starting point for reopening the header below.
    const std::string as_read = read_file(path);
    // The backup takes the place of the extension: scene.kss is kept as scene.bak.
    const std::string bak = dir.file("scene.bak");
    // Nothing changed: Apply says so, OK closes without a question.
    press(kHeader, "apply");
    EXPECT_EQ(notices.texts().back(), "No changes to Apply");
    // The count is noted so that the OK below can be shown to have raised no further notice.
    const size_t shown = notices.texts().size();
    press(kHeader, "ok");
    EXPECT_EQ(g_dshdr_ed_is_open(), 0);
    EXPECT_EQ(notices.texts().size(), shown);

    // OK answered No: nothing written, the editor closed.
    open("scene.kss", as_read, 1);
    // A change is needed here, since without one OK closes the editor at once and does not ask.
    type(kCell, "Xdimension", "1.5");
    press(kHeader, "ok");
    // The question is put up through events, so they are run before its text is checked and its
    // button pressed.
    glue_test::pump(30);
    EXPECT_EQ(notices.texts().back(), "Save changes before closing editor?");
    glue_test::press("Save changes before closing editor?", "No");
    glue_test::pump(30);
    EXPECT_EQ(g_dshdr_ed_is_open(), 0);
    // No discards the change, so the flag is clear afterwards and the file has the same bytes as
    // before.
    EXPECT_EQ(g_dshdr_ed_changed(), 0);
    EXPECT_EQ(read_file(path), as_read);
    EXPECT_FALSE(std::filesystem::exists(bak));

    // A backup that cannot be written stops the save.
    open("scene.kss", as_read, 1);
    // The old backup is made read-only, so the new one cannot be written over it.
    write_file(bak, "old backup");
    chmod(bak.c_str(), 0444);
    type(kCell, "Xdimension", "1.5");
    press(kHeader, "apply");
    glue_test::pump(30);
    glue_test::press("Save changes to dataset?", "Yes");
    glue_test::pump(30);
    EXPECT_EQ(notices.texts().back(), "Cannot write to file \"" + bak + "\"");
    // The backup comes before the header is written, so its failure must stop everything after it:
    // the file is untouched, the apply function is not called and the change is still pending.
    EXPECT_EQ(g_dshdr_ed_changed(), 1);
    EXPECT_EQ(read_file(path), as_read);
    EXPECT_TRUE(g_applied.empty());
    // Clears away the read-only backup, so the link made next can take its name.
    chmod(bak.c_str(), 0644);
    std::filesystem::remove(bak);

    // Apply answered Yes: the backup is the header as read, the apply function hears the name.
    // A link planted under the backup's name is replaced, and what it led to stays as it was.
    write_file(dir.file("victim"), "someone else's file");
    std::filesystem::create_symlink(dir.file("victim"), bak);
    press(kHeader, "apply");
    glue_test::pump(30);
    glue_test::press("Save changes to dataset?", "Yes");
    glue_test::pump(30);
    EXPECT_FALSE(std::filesystem::is_symlink(bak));
    EXPECT_EQ(read_file(dir.file("victim")), "someone else's file");
    // The backup holds the header as it was on disk, with a dimension of 30, and not the edited
    // copy with 1.5.
    EXPECT_EQ(read_file(bak), as_read);
    EXPECT_EQ(g_dshdr_ed_changed(), 0);
    EXPECT_EQ(g_dshdr_ed_is_open(), 1);
    EXPECT_EQ(g_applied, std::vector<std::string>{path});
    DatasetHeader *h = nullptr;
    // Reads the file back with the library's own reader, which proves that the save wrote a valid
    // header and not merely that the editor remembers the value.
    ASSERT_EQ(eg_dshdr(&h, path.c_str()), 0);
    EXPECT_EQ(h->rasterinfo.cellinfo.Xdimension, 1.5);
    ef_dshdr(h);

    // Save: no question, no backup, no apply call.
    std::filesystem::remove(bak);
    type(kCell, "Xdimension", "2");
    press(kHeader, "save");
    EXPECT_FALSE(std::filesystem::exists(bak));
    // Still the one call made by Apply, so the count did not move.
    EXPECT_EQ(g_applied.size(), 1u);
    ASSERT_EQ(eg_dshdr(&h, path.c_str()), 0);
    EXPECT_EQ(h->rasterinfo.cellinfo.Xdimension, 2);
    ef_dshdr(h);

    // A read-only header: the warning, the change kept, the editor open, nothing applied.
    type(kCell, "Xdimension", "3");
    // Made read-only after the change was typed, so the failure meets the save and not the
    // opening.
    chmod(path.c_str(), 0444);
    const std::string before = read_file(path);
    press(kHeader, "ok");
    glue_test::pump(30);
    glue_test::press("Save changes before closing editor?", "Yes");
    glue_test::pump(30);
    EXPECT_EQ(notices.texts().back(), "Cannot write to: " + path);
    // A failed save must not close the editor even though OK was pressed, because the change
    // exists nowhere else. The flag, the edit copy and the open page are all kept.
    EXPECT_EQ(g_dshdr_ed_changed(), 1);
    EXPECT_EQ(g_dshdr_ed_is_open(), 1);
    ASSERT_TRUE(edit());
    EXPECT_EQ(edit()->rasterinfo.cellinfo.Xdimension, 3);
    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(g_applied.size(), 1u);
    // Save examines its write too.
    press(kHeader, "save");
    // The exact words are left open here. What counts is that the notice names the file which
    // could not be written.
    EXPECT_NE(notices.texts().back().find(path), std::string::npos) << notices.texts().back();
    EXPECT_EQ(g_dshdr_ed_changed(), 1);
    chmod(path.c_str(), 0644);
}

// What the rows store is what the header file holds after a save: texts with quotes, escapes
// and bytes beyond ASCII, extreme numbers, angles and dates, read back by the header reader.
TEST_F(HeaderEditor, WhatTheRowsStoreIsWhatTheSavedHeaderHolds) {
    const std::string path = open("scene.kss", raster(kUtm));
    // Values at the limits of what a row can hold: 2147483647 is the largest 32-bit integer, the
    // Zdimension is the most negative finite double, and the byte \xff does not occur in valid
    // UTF-8.
    struct Typed {
        int page;
        const char *row;
        const char *text;
    } typed[] = {
        {kHeader, "Description", "a \"quoted\" back\\slash\ttab caf\xc3\xa9 \xff"},
        {kHeader, "SourceDataset", "/data/with space/src.kss"},
        {kHeader, "SensorName", "Landsat \"ETM+\" $HOME caf\xc3\xa9"},
        {kHeader, "HeaderOffset", "2147483647"},
        {kHeader, "SenseDate", "Thu Jan 26 12:59:46 1995"},
        {kRaster, "NullCellValue", "-1e-30"},
        {kRaster, "NrOfLines", "123456"},
        {kCell, "Xdimension", "0.1"},
        {kCell, "Ydimension", "1e-20"},
        {kCell, "Zdimension", "-1.7976931348623157e308"},
        {kCoord, "Rotation", "12:34:56.789"},
    };
    for (const Typed &t : typed) {
        // The date row is checked under the focus, so the focus is moved just before it. The other
        // rows do not need that.
        if (t.page == kHeader && std::string(t.row) == "SenseDate")
            focus_on(g_dshdr_ed_dialog(kHeader));
        type(t.page, t.row, t.text);
    }
    // Commits the pages as a user would on leaving them. The header page has no such step here,
    // since its rows are written by the save itself.
    for (int page : {kRaster, kCell, kCoord})
        press(page, "ok");
    // Taken after the typing and used after the save, which leaves the editor open and the copy in
    // place.
    const DatasetHeader *e = edit();
    ASSERT_NE(e->SenseDate, 0);
    press(kHeader, "save");
    DatasetHeader *h = nullptr;
    ASSERT_EQ(eg_dshdr(&h, path.c_str()), 0) << read_file(path);
    EXPECT_STREQ(h->Description, e->Description);
    // The line above compares the file with the copy, and this one compares it with the typed
    // text. Together they show that neither the row nor the file changed a byte.
    EXPECT_STREQ(h->Description, typed[0].text);
    // A file name is stored relative to the header's folder.
    ASSERT_TRUE(h->SourceDataset);
    EXPECT_EQ((std::filesystem::path(dir.path()) / h->SourceDataset).lexically_normal(),
              e->SourceDataset);
    EXPECT_STREQ(h->SensorName, e->SensorName);
    EXPECT_EQ(h->HeaderOffset, 2147483647);
    EXPECT_EQ(h->SenseDate, e->SenseDate);
    EXPECT_EQ(h->rasterinfo.null_value_set, 1);
    // Compared exactly, so the file has to carry enough digits for the same double to be read
    // back. The same holds for the cell dimensions below.
    EXPECT_EQ(h->rasterinfo.NullCellValue, -1e-30);
    EXPECT_EQ(h->rasterinfo.NrOfLines, 123456);
    EXPECT_EQ(h->rasterinfo.cellinfo.Xdimension, 0.1);
    EXPECT_EQ(h->rasterinfo.cellinfo.Ydimension, 1e-20);
    EXPECT_EQ(h->rasterinfo.cellinfo.Zdimension, -1.7976931348623157e308);
    // Allows a few units of rounding in the last place, while the plain reals above must be equal.
    // The next line checks the angle itself: 12:34:56.789 is about 12.58244 degrees.
    EXPECT_DOUBLE_EQ(h->coordspace.rotation, e->coordspace.rotation);
    EXPECT_NEAR(h->coordspace.rotation, (12 + 34 / 60.0 + 56.789 / 3600) * kDeg, 1e-12);
    ef_dshdr(h);
}

TEST_F(HeaderEditor, RadarFourierAndCommentPages) {
    const std::string radar =
        "\tRadarInfo Begin\n\t\tImageType = GroundRange\n\t\tLookAngle = 30:30:0\n"
        "\t\tAltitudeAboveTerrain = 700\n\tRadarInfo End\n"
        "\tFFTInfo Begin\n\t\tFrequencyLevel = 2\n\t\tSpectrumAmount = Half\n"
        "\t\tSpatialDataset = \"/data/spatial.kss\"\n\tFFTInfo End\n";
    std::string header = raster(kUtm);
    // The radar and Fourier blocks stand beside RasterInfo and not inside it, so they go in front
    // of the line that ends the header.
    header.insert(header.find("DatasetHeader End"), radar);
    // The tab in front keeps the search from depending on other names, and "DataSetType" does not
    // match it, so the comment lands just before the data type.
    header.insert(header.find("\tDataType"), "\tComments = \"first\"\n");
    open("radar.kss", header);
    EXPECT_TRUE(vdialogItemIsEnabled(find<vdialogItem>(kHeader, "radar_info")));
    EXPECT_TRUE(vdialogItemIsEnabled(find<vdialogItem>(kHeader, "fft_info")));
    EXPECT_EQ(rows(kRadar, "radar_info"),
              (std::vector<std::string>{"ImageType", "SensorPlatformType", "RangeDirection",
                                        "RangeCellSize", "AzimuthCellSize", "NumberOfLooks",
                                        "LookAngle", "AltitudeAboveTerrain", "NearRangeDistance",
                                        "FarRangeDistance"}));
    // The file gives 30:30:0, and this row shows it as decimal degrees, 30.50000, not in the form
    // with colons that the registration rows use under LL.
    EXPECT_EQ(text(kRadar, "LookAngle"), "30.50000");
    EXPECT_STREQ(voptionmenuGetSelectionTitle(find<voptionmenu>(kRadar, "ImageType")),
                 "GroundRange");
    choose(kRadar, "ImageType", 0); // recorded like CellType
    // The first entry of the menu is stored as 1, so the position and the stored number differ by
    // one.
    EXPECT_EQ(edit()->radarinfo.ImageType, 1);
    EXPECT_EQ(rows(kFFT, "FFT_info"),
              (std::vector<std::string>{"FrequencyLevel", "ForwardTransform", "SpectrumAmount",
                                        "SpatialDataset", "PadCellX", "PadCellY"}));
    EXPECT_EQ(text(kFFT, "SpatialDataset"), "/data/spatial.kss");
    EXPECT_STREQ(voptionmenuGetSelectionTitle(find<voptionmenu>(kFFT, "SpectrumAmount")), "Half");
    press(kFFT, "coord_space");
    // The Fourier information has its own coordinate page, separate from the header's.
    EXPECT_TRUE(vwindowIsOpen(g_dshdr_ed_dialog(kFFTCs)));
    press(kFFT, "region_info"); // does nothing
    press(kFFTCs, "cancel");
    // Opens both pages, so that their closing by the next header is a real change.
    press(kHeader, "radar_info");
    press(kHeader, "fft_info");
    // A header without them closes both pages.
    open("plain.kss", raster(kUtm));
    EXPECT_FALSE(vwindowIsOpen(g_dshdr_ed_dialog(kRadar)));
    EXPECT_FALSE(vwindowIsOpen(g_dshdr_ed_dialog(kFFT)));
    open("radar.kss", header);

    // The comment page: typed text goes to the edit copy; Cancel brings back the committed one.
    EXPECT_EQ(text(kComment, "comment_text"), "first");
    type(kComment, "comment_text", "second");
    EXPECT_STREQ(edit()->Comments, "second");
    press(kComment, "ok");
    EXPECT_STREQ(g_dshdr_ed_committed_copy()->Comments, "second");
    // Typed after the OK, so it reaches the edit copy alone. Cancel must return to "second", the
    // last committed text, and not to "first" from the file.
    type(kComment, "comment_text", "third");
    press(kComment, "cancel");
    EXPECT_STREQ(edit()->Comments, "second");
    EXPECT_EQ(text(kComment, "comment_text"), "second");
}

TEST_F(HeaderEditor, TheClassEditorHandsItsClassesBackToTheEditCopy) {
    const std::string regions =
        "\t\tRegionInfo Begin\n\t\t\tType = Class\n\t\t\tRegionName = \"Water\"\n"
        "\t\t\tClassNumber = 4\n\t\tRegionInfo End\n";
    open("classes.kss", raster(kUtm, regions));
    // Leaves the changed flag clear, so that finding it set later can be put down to the class
    // editor.
    press(kHeader, "save"); // unchanged
    // Finds a class by the name shown in its row and gives null when there is none. It is called
    // again for a later session, when the class has another name.
    auto class_row = [](const char *name) -> vtextitem * {
        auto *rows = dynamic_cast<vcontainer *>(g_item_recurse_plus(
            ksmguig::classedit_dialog(0), "main_container", __FILE__, __LINE__));
        for (int k = 0; rows && k < vcontainerGetItemCount(rows); ++k) {
            auto *row = dynamic_cast<vcontainer *>(vcontainerGetItemAt(rows, k));
            auto *t = dynamic_cast<vtextitem *>(
                vcontainerFindItemRecursive(row, vnameInternGlobal("name_text")));
            if (t && std::string(vtextitemGetText(t)) == name)
                return t;
        }
        return nullptr;
    };
    auto class_ok = [] {
        vbuttonPress(dynamic_cast<vbutton *>(
            g_item_recurse_plus(ksmguig::classedit_dialog(0), "ok_button", __FILE__, __LINE__)));
    };
    press(kRaster, "region_info");
    ASSERT_TRUE(ksmguig::classedit_dialog(0));
    EXPECT_TRUE(vwindowIsOpen(ksmguig::classedit_dialog(0)));
    vtextitem *water = class_row("Water");
    ASSERT_TRUE(water);
    vtextitemSetText(water, "Lake");
    vdialogItemNotifyCode(water, nullptr, vnotifyCOMMIT);
    class_ok();
    // The class is looked up by its number, 4, because its name is what the edit changes. The list
    // is linked and ends with null.
    const RegionInfo *r = edit()->rasterinfo.regions;
    while (r && r->ClassNumber != 4)
        r = r->next;
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->RegionName, "Lake");
    // The class editor works in its own dialog, so this shows that its OK both handed the classes
    // back and marked the header as changed.
    EXPECT_EQ(g_dshdr_ed_changed(), 1);
    // Committed with the raster page's OK, written by a save.
    press(kRaster, "ok");
    press(kHeader, "save");
    EXPECT_NE(read_file(dir.file("classes.kss")).find("\"Lake\""), std::string::npos);

    // A hand-back for a header no longer edited changes nothing.
    press(kRaster, "region_info");
    water = class_row("Lake");
    ASSERT_TRUE(water);
    // Opening the same file again makes a new edit copy, while the class editor still shows rows
    // made for the former one. The file name alone therefore does not tell whether a hand-back is
    // still wanted.
    open("classes.kss", read_file(dir.file("classes.kss")));
    vtextitemSetText(water, "Sea");
    vdialogItemNotifyCode(water, nullptr, vnotifyCOMMIT);
    class_ok();
    // Looks through all the regions, since a stale name must not turn up in any class of the new
    // copy.
    for (r = edit()->rasterinfo.regions; r; r = r->next)
        EXPECT_STRNE(r->RegionName, "Sea");
}

TEST_F(HeaderEditor, ATranslatedHeaderAsksBeforeTakingAnotherDatasetsHeader) {
    const std::string kss = open("scene.kss", raster(kUtm));
    const std::string as_read = read_file(kss);
    // The header of an image read through a translator, whose ".kss" neighbour belongs to
    // another data file.
    DatasetHeader *h = edit();
    h->DataSetType = DataSetType_Translated;
    // The old strings belong to the header, so they are freed before being replaced, and the new
    // ones are allocated copies that the header can free in its turn.
    safe_free(h->Name);
    h->Name = strsave(dir.file("scene.tif").c_str());
    safe_free(h->DataFile);
    h->DataFile = strsave(dir.file("scene.tif").c_str());
    // Makes the header changed, because OK on an unchanged header closes the editor without
    // reaching the question.
    type(kCell, "Xdimension", "2");
    // OK comes first since it closes the page but keeps the copies after No. Save can then be
    // tried on the same translated header without opening a file again.
    for (const char *command : {"ok", "save"}) {
        press(kHeader, command);
        glue_test::pump(30);
        // The question ends differently for the two commands, because OK would also close the
        // editor. The rest of the text is the same.
        const std::string ending = std::string(command) == "ok"
                                       ? "Do you want to overwrite this file before closing the "
                                         "editor?"
                                       : "Do you want to overwrite this file?";
        const std::string question =
            "The dataset header for filename " + kss +
            " already exists and does not belong to the translated dataset that is currently "
            "being edited in the dataset header editor.\n" +
            ending;
        ASSERT_EQ(notices.texts().back(), question) << command;
        glue_test::press(question, "No");
        glue_test::pump(30);
        // No must leave the neighbour's bytes as they were, whichever command asked.
        EXPECT_EQ(read_file(kss), as_read) << command;
        if (std::string(command) == "ok") {
            EXPECT_EQ(g_dshdr_ed_is_open(), 0);
            ASSERT_TRUE(edit()); // No keeps the copies
            // Brings the page back so that the save in the next round is issued from an open
            // dialog.
            vdialogOpen(g_dshdr_ed_dialog(kHeader));
        }
    }
}

TEST_F(HeaderEditor, TheInformationDialogOpensAndFollowsTheEditor) {
    const std::string path = dir.file("scene.kss");
    write_file(path, raster(kUtm));
    ASSERT_EQ(g_show_info_from_name(path.c_str(), 0), 1);
    // Looked up once and used after the second showing too, so the test relies on the information
    // dialog keeping its items.
    vdialogItem *e = g_item_recurse_plus(g_show_info_dialog(), "edit", __FILE__, __LINE__);
    ASSERT_TRUE(e);
    EXPECT_TRUE(vdialogItemIsEnabled(e));
    vdialogItemNotifyCode(e, nullptr, vnotifyACTIVATE);
    EXPECT_EQ(g_dshdr_ed_is_open(), 1);
    // A header that may not be written closes the editor.
    chmod(path.c_str(), 0444);
    // Showing the dialog again makes it look at the file anew. The read-only mode then disables
    // the button and closes the editor that was open on the header.
    ASSERT_EQ(g_show_info_from_name(path.c_str(), 0), 1);
    EXPECT_FALSE(vdialogItemIsEnabled(e));
    EXPECT_EQ(g_dshdr_ed_is_open(), 0);
    // Gives the header back its write permission once the read-only case has been checked.
    chmod(path.c_str(), 0644);
    vdialogClose(g_show_info_dialog());
}

} // namespace
