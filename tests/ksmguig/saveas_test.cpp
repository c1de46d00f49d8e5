// The save-as-dataset dialog over an algorithm of one 1,000 by 500 cell layer: the estimate of
// the engine's band count, the opener's modes and cell types, the size rules driven through the
// items, the null value item, Cancel without preferences and the GeoTIFF size limit at OK.
#include "glue_fixture.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/error.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/rasterinfo.h"
#include "ksmguig/saveas.h"
#include "saveas_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using kestrum_test::TempDir;
using kestrum_test::write_file;

namespace {

// The callback's arguments in the order of the calls, so a test can check both how often it ran
// and with what. Global because record_done is a plain function without a context argument.
std::vector<int> g_done;
void record_done(int ok) {
    g_done.push_back(ok);
}

// The entry with a null name ends the table. The menu keeps this order, so entry 0 is mode 3 and
// entry 1 is mode 1; a menu position is not a mode number.
const g_saveas_mode kModes[] = {{3, "Multi Layer"}, {1, "RGB"}, {0, nullptr}};

// Joins the titles with commas, so that one comparison covers the number of entries, their names
// and their order.
std::string menu_entries(voptionmenu *o) {
    std::string s;
    for (vmenuItem *i : voptionmenuGetMenu(o)->items)
        s += (s.empty() ? "" : ",") + i->title;
    return s;
}

class SaveAsDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        glue_test::start();
        ASSERT_EQ(PE_initialise("saveas_test"), 0) << KSS_error_text();
        // One byte for each of the 1000 * 500 cells, matching the cell type, lines, cells and
        // single band that the header below declares. The data file has the header's name without
        // .kss.
        write_file(dir.file("img"), std::string(1000 * 500, '\x07'));
        write_file(dir.file("img.kss"),
                   "DatasetHeader Begin\n\tDataSetType = KSStorage\n\tDataType = Raster\n"
                   "\tByteOrder = LSBFirst\n\tCoordinateSpace Begin\n\t\tDatum = \"RAW\"\n"
                   "\t\tProjection = \"RAW\"\n\t\tCoordinateType = RAW\n"
                   "\tCoordinateSpace End\n\tRasterInfo Begin\n"
                   "\t\tCellType = Unsigned8BitInteger\n\t\tCellInfo Begin\n"
                   "\t\t\tXdimension = 1\n\t\t\tYdimension = 1\n\t\tCellInfo End\n"
                   "\t\tNrOfLines = 500\n\t\tNrOfCellsPerLine = 1000\n\t\tNrOfBands = 1\n"
                   "\tRasterInfo End\nDatasetHeader End\n");
        // The extents are 1000 by 500 meters, so 1000 by 500 cells give a cell size of 1.0, and
        // the two to one shape is what the size tests compute with.
        write_file(dir.file("a.alg"),
                   "Algorithm Begin\n\tCoordinateSpace Begin\n\t\tDatum = \"RAW\"\n"
                   "\t\tProjection = \"RAW\"\n\t\tCoordinateType = RAW\n"
                   "\tCoordinateSpace End\n\tTopLeftCorner Begin\n\t\tMetersX = 0\n"
                   "\t\tMetersY = 0\n\tTopLeftCorner End\n\tBottomRightCorner Begin\n"
                   "\t\tMetersX = 1000\n\t\tMetersY = 500\n\tBottomRightCorner End\n"
                   "\tSurface Begin\n\t\tColorMode = PSEUDO\n\t\tStream Begin\n"
                   "\t\t\tType = Pseudo\n\t\t\tDataset = \"" +
                       dir.file("img.kss") +
                       "\"\n\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID = 1\n"
                       "\t\t\tStreamInput End\n\t\t\tFormula Begin\n\t\t\t\tFormula = \"I1\"\n"
                       "\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput = 1\n"
                       "\t\t\t\t\tBandNumber = 1\n\t\t\t\tFormulaArg End\n"
                       "\t\t\tFormula End\n\t\tStream End\n\tSurface End\nAlgorithm End\n");
        ASSERT_EQ(eg_algorithm(&alg, dir.file("a.alg").c_str()), 0) << KSS_error_text();
        // Points into the algorithm just read, so it must be set again whenever alg is replaced,
        // as the estimate test does.
        alg->current_layer = alg->surfaces->streams;
        // The main program's copy of an algorithm shown in a window has a view and a canvas.
        alg->CanvasWidth = alg->CanvasHeight = alg->OutputWidth = alg->OutputHeight = 300;
        info.output_mode = 3;
        info.cell_type = CellType_Unsigned8BitInteger;
        state = {0xFF, kModes, 0x1FE, 0.0f, 1000, 500, 72, 72};
        // The list outlives the fixture object; without this a test would also see the calls
        // recorded by the one before it.
        g_done.clear();
    }
    // The dialog goes first because it was given the algorithm; freeing that under an open dialog
    // could leave it with a dangling pointer. The close also runs after tests in which OK or
    // Cancel has already taken the dialog away.
    void TearDown() override {
        g_saveas_gui_close();
        ef_algorithm(alg);
    }
    // Sets the dialog up, opens it and waits for it to have the focus.
    void open() {
        // The dialog gets the addresses of info and state, so the tests can read its results
        // straight from info and change info while it is open. The ASSERT macros return from the
        // function they stand in, which is why this helper has to be void.
        ASSERT_EQ(g_saveas_gui_init(alg, &info, &state, &record_done), 1);
        ASSERT_EQ(g_saveas_gui_open(&state), 1);
        vdialog *d = ksmguig::saveas_dialog();
        ASSERT_TRUE(d);
        ASSERT_TRUE(glue_test::wait_for([&] { return vwindowGetFocusWindow() == d; }));
    }
    // Gives null when the item is of another class than T. The dialog must be open, since the
    // search starts from it.
    template <typename T> static T *find(const char *name) {
        return dynamic_cast<T *>(
            g_item_recurse_plus(ksmguig::saveas_dialog(), name, __FILE__, __LINE__));
    }
    // Types a text into an item and moves the focus on to another, as a user does.
    static void type(const char *name, const char *text) {
        auto *t = find<vtextitem>(name);
        ASSERT_TRUE(t) << name;
        vdialogItemSetFocus(t);
        vtextitemSetText(t, text);
        // The typed text is taken when the item loses the focus, so the text has to be set before
        // this move. The pump then lets pending events run before the caller reads the results.
        vdialogItemSetFocus(find<vdialogItem>("output_help"));
        glue_test::pump(30);
    }
    static std::string text(const char *name) { return vtextitemGetText(find<vtextitem>(name)); }
    static std::string label(const char *name) {
        return vdialogItemGetTitle(find<vdialogItem>(name));
    }
    // entry counts menu positions from 0. The helper sends the value notification itself, after
    // setting the selection, so that the dialog's handler finds the new entry.
    static void choose(const char *menu, int entry) {
        auto *o = find<voptionmenu>(menu);
        voptionmenuSetSelection(o, entry);
        vdialogItemNotifyCode(o, nullptr, vnotifyVALUE);
    }
    static void press(const char *name) { vbuttonPress(find<vbutton>(name)); }

    glue_test::PrivateStore store;
    TempDir dir;
    Algorithm *alg = nullptr;
    // No translator is set here, which selects the suite's own format; the GeoTIFF test puts one
    // in before it opens the dialog.
    g_saveas_info info{};
    g_saveas_state state{};
};

