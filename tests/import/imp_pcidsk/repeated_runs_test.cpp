// Imports run one after another in one process, as a test or a fuzz target runs them: a run
// keeps nothing of the one before, so a table of contents (-t) is not followed by another.

#include "imp_pcidsk.h"
#include "test_support.h"

#include "kestrum/util/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

int run(std::vector<std::string> args) {
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ksm_optind = 1;
    return kestrum::imp::imp_pcidsk_main(static_cast<int>(args.size()), argv.data());
}

TEST(PcidskRepeatedRuns, ATableOfContentsIsNotCarriedIntoTheNextRun) {
    kestrum_test::TempDir dir;
    kestrum_test::write_file(dir.file("grid.asc"), "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\n"
                                                   "cellsize 1\n0 1 2 3\n4 5 6 7\n8 9 10 11\n");
    kestrum_test::checked_command_output("gdal_translate -q -of PCIDSK -ot Byte " +
                                         kestrum_test::shell_quote(dir.file("grid.asc")) + " " +
                                         kestrum_test::shell_quote(dir.file("grid.pix")));
    ASSERT_EQ(run({"imp_pcidsk", "-w", "-t", dir.file("grid.pix")}), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("grid.kss")));
    ASSERT_EQ(run({"imp_pcidsk", "-w", dir.file("grid.pix"), dir.file("grid.kss")}), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("grid.kss")));
    EXPECT_EQ(std::filesystem::file_size(dir.file("grid")), 4u * 3u);
}

} // namespace
