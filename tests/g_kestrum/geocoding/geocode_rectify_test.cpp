// The Rectify page's size text: the unit is chosen from the byte count, the number from the
// count cut to a whole number, and a count beyond 64 bits is shown as the largest one.
#include "geocode_rectify.h"

#include "kestrum/platform/environment.h"
#include "kestrum/platform/memory.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

TEST(GeocodeSizeText, UnitFromTheCountNumberFromTheWholeCount) {
    struct Case {
        double bytes;
        unsigned ratio;
        const char *text;
    };
    const Case cases[] = {
        {0, 0, "0.00  Bytes"},
        {1024, 0, "1024.00  Bytes"},
        {1024.5, 0, "1024.00  KB"}, // the unit sees 1024.5, the number its whole 1024
        {1025, 0, "1.00  KB"},
        {1048576.5, 0, "1024.00  MB"},
        {3 * 1073741824.0, 0, "3.00  GB"},
        {40 * 1048576.0, 20, "2.00  MB"},    // divided by the .kwv ratio
        {20 * 1048576.0, 20, "1024.00  KB"}, // exactly 1048576 is not above it
        {20 * 1048576.0, 0, "20.00  MB"},
        // Cells and lines at the largest int, 8-byte cells: far beyond what 64 bits hold.
        {8.0 * 2147483647.0 * 2147483647.0, 0, "8589934592.00  GB"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(geocode_size_text(c.bytes, c.ratio), c.text) << c.bytes;
}

// The output a run proposes is named after this run's input and lies in the person's folder (the
// last one an output went to, else the input's), never in the installation, and never names a
// file that is there already.
TEST(GeocodeProposedOutput, NamedAfterTheInputOutsideTheInstallation) {
    kestrum_test::TempDir install, mine, last;
    if (!std::getenv("KESTRUM"))
        setenv("KESTRUM", install.path().c_str(), 1);
    char *home = KSM_get_kestrum_dir();
    const std::string inst = home ? home : "";
    safe_free(home);
    ASSERT_FALSE(inst.empty());
    char *cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(mine.path().c_str()), 0);
    const std::string scan = mine.file("scan.kss");
    EXPECT_EQ(geocode_propose_output(scan.c_str(), ""), mine.file("scan_rectified.kss"));
    EXPECT_EQ(geocode_propose_output(scan.c_str(), last.path()), last.file("scan_rectified.kss"));
    // An installed example: beside it is the installation, so the working folder takes it.
    const std::string example = inst + "/examples/olinda_etm.kss";
    EXPECT_EQ(geocode_propose_output(example.c_str(), inst + "/examples"),
              mine.file("olinda_etm_rectified.kss"));
    kestrum_test::write_file(mine.file("scan_rectified.kss"), "");
    EXPECT_EQ(geocode_propose_output(scan.c_str(), ""), mine.file("scan_rectified2.kss"));
    EXPECT_EQ(geocode_propose_output("", ""), "");
    ASSERT_EQ(chdir(cwd), 0);
    free(cwd);
}

} // namespace