TEST_F(SaveAsDialog, OpensWithTheEstimateOfTheEnginesBandsAndTheOpenersChoices) {
    open();
    // 1000 * 500 cells, one band, one byte: 500000 / 1024 = 488.28.
    EXPECT_EQ(label("output_file_size"), "File Size:488.28 Kb");
    EXPECT_EQ(menu_entries(find<voptionmenu>("output_mode")), "Multi Layer,RGB");
    EXPECT_EQ(voptionmenuGetSelection(find<voptionmenu>("output_mode")), 0);
    EXPECT_EQ(menu_entries(find<voptionmenu>("output_data_type")),
              "Unsigned8BitInteger,Unsigned16BitInteger,Unsigned32BitInteger,"
              "Signed8BitInteger,Signed16BitInteger,Signed32BitInteger,IEEE4ByteReal,"
              "IEEE8ByteReal");
    EXPECT_EQ(vwindowGetTitle(ksmguig::saveas_dialog()), std::string("Save As Kestrum Dataset"));
    // The size is 1000 by 500, not the 300 by 300 that SetUp gives the algorithm's canvas and
    // output.
    EXPECT_EQ(info.width, 1000);
    EXPECT_EQ(info.height, 500);
    EXPECT_DOUBLE_EQ(info.cell_width, 1.0);
    // The world file is for foreign formats; multi-layer output has no paper size.
    EXPECT_FALSE(vdialogItemIsEnabled(find<vdialogItem>("save")));
    EXPECT_FALSE(vdialogItemIsEnabled(find<vdialogItem>("output_xdpi")));
    EXPECT_TRUE(vdialogItemIsEnabled(find<vdialogItem>("output_null_value")));
    // 16-bit cells double the estimate; RGB counts three bands of one byte whatever the type.
    choose("output_data_type", 1);
    EXPECT_EQ(info.cell_type, CellType_Unsigned16BitInteger);
    EXPECT_EQ(label("output_file_size"), "File Size:976.56 Kb");
    choose("output_mode", 1);
    EXPECT_EQ(info.output_mode, 1);
    // Going to RGB overwrites the 16-bit choice in info and does not merely leave it out of the
    // estimate.
    EXPECT_EQ(info.cell_type, CellType_Unsigned8BitInteger);
    EXPECT_EQ(label("output_file_size"), "File Size:1.43 MB"); // 1,500,000 bytes
    EXPECT_FALSE(vdialogItemIsEnabled(find<vdialogItem>("output_null_value")));
    EXPECT_TRUE(vdialogItemIsEnabled(find<vdialogItem>("output_xdpi")));
}

