/*
 * Tests how the line, cell and band sizes of an import are settled and then verified.
 * set_lcb_range takes sizes from the control or asks the front end for them, fills in the last
 * line and cell and the dataset header, and returns the number of bands to import, or 0 on
 * failure. check_lcb_range compares the limits and the header with the input sizes and returns 1
 * at a mismatch. The fixture supplies a fresh control and a raster header.
 */
#include "import/ix_state.h"
#include "kestrum/import/import_control.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class LcbRange : public ::testing::Test {
  protected:
    void SetUp() override {
        kestrum::import::reset_selection();
        control_ = df_ioc_import();
        df_dshdr_import(&header_);
        header_->DataType = DataType_Raster;
    }
    void TearDown() override {
        ef_ioc(control_);
        ef_dshdr(header_);
        kestrum::import::reset_selection();
    }
    ImportControl *control_ = nullptr;
    DatasetHeader *header_ = nullptr;
};

TEST_F(LcbRange, SizesAskedAndLimitsFilled) {
    ix_set_selected_gui();
    int bands = 0;
    std::string out = kestrum_test::converse_with_library(
        "100,200,3\n", [&] { bands = set_lcb_range(control_, header_); });
    EXPECT_EQ(out, "\nGETLCB:\n");
    EXPECT_EQ(bands, 3);
    EXPECT_EQ(control_->input_lines, 100);
    EXPECT_EQ(control_->last_line, 99);
    EXPECT_EQ(control_->last_cell, 199);
    EXPECT_EQ(header_->rasterinfo.NrOfLines, 100);
    EXPECT_EQ(header_->rasterinfo.NrOfCellsPerLine, 200);
    EXPECT_EQ(header_->rasterinfo.NrOfBands, 3);
    EXPECT_EQ(check_lcb_range(control_, header_, nullptr), 0);

    // Known sizes are not asked for; a band list selects the bands.
    TearDown();
    // Running the fixture pair by hand frees the old control and header before their pointers are
    // overwritten, and drops the front end selection. The framework's own TearDown frees the last
    // pair.
    SetUp();
    control_->input_lines = 10;
    control_->input_cells = 20;
    control_->input_bands = 7;
    control_->band_list = strsave("2,5-6");
    out =
        kestrum_test::converse_with_library("", [&] { bands = set_lcb_range(control_, header_); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(bands, 3);
    // The list counts bands from one and the indexes count from zero: "2,5-6" becomes 1, 4, 5. The
    // returned count is that of the selected bands, not the 7 in the input.
    ASSERT_EQ(control_->band_index_count, 3);
    EXPECT_EQ(control_->band_indexes[0], 1);
    EXPECT_EQ(control_->band_indexes[2], 5);

    // A band list naming bands the input lacks is an error, not a silent "every band".
    TearDown();
    SetUp();
    control_->input_lines = 10;
    control_->input_cells = 20;
    control_->input_bands = 7;
    control_->band_list = strsave("1,9");
    std::string errors =
        kestrum_test::capture_library_errors([&] { bands = set_lcb_range(control_, header_); });
    EXPECT_EQ(bands, 0);
    EXPECT_EQ(errors, "ERROR: Bad band list 1,9 (maximum 7)\n");

    // No sizes from a front end that has gone.
    TearDown();
    SetUp();
    ix_set_selected_gui();
    kestrum_test::converse_with_library("", [&] { bands = set_lcb_range(control_, header_); });
    EXPECT_EQ(bands, 0);
}

TEST_F(LcbRange, ChecksInOrder) {
    struct Case {
        int last_line, last_cell, bands, lines, cells;
        const char *error;
    } cases[] = {
        {99, 199, 3, 100, 200, ""},
        {100, 199, 3, 100, 200, "ERROR: Bad last line 101 (maximum 100)\n"},
        {99, 200, 3, 100, 200, "ERROR: Bad last cell 201 (maximum 200)\n"},
        {99, 199, 4, 100, 200, "ERROR: Bad number of bands 4 (maximum 3)\n"},
        {99, 199, 3, 101, 200, "ERROR: Bad number of lines 101 (maximum 100)\n"},
        {99, 199, 3, 100, 201, "ERROR: Bad number of cells 201 (maximum 200)\n"},
        {100, 200, 4, 101, 201, "ERROR: Bad last line 101 (maximum 100)\n"},
    };
    for (const Case &c : cases) {
        control_->input_lines = 100;
        control_->input_cells = 200;
        control_->input_bands = 3;
        control_->last_line = c.last_line;
        control_->last_cell = c.last_cell;
        header_->rasterinfo.NrOfBands = c.bands;
        header_->rasterinfo.NrOfLines = c.lines;
        header_->rasterinfo.NrOfCellsPerLine = c.cells;
        int rc = -1;
        EXPECT_EQ(kestrum_test::capture_library_errors(
                      [&] { rc = check_lcb_range(control_, header_, nullptr); }),
                  c.error);
        // An empty expected text means the check has to pass with 0.
        EXPECT_EQ(rc, *c.error ? 1 : 0);
    }
    // Unknown input sizes come from an input header.
    DatasetHeader *input = nullptr;
    df_raster_dshdr(&input, "/tmp/x", 300, 150, 5, 2);
    // With -1 in the control, the sizes are taken from the input header: 150 lines, 300 cells and
    // 5 bands, which the values below match exactly.
    control_->input_lines = control_->input_cells = control_->input_bands = -1;
    header_->rasterinfo.NrOfBands = 5;
    header_->rasterinfo.NrOfLines = 150;
    header_->rasterinfo.NrOfCellsPerLine = 300;
    control_->last_line = 149;
    control_->last_cell = 299;
    EXPECT_EQ(check_lcb_range(control_, header_, input), 0);
    EXPECT_EQ(control_->input_bands, 5);
    // The fixture does not own this header, so the test frees it.
    ef_dshdr(input);
    // A vector header is never checked.
    header_->DataType = DataType_Vector;
    // Far beyond the 150 lines of the input, so a raster header would fail here.
    control_->last_line = 1000000;
    EXPECT_EQ(check_lcb_range(control_, header_, nullptr), 0);
}

} // namespace
