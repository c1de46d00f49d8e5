// The dataset information dialog: what a raster header shows (cell type, null values, all digits
// of a large data file, -1 for a missing one), vector headers, virtual datasets, algorithms by
// name, unreadable headers, and the dialog's own open state.
#include "glue_fixture.h"
#include "ksmguig/info_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using kestrum_test::TempDir;
using kestrum_test::write_file;

namespace {

// null_line is pasted in as it stands, so it must be empty or a whole line with its own tabs and
// line feed. cell_type is the bare word and gets its line feed here.
std::string raster(const std::string &cell_type, const std::string &null_line) {
    return "DatasetHeader Begin\n\tDataSetType = KSStorage\n\tDataType = Raster\n"
           "\tByteOrder = LSBFirst\n\tCoordinateSpace Begin\n\t\tDatum = \"WGS84\"\n"
           "\t\tProjection = \"NUTM55\"\n\t\tCoordinateType = EN\n\t\tRotation = 90:0:0.0\n"
           "\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType = " +
           cell_type + "\n" + null_line +
           "\t\tCellInfo Begin\n\t\t\tXdimension = 30\n\t\t\tYdimension = 12.5\n"
           "\t\tCellInfo End\n\t\tNrOfLines = 50\n\t\tNrOfCellsPerLine = 100\n"
           "\t\tNrOfBands = 3\n\tRasterInfo End\nDatasetHeader End\n";
}

// Looks inside one container because names such as "datum" and "projection" occur in both the
// raster and the vector one. Null means that the container or the item is absent or of another
// kind.
vtextitem *field(const char *container, const char *name) {
    auto *c = dynamic_cast<vcontainer *>(
        g_item_recurse_plus(g_show_info_dialog(), container, __FILE__, __LINE__));
    return c ? dynamic_cast<vtextitem *>(vcontainerFindItemRecursive(c, vnameInternGlobal(name)))
             : nullptr;
}

// A missing item turns into a text that no case expects, so the test fails with a readable
// mismatch and does not dereference null.
std::string shown(const char *container, const char *name) {
    vtextitem *t = field(container, name);
    return t ? vtextitemGetText(t) : "(no item)";
}

// False covers both a hidden container and one that is not there.
bool container_shown(const char *name) {
    vdialogItem *c = g_item_recurse_plus(g_show_info_dialog(), name, __FILE__, __LINE__);
    return c && vdialogItemIsShown(c);
}

class InfoDialog : public testing::Test {
  protected:
    void SetUp() override { glue_test::start(); }
    // The dialog outlives a single test, so it is closed here for the next one to start from a
    // closed state. gtest calls this before the members are destroyed, so the directory and the
    // notice log still exist while it closes.
    void TearDown() override {
        if (g_show_info_dialog())
            vdialogClose(g_show_info_dialog());
    }
    TempDir dir;
    glue_test::NoticeLog notices;
};

TEST_F(InfoDialog, ARasterHeaderShowsItsFacts) {
    const std::string path = dir.file("scene.kss");
    // The empty null line leaves NullCellValue out of the header, which the dialog must show as
    // "None".
    write_file(path, raster("Signed16BitInteger", ""));
    // A sparse data file of 5,000,000,000 bytes beside the header.
    std::filesystem::resize_file(
        (write_file(dir.file("scene"), ""), std::filesystem::path(dir.file("scene"))),
        5000000000ull);
    EXPECT_EQ(g_show_info_is_open(), 0);
    ASSERT_EQ(g_show_info_from_name(path.c_str(), 0), 1) << notices.texts().back();
    EXPECT_EQ(g_show_info_is_open(), 1);
    // One container of the three is visible at a time, chosen by the kind of dataset.
    EXPECT_TRUE(container_shown("raster_container"));
    EXPECT_FALSE(container_shown("vector_container"));
    EXPECT_FALSE(container_shown("other_container"));
    const char *r = "raster_container";
    EXPECT_EQ(shown(r, "raster_name"), path);
    EXPECT_EQ(shown(r, "raster_data_type"), "Raster");
    EXPECT_EQ(shown(r, "datum"), "WGS84");
    EXPECT_EQ(shown(r, "projection"), "NUTM55");
    // The header's 90:0:0.0 is degrees, minutes and seconds, shown as decimal degrees with five
    // places. The cell sizes below keep their short form, 30 and 12.5.
    EXPECT_EQ(shown(r, "rotation"), "90.00000");
    EXPECT_EQ(shown(r, "data_value_type"), "Signed 16 Bit Integer");
    EXPECT_EQ(shown(r, "null_cell_value"), "None");
    EXPECT_EQ(shown(r, "number_bands"), "3");
    EXPECT_EQ(shown(r, "number_lines"), "50");
    EXPECT_EQ(shown(r, "cells_per_line"), "100");
    EXPECT_EQ(shown(r, "cell_size_x"), "30");
    EXPECT_EQ(shown(r, "cell_size_y"), "12.5");
    // The size does not fit in 32 bits, where it would wrap to 705032704, so it has to stay 64
    // bits wide from the file system to the text.
    EXPECT_EQ(shown(r, "file_size"), "5000000000");

    // Null values and a missing data file, refreshed in the open dialog.
    struct Case {
        const char *null_line;
        const char *shows;
    } cases[] = {{"\t\tNullCellValue = -inf\n", "-Infinity"},
                 {"\t\tNullCellValue = inf\n", "Infinity"},
                 {"\t\tNullCellValue = -9999\n", "-9999"}};
    const std::string other = dir.file("other.kss");
    // Each round overwrites the same path, so the dialog must read the header again on every call
    // and not keep the facts of the previous one.
    for (const Case &c : cases) {
        write_file(other, raster("IEEE4ByteReal", c.null_line));
        ASSERT_EQ(g_show_info_from_name(other.c_str(), 1), 1);
        EXPECT_EQ(shown(r, "null_cell_value"), c.shows) << c.null_line;
        EXPECT_EQ(shown(r, "data_value_type"), "IEEE 4 Byte Real");
        // No file named "other" was written beside this header, and -1 keeps that apart from an
        // empty data file.
        EXPECT_EQ(shown(r, "file_size"), "-1");
    }
}

TEST_F(InfoDialog, VectorVirtualAndAlgorithmNamesShowTheirKind) {
    const std::string vector = dir.file("map.kss");
    write_file(vector,
               "DatasetHeader Begin\n\tDataSetType = KSStorage\n\tDataType = Vector\n"
               "\tCoordinateSpace Begin\n\t\tDatum = \"NAD27\"\n\t\tProjection = \"GEODETIC\"\n"
               "\t\tCoordinateType = LL\n\tCoordinateSpace End\n"
               "\tVectorInfo Begin\n\t\tType = KSVEC\n\tVectorInfo End\n"
               "DatasetHeader End\n");
    ASSERT_EQ(g_show_info_from_name(vector.c_str(), 0), 1) << notices.texts().back();
    EXPECT_TRUE(container_shown("vector_container"));
    EXPECT_FALSE(container_shown("raster_container"));
    EXPECT_EQ(shown("vector_container", "vector_data_type"), "Vector");
    EXPECT_EQ(shown("vector_container", "datum"), "NAD27");
    EXPECT_EQ(shown("vector_container", "projection"), "GEODETIC");

    // KESTRUM_TEST_DATA has to be set, as the virtual dataset is read from the test data and not
    // written here.
    const std::string vds = std::string(getenv("KESTRUM_TEST_DATA")) + "/records/clash_virtual.kss";
    ASSERT_EQ(g_show_info_from_name(vds.c_str(), 0), 1) << notices.texts().back();
    EXPECT_TRUE(container_shown("other_container"));
    EXPECT_EQ(shown("other_container", "other_data_type"), "Raster (VIRTUAL Dataset)");
    // The same dialog serves editable datasets too, so its edit button has to be disabled when a
    // virtual one is shown.
    EXPECT_FALSE(
        vdialogItemIsEnabled(g_item_plus(g_show_info_dialog(), "edit", __FILE__, __LINE__)));

    // An algorithm is known by its name alone: nothing is read.
    ASSERT_EQ(g_show_info_from_name(dir.file("X.ALG").c_str(), 0), 1);
    // X.ALG was never written to the directory, so the success above and this text can only come
    // from the name.
    EXPECT_EQ(shown("other_container", "other_data_type"), "Algorithm (Not Editable)");
    EXPECT_EQ(shown("other_container", "other_name"), dir.file("X.ALG"));
}

TEST_F(InfoDialog, AnUnreadableHeaderIsReportedAndCloseCloses) {
    // A good header goes first, so the dialog has contents that the failed call could disturb.
    write_file(dir.file("a.kss"), raster("Unsigned8BitInteger", ""));
    ASSERT_EQ(g_show_info_from_name(dir.file("a.kss").c_str(), 0), 1);
    // Emptied so that the count below belongs to the failing call alone.
    notices.texts().clear();
    EXPECT_EQ(g_show_info_from_name(dir.file("missing.kss").c_str(), 0), 0);
    // An ASSERT, because the next line indexes the first notice.
    ASSERT_EQ(notices.texts().size(), 1u);
    EXPECT_FALSE(notices.texts()[0].empty());
    // The dialog keeps what it showed.
    EXPECT_EQ(shown("raster_container", "data_value_type"), "Unsigned 8 Bit Integer");
    // Pressing the button goes through the dialog's own close handling, which must also reset the
    // open state read below.
    vbuttonPress(
        static_cast<vbutton *>(g_item_plus(g_show_info_dialog(), "close", __FILE__, __LINE__)));
    EXPECT_EQ(g_show_info_is_open(), 0);
}

} // namespace