// The estimate counts the bands the engine writes, as the data file that ksm_runalg writes for
// the same algorithm shows: the second surface's layer adds one, a layer turned off none.
TEST_F(SaveAsDialog, EstimateIsTheSizeOfTheDataFileTheEngineWrites) {
    std::string text = kestrum_test::read_file(dir.file("a.alg"));
    // The offsets cut out the whole layer block, from its first line up to the line that ends the
    // surface.
    const std::size_t begin = text.find("\t\tStream Begin"), end = text.find("\tSurface End");
    const std::string layer = text.substr(begin, end - begin);
    std::string off = layer;
    off.insert(off.find("\t\t\tType"), "\t\t\tDescription = \"Other\"\n\t\t\tTurnedOff = Yes\n");
    // sizeof counts the terminating null of the literal, which here makes up for the newline after
    // "Surface End", so the copy ends with a complete line. It is taken before the turned-off
    // layer goes in and so holds one layer only.
    std::string second = text.substr(text.find("\tSurface Begin"),
                                     end + sizeof "\tSurface End" - text.find("\tSurface Begin"));
    second.replace(second.find("\t\t\tType"), 0, "\t\t\tDescription = \"Top\"\n");
    // The insertions run from the back of the text to the front, since each one shifts everything
    // behind it; in another order end would no longer point at the right place.
    text.insert(end + sizeof "\tSurface End", second);
    text.insert(end, off);
    text.insert(sizeof "Algorithm Begin",
                "\tOutputType = Unsigned8BitInteger\n\tOutputWidth = 1000\n");
    write_file(dir.file("b.alg"), text);
    ef_algorithm(alg);
    // Should the next read fail, TearDown still frees alg; the null keeps it from freeing the old
    // algorithm a second time.
    alg = nullptr;
    ASSERT_EQ(eg_algorithm(&alg, dir.file("b.alg").c_str()), 0) << KSS_error_text();
    alg->current_layer = alg->surfaces->streams;
    alg->CanvasWidth = alg->CanvasHeight = alg->OutputWidth = alg->OutputHeight = 300;

    kestrum_test::checked_command_output(
        kestrum_test::shell_quote(kestrum_test::installed_binary("ksm_runalg")) + " " +
        kestrum_test::shell_quote(dir.file("b.alg")) + " " +
        kestrum_test::shell_quote(dir.file("out.kss")));
    const std::string written = kestrum_test::read_file(dir.file("out"));
    // Two bands of 500,000 bytes: one from each surface's active layer and none from the layer
    // turned off. On failure the header written is printed to show what the engine made.
    ASSERT_EQ(written.size(), 1000u * 500u * 2) << kestrum_test::read_file(dir.file("out.kss"));
    open();
    EXPECT_EQ(info.width, 1000);
    EXPECT_EQ(info.height, 500);
    // Compared in bytes, because the label's two decimals would hide a small difference.
    EXPECT_EQ(info.size_estimate, int64_t(written.size()));
    EXPECT_EQ(label("output_file_size"), "File Size:976.56 Kb");
}

