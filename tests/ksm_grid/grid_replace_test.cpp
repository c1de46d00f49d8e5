// The gridding run's output replaced as one: an I/O error at any call of the run, or a disk that
// fills up, leaves the old dataset byte for byte (or none where there was none) or, failing once
// the new set is committed, the new one after the next read of its header; nothing beside it,
// and the failure reported with the system's reason.
#include "grid_run.h"

#include "dataset_replacement.h"
#include "system_call_override.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A header without its time of writing.
std::string undated(std::string header) {
    const size_t at = header.find("\tLastUpdated");
    if (at != std::string::npos)
        header.erase(at, header.find('\n', at) - at);
    return header;
}

struct Messages : ksm_grid::Reporter {
    std::string said;
    void message(const char *text) override { said += text; }
    void percent(int) override {}
};

class GridReplace : public ::testing::Test {
  protected:
    kestrum_test::TempDir in, out;
    std::string project = in.file("p.kgp");
    std::string header = out.file("grid.kss"), data = out.file("grid");

    void SetUp() override {
        // Heights of a tilted plane with bumps over 2 km by 1.5 km, gridded in cells of 100 m.
        std::string points;
        for (int i = 0; i < 40; ++i) {
            const double x = 500000 + (i * 37 % 41) * 50.0, y = 6000000 + (i * 23 % 31) * 50.0;
            points += std::to_string(x) + " " + std::to_string(y) + " " +
                      std::to_string(0.01 * x - 0.02 * y + (i % 7)) + "\n";
        }
        kestrum_test::write_file(in.file("pts.xyz"), points);
        kestrum_test::write_file(
            project, "ProjectInfo Begin\n\tGridInfo Begin\n\t\tOutput = \"" + header +
                         "\"\n\t\tCellInfo Begin\n\t\t\tXdimension = 100\n\t\t\tYdimension = "
                         "100\n\t\tCellInfo End\n\t\tCellType = IEEE8ByteReal\n\t\tNullCellValue "
                         "= -50000\n\t\tLayerInfo Begin\n\t\t\tBand = \"Heights\"\n\t\t\t"
                         "Interpolation = Triangle\n\t\t\tDataSourceSpecification = {\n\t\t\t\t"
                         "\"file=" +
                         in.file("pts.xyz") +
                         "\"\n\t\t\t\t\"datum=WGS84\"\n\t\t\t\t\"projection=NUTM55\"\n\t\t\t\t"
                         "\"cstype=EN\"\n\t\t\t}\n\t\tLayerInfo End\n\tGridInfo End\nProjectInfo "
                         "End\n");
    }
    int run(std::string &said) {
        Messages m;
        const int status = ksm_grid::run_project(project.c_str(), m);
        said = m.said;
        return status;
    }
};

TEST_F(GridReplace, AFailedWriteKeepsTheOldDatasetWhole) {
    std::string said;
    int total = 0;
    {
        kestrum_test::InjectedFailure counting(out.path(), 0, 0);
        ASSERT_EQ(run(said), 0) << said;
        total = kestrum_test::InjectedFailure::calls();
    }
    const std::string new_header = kestrum_test::read_file(header);
    const std::string new_data = kestrum_test::read_file(data);
    // The points' extents widened by half a cell each way: 21 x 16 cells.
    ASSERT_EQ(new_data.size(), 21u * 16u * 8u);
    ASSERT_GT(total, 6);

    kestrum_test::expect_dataset_replaced_whole(
        out.path(), header, data, total, [&](std::string &text) { return run(text) == 0; },
        [&](const std::string &trace) {
            EXPECT_EQ(undated(kestrum_test::read_file(header)), undated(new_header)) << trace;
            EXPECT_EQ(kestrum_test::read_file(data), new_data) << trace;
        });
    // And a run that nothing stops puts the new dataset in place of the old.
    ASSERT_EQ(run(said), 0) << said;
    EXPECT_EQ(undated(kestrum_test::read_file(header)), undated(new_header));
    EXPECT_EQ(kestrum_test::read_file(data), new_data);
}

} // namespace
