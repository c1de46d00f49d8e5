/*
 * Tests two things: how parse_clash_header reads the text of a dataset header, and when
 * KSM_fspec_clashes reports that a save would overwrite a file of the same base name. The first
 * works on strings in memory and compares the virtual flag and the data file path. The second puts
 * a data file, a header and a vector file into a temporary directory, as each table row asks, and
 * compares the result and the message.
 */
#include "kestrum/platform/memory.h"
#include "kestrum/records/fspec_clashes.h"
#include "records/clash_header.h"
#include "test_support.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

using kestrum_test::take;

TEST(FspecClashes, HeaderReader) {
    struct Case {
        const char *text;
        bool readable, is_virtual;
        // Without a DataFile entry the path is that of the header less its extension: /d/x.kss
        // gives /d/x. A relative name is joined to the header's directory, so "y" gives /d/y, and
        // an absolute one is kept. A DataFile inside RasterInfo does not count.
        const char *data_file; // expected when readable
    } cases[] = {
        {"DatasetHeader Begin\n\tVersion = \"7.1\"\nDatasetHeader End\n", true, false, "/d/x"},
        {"# comment\ndatasetheader begin\n  DataFile = \"y\" # here\nDATASETHEADER END\n", true,
         false, "/d/y"},
        {"DatasetHeader Begin\n DataFile = \"C:\\\\img\\\\z\"\nDatasetHeader End\n", true, false,
         "C:/img/z"},
        {"DatasetHeader Begin\n DataFile = \"/abs/q\"\n RasterInfo Begin\n  DataFile = "
         "\"inner\"\n  BandList = { 1 2\n 3 }\n RasterInfo End\nDatasetHeader End\n",
         true, false, "/abs/q"},
        {"DatasetHeader Begin\n Algorithm Begin\n  Surface Begin\n  Surface End\n Algorithm "
         "End\nDatasetHeader End\n",
         true, true, "/d/x"},
        {"DatasetHeader Begin\n Comments = \"a \\\" quote\nand a line\"\nDatasetHeader End\n", true,
         false, "/d/x"},
        {"Algorithm Begin\nAlgorithm End\n", false, false, ""},          // wrong top block
        {"DatasetHeader Begin\n Version = \"7.1\"\n", false, false, ""}, // no End
        {"DatasetHeader Begin\n A Begin\n B End\nDatasetHeader End\n", false, false, ""},
        {"DatasetHeader Begin\n Comments = \"open\nDatasetHeader End\n", false, false, ""},
        {"DatasetHeader Begin\n Version = \xff\nDatasetHeader End\n", false, false, ""},
        {"DatasetHeader Begin\nDatasetHeader End\nDatasetHeader Begin\n", false, false, ""},
        {"", false, false, ""},
    };
    for (const Case &c : cases) {
        // A fresh result for each row, so no value from the previous text can satisfy a check.
        kestrum::ClashHeader h;
        EXPECT_EQ(kestrum::parse_clash_header(c.text, "/d/x.kss", h), c.readable) << c.text;
        // After a failed parse the fields are not looked at, so their expected values in those
        // rows have no effect.
        if (c.readable) {
            EXPECT_EQ(h.is_virtual, c.is_virtual) << c.text;
            EXPECT_EQ(h.data_file, c.data_file) << c.text;
        }
    }
    // Twenty blocks are opened inside the header block and none is closed, which leaves 21 levels
    // open at the end of the text. The reader must answer false.
    std::string deep = "DatasetHeader Begin\n";
    for (int i = 0; i < 20; ++i)
        deep += "B Begin\n";
    kestrum::ClashHeader h;
    EXPECT_FALSE(kestrum::parse_clash_header(deep, "/d/x.kss", h));
}

TEST(FspecClashes, RasterAndVectorFiles) {
    kestrum_test::TempDir t;
    auto fixture = [](const char *name) {
        return kestrum_test::read_file(kestrum_test::data_path(std::string("records/") + name));
    };
    std::string base = t.file("img");
    kestrum_test::write_file(base, "data");

    struct Case {
        // The extension decides which file is looked for: .ksv and .MAP are checked against the
        // raster, .kss against the vector file. With .tif there is no clash even though both
        // exist.
        const char *saved_ext; // extension of the file to be saved
        const char *header;    // fixture written as img.kss, or null
        bool vector_file;      // img.ksv exists
        int clash;
        const char *message_names; // file named in the message
    } cases[] = {
        {".ksv", "clash_raster.kss", false, 1, ""},
        {".MAP", "clash_raster.kss", false, 1, ""},
        {".ksv", "clash_virtual.kss", false, 0, nullptr},
        {".ksv", "clash_other_data.kss", false, 0, nullptr},
        {".ksv", "clash_broken.kss", false, 1, ".kss"},
        {".ksv", nullptr, false, 0, nullptr},
        {".kss", nullptr, true, 1, ".ksv"},
        {".kss", nullptr, false, 0, nullptr},
        {".tif", "clash_raster.kss", true, 0, nullptr},
    };
    for (const Case &c : cases) {
        // The rows share one directory, so files left by the previous row have to go first.
        std::filesystem::remove(base + ".kss");
        std::filesystem::remove(base + ".ksv");
        if (c.header)
            kestrum_test::write_file(base + ".kss", fixture(c.header));
        if (c.vector_file)
            kestrum_test::write_file(base + ".ksv", "vectors");
        std::string target = base + c.saved_ext;
        // The message must be a heap string, since a clash replaces it and take receives it in
        // either case.
        char *message = strsave("previous");
        EXPECT_EQ(KSM_fspec_clashes(target.c_str(), &message), c.clash)
            << c.saved_ext << " " << (c.header ? c.header : "");
        if (c.clash) {
            // The kind of file in the message is the existing one, not the one being saved: saving
            // .kss beside img.ksv warns about the vector file.
            bool vector = std::string(c.message_names) == ".ksv";
            std::string expect = std::string("There is already an existing ") +
                                 (vector ? "vector" : "raster") + " file of the same name:\n\n" +
                                 base + c.message_names +
                                 "\n\nPlease choose another name otherwise the " +
                                 (vector ? "vector" : "raster") + " file will be overwritten.\n";
            EXPECT_EQ(take(message), expect);
        } else {
            EXPECT_EQ(take(message), "previous");
        }
    }
    // The image file itself must exist for a clash.
    std::filesystem::remove(base);
    kestrum_test::write_file(base + ".kss", fixture("clash_raster.kss"));
    // The first row gave 1 with this same header, so the missing img alone turns the result to 0.
    // The message pointer may be null here.
    EXPECT_EQ(KSM_fspec_clashes((base + ".ksv").c_str(), nullptr), 0);
}

} // namespace