TEST_F(SaveAsDialog, SizesFollowTheExtentsThePaperAndTheResolution) {
    // In place before the dialog opens, so the check at the end covers the whole test: the one
    // notice expected is also the only one raised.
    glue_test::NoticeLog log;
    open();
    ASSERT_EQ(vtoggleGetValue(find<vtoggle>("output_square_pixels")), 1); // the default
    type("output_width", "3");
    EXPECT_EQ(text("output_height"), "2"); // 1.5 rounds away from zero
    EXPECT_EQ(info.height, 2);
    // The height comes from the extents and not from the counts shown before: scaling by the
    // rounded 3 by 2 would give 667 instead of 500.
    type("output_width", "1000");
    EXPECT_EQ(text("output_height"), "500");
    EXPECT_EQ(label("output_file_size"), "File Size:488.28 Kb");
    // On paper (RGB), 2.5 inches at 300 dots per inch are 750 cells; 2.54 cm at 300 are 300.
    choose("output_mode", 1);
    choose("output_size_mode", 1);
    // Entry 2 of this menu is 300 dots per inch and entry 3 is 600. In the size menu entry 0 is
    // cells, 1 is inches and 2 is centimeters.
    choose("output_dpi_menu", 2);
    EXPECT_EQ(info.x_resolution, 300);
    EXPECT_EQ(text("output_xdpi"), "300");
    type("output_width", "2.5");
    // info holds cells in every size mode; only the item shows paper units, rewritten with four
    // decimals.
    EXPECT_EQ(info.width, 750);
    EXPECT_EQ(text("output_width"), "2.5000");
    EXPECT_EQ(info.height, 375);
    choose("output_size_mode", 2);
    type("output_width", "2.54");
    EXPECT_EQ(info.width, 300);
    // The 600 preset with 2 inches gives 1,200 cells.
    choose("output_size_mode", 1);
    type("output_width", "2");
    // The paper size stays and the cells change: 2 inches were 600 cells at 300 dots per inch and
    // become 1,200 at 600.
    choose("output_dpi_menu", 3);
    EXPECT_EQ(info.width, 1200);
    // A width that is not positive is refused and the item shows the width kept (the notice
    // takes the focus, so this comes last).
    choose("output_size_mode", 0);
    type("output_width", "0");
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Value must be greater than zero"});
    EXPECT_EQ(text("output_width"), "1200");
    EXPECT_EQ(info.width, 1200);
}

// Cell sizes set the cell counts over the extents (their whole part); a cell so small that the
// counts pass the largest count stops there.
TEST_F(SaveAsDialog, CellSizesSetTheCellCounts) {
    open();
    type("output_cell_dim", "3");
    // 1000 / 3 = 333.3 and 500 / 3 = 166.7, both cut and not rounded, so the height is 166 and not
    // 167.
    EXPECT_EQ(info.width, 333);
    EXPECT_EQ(info.height, 166);
    EXPECT_EQ(text("TextItem"), "3.000000000"); // square cells
    // 1000 / 0.000000001 is 1e12, far beyond 32 bits. Here the count is clamped, whereas
    // follow_extent gives 0 when it overflows.
    type("output_cell_dim", "0.000000001");
    EXPECT_EQ(info.width, INT32_MAX);
    EXPECT_EQ(info.height, INT32_MAX);
}

