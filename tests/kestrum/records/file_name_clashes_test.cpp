/*
 * Saves nothing itself: it asks KSM_fspec_clashes whether saving a file would overwrite one that
 * belongs to another dataset of the same base name. A table drives it against real files in a
 * temporary directory, where img stays in place and img.kss and img.ksv are set up anew for each
 * row. Both the return value and the message are compared, and a last call repeats the first row's
 * setup without img.
 */
#include "kestrum/platform/memory.h"
#include "kestrum/records/file_name_clashes.h"
#include "test_support.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

using kestrum_test::take;

TEST(FspecClashes, RasterAndVectorFiles) {
    kestrum_test::TempDir t;
    auto fixture = [](const char *name) {
        return kestrum_test::read_file(kestrum_test::data_path(std::string("records/") + name));
    };
    std::string base = t.file("img");
    kestrum_test::write_file(base, "data");

    struct Case {
        const char *saved_ext; // extension of the file to be saved
        const char *header;    // fixture written as img.kss, or null
        bool vector_file;      // img.ksv exists
        int clash;
        // Appended to the base path, so an empty string means the message names img itself. Null
        // marks the rows without a clash.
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
        std::filesystem::remove(base + ".kss");
        std::filesystem::remove(base + ".ksv");
        if (c.header)
            kestrum_test::write_file(base + ".kss", fixture(c.header));
        if (c.vector_file)
            kestrum_test::write_file(base + ".ksv", "vectors");
        std::string target = base + c.saved_ext;
        // A known old value shows whether the call touched the message: it must be replaced on a
        // clash and left as "previous" otherwise.
        char *message = strsave("previous");
        EXPECT_EQ(KSM_fspec_clashes(target.c_str(), &message), c.clash)
            << c.saved_ext << " " << (c.header ? c.header : "");
        // message_names is null in the rows without a clash, so it may be turned into a
        // std::string in this branch only.
        if (c.clash) {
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
    EXPECT_EQ(KSM_fspec_clashes((base + ".ksv").c_str(), nullptr), 0);
}

} // namespace
