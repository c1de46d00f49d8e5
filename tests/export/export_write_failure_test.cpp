// Each raster exporter, run in this process over a small dataset, with its output's writes made
// to fail halfway through: the export ends with 1 after its message, and no output file is left.

#include "exp_ascii.h"
#include "exp_erdasimg.h"
#include "exp_geosoft.h"
#include "exp_pnm.h"
#include "exp_xyz.h"

#include "system_call_override.h"
#include "test_support.h"

#include "kestrum/platform/console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

using kestrum_test::SystemCallOverride;
using kestrum_test::TempDir;

// Bytes written to files other than the library's standard streams, and the budget after which
// such writes fail as a full disk would.
size_t g_written = 0;
// SIZE_MAX means no limit, as the measuring run needs; the test lowers it for the failing run.
size_t g_budget = SIZE_MAX;

// Standard streams pass uncounted, so the exporter can still print its message once the budget is
// spent, and messages don't add to the measured size.
ssize_t counting_write(int fd, const void *data, size_t size) {
    if (fd != ksm_ReturnStdOutFd() && fd != ksm_ReturnStdErrFd() && fd > 2) {
        // A write that would pass the budget is refused whole and not counted, so a smaller one
        // may still succeed later: with a budget of 1000 and 900 written, 200 bytes fail but 100
        // go through.
        if (g_written + size > g_budget) {
            errno = ENOSPC;
            return -1;
        }
        g_written += size;
    }
    // Forwards to the default calls, not to the table in which the test installs this function, as
    // that would lead straight back here.
    return kestrum::sys::default_calls().write(fd, data, size);
}

// A three-band 8-bit dataset of 40 lines by 50 cells in UTM zone 55.
std::string make_dataset(const TempDir &dir) {
    const std::string data = dir.file("three");
    // The 6000 cells are 3 bands of 40 lines by 50 cells and must match the header below. The
    // pattern repeats every 251 cells, which is no multiple of the line length, so neighbouring
    // lines differ.
    std::string cells(3 * 40 * 50, '\0');
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i] = static_cast<char>(i * 7 % 251);
    kestrum_test::write_file(data, cells);
    kestrum_test::write_file(dir.file("three.kss"),
                             "DatasetHeader Begin\n\tDataFile\t= \"" + data +
                                 "\"\n\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n"
                                 "\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n"
                                 "\t\tDatum\t= \"WGS84\"\n\t\tProjection\t= \"NUTM55\"\n"
                                 "\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n"
                                 "\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n"
                                 "\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n"
                                 "\t\t\tYdimension\t= 10\n\t\tCellInfo End\n"
                                 "\t\tNrOfLines\t= 40\n\t\tNrOfCellsPerLine\t= 50\n"
                                 "\t\tRegistrationCoord Begin\n\t\t\tEastings\t= 500000\n"
                                 "\t\t\tNorthings\t= 4500000\n\t\tRegistrationCoord End\n"
                                 "\t\tNrOfBands\t= 3\n\tRasterInfo End\nDatasetHeader End\n");
    return dir.file("three.kss");
}

struct Exporter {
    const char *name;
    // Has the signature of a program's main, so each exporter can be called in this process, where
    // the write override applies.
    int (*main)(int, char **);
    std::vector<std::string> switches;
    const char *said; // what the failed export tells, as a pattern
};

// Builds the command line as name, switches, input, output. Only the library's output is captured
// here; errors are left to the caller, which wraps the failing run in its own capture.
int run(const Exporter &e, const std::string &input, const std::string &output) {
    std::vector<std::string> words{e.name};
    words.insert(words.end(), e.switches.begin(), e.switches.end());
    words.push_back(input);
    words.push_back(output);
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int status = -1;
    kestrum_test::capture_library_output(
        [&] { status = e.main(static_cast<int>(words.size()), argv.data()); });
    return status;
}

TEST(ExportWriteFailure, LeavesNoOutputAndEndsWithOne) {
    // The last field is a regular expression searched for anywhere in the errors, so it need not
    // cover the whole text. The one for exp_geosoft accepts either of two messages.
    const std::vector<Exporter> exporters = {
        {"exp_erdasimg", kestrum::exp::exp_erdasimg_main, {}, "write error\n"},
        {"exp_pnm", kestrum::exp::exp_pnm_main, {}, "Error writing output file '.*_full_disk'"},
        {"exp_xyz", kestrum::exp::exp_xyz_main, {}, "Error writing output file '.*_full_disk'"},
        {"exp_ascii",
         kestrum::exp::exp_ascii_main,
         {},
         "unexpected EOF while writing line,band,cell"},
        {"exp_geosoft",
         kestrum::exp::exp_geosoft_main,
         {},
         "exp_geosoft(, Error writing output file|: unexpected EOF while writing)"},
    };
    // All exporters share one directory and input; the exporter's name in the output file keeps
    // their results apart.
    TempDir dir;
    const std::string input = make_dataset(dir);
    for (const Exporter &e : exporters) {
        SCOPED_TRACE(e.name);
        const std::string output = dir.file(std::string("out_") + e.name);
        SystemCallOverride over;
        over.calls().write = counting_write;
        g_written = 0;
        // Has to be reset for each exporter, because the previous pass left the budget at half of
        // its own output size.
        g_budget = SIZE_MAX;
        ASSERT_EQ(run(e, input, output), 0);
        const size_t whole = g_written;
        // Shows that the output really went through counting_write. With a count near 0, half of
        // it would say nothing about a failure midway.
        ASSERT_GT(whole, 1000u);
        ASSERT_TRUE(std::filesystem::exists(output));

        g_written = 0;
        // If the first run wrote 6000 bytes, the second may write 3000. It gets a new file name,
        // so the complete file of the first run can't be taken for a leftover.
        g_budget = whole / 2;
        std::string errors = kestrum_test::capture_library_errors(
            [&] { EXPECT_EQ(run(e, input, output + "_full_disk"), 1); });
        EXPECT_FALSE(std::filesystem::exists(output + "_full_disk")) << errors;
        EXPECT_TRUE(std::regex_search(errors, std::regex(e.said))) << errors;
    }
}

} // namespace