TEST_F(SaveAsDialog, NullValueItemFollowsTheCellType) {
    open();
    type("output_null_value", "-3.7");
    EXPECT_EQ(text("output_null_value"), "3");
    EXPECT_EQ(info.null_value_set, 1);
    type("output_null_value", "abc");
    EXPECT_EQ(text("output_null_value"), "3");
    // From here the text is checked against the new type: 200 fits an unsigned byte but wraps to
    // 200 - 256 = -56 in a signed one.
    choose("output_data_type", 3); // Signed8BitInteger
    type("output_null_value", "200");
    EXPECT_EQ(text("output_null_value"), "-56");
    EXPECT_EQ(info.null_value, -56);
    type("output_null_value", "");
    EXPECT_EQ(info.null_value_set, 0);
}

TEST_F(SaveAsDialog, CancelSavesNothingAndOkSavesThePreferences) {
    open();
    vtoggleSetValue(find<vtoggle>("output_square_pixels"), 0);
    press("output_cancel");
    EXPECT_EQ(g_done, std::vector<int>{0});
    EXPECT_EQ(ksmguig::saveas_dialog(), nullptr);
    // 42 is the fallback handed to the call, and a value no toggle can have; getting it back shows
    // that nothing was stored under the name.
    EXPECT_EQ(g_load_int_pref("save_as_maintain_aspect", 42), 42);
    EXPECT_EQ(g_load_int_pref("preserve_exact_extents", 42), 42);
    // Cancel took the dialog away, so it is set up anew, and the toggle has to be changed again.
    open();
    vtoggleSetValue(find<vtoggle>("output_square_pixels"), 0);
    vtoggleSetValue(find<vtoggle>("output_transform"), 1);
    press("output_ok");
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(g_done, (std::vector<int>{0, 1}));
    EXPECT_EQ(info.maintain_aspect, 0);
    EXPECT_EQ(info.delete_output_transforms, 1);
    EXPECT_EQ(g_load_int_pref("save_as_maintain_aspect", 42), 0);
    EXPECT_EQ(g_load_int_pref("save_as_output_trans", 42), 1);
}

TEST_F(SaveAsDialog, GeoTiffRefusesMoreThanFourGigabytesAtOk) {
    glue_test::NoticeLog log;
    RasterTranslator *t = nullptr;
    df_translator(&t);
    t->description = strsave("GeoTIFF/TIFF");
    t->extensions = strsave(".tif;.tiff");
    // Set before open(), because the title and the unknown size checked below depend on it.
    info.translator = t;
    open();
    EXPECT_EQ(vwindowGetTitle(ksmguig::saveas_dialog()), std::string("Save As GeoTIFF/TIFF"));
    EXPECT_EQ(label("output_file_size"), "File Size: Unknown"); // no estimate of its own
    // With no estimate for this format, the test writes one into info; OK reads it from there at
    // the moment it is pressed.
    info.size_estimate = 4294967296LL;
    press("output_ok");
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{
                  "GeoTiff/Tiff files can not be greater than 4.00 Gigabytes in size."});
    // A refusal neither runs the callback nor closes the dialog, so the same dialog can be tried
    // again with one byte less, which passes.
    EXPECT_TRUE(g_done.empty());
    ASSERT_NE(ksmguig::saveas_dialog(), nullptr);
    info.size_estimate = 4294967295LL;
    press("output_ok");
    EXPECT_EQ(g_done, std::vector<int>{1});
    // Cleared before the translator is freed, so that info is not left pointing at freed memory
    // when TearDown runs.
    info.translator = nullptr;
    ksm_raster_free_translator(t);
}

// Runs without the fixture, so it starts the toolkit and makes and frees its own algorithm. The
// algorithm and the info are left out one at a time, so each missing argument has to be caught by
// itself, and no dialog may be left behind.
TEST(SaveAsSetUp, NullArgumentsSetNothingUp) {
    glue_test::start();
    g_saveas_info info{};
    Algorithm *a = nullptr;
    ea_algorithm(&a);
    EXPECT_EQ(g_saveas_gui_init(nullptr, &info, nullptr, nullptr), 0);
    EXPECT_EQ(g_saveas_gui_init(a, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(ksmguig::saveas_dialog(), nullptr);
    EXPECT_EQ(g_saveas_gui_set_state(nullptr), 0);
    EXPECT_EQ(g_saveas_gui_get_state(nullptr), 0);
    ef_algorithm(a);
}

} // namespace
