// The radar library against numpy's evaluation of its signature formula, and its refusals.
#include "radar/radar.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

using kestrum_test::TempDir;

// The suite checks the radar library's signature calls against binary arrays written by a Python
// script, which runs once before the first test and fills one shared temporary directory. Tests
// name files in that directory, pass the inputs to the library, and load the matching expected
// arrays for an element-by-element comparison. Steps of 6 and 3 degrees give a grid of 31 rows by
// 31 columns, hence the 961 values used almost throughout. The last test feeds in bad positions,
// steps and files, and checks that refused calls leave the caller's arrays alone.
class PolarimetricFiles : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        const char *src = std::getenv("KESTRUM_SOURCE_DIR");
        // Building a std::string from a null pointer is undefined, so an unset variable has to end
        // the set-up here, before the script's path is put together.
        ASSERT_NE(src, nullptr);
        kestrum_test::checked_command_output(
            "/usr/bin/python3 " +
            kestrum_test::shell_quote(std::string(src) +
                                      "/tests/platform/radar/polarimetric_fixtures.py") +
            " " + kestrum_test::shell_quote(dir_->path()));
    }
    static void TearDownTestSuite() {
        delete dir_;
        // The directory pointer is static and outlives each fixture object, so it is cleared to
        // keep a second run of the suite from seeing a deleted directory.
        dir_ = nullptr;
    }
    static std::string file(const std::string &name) { return dir_->file(name); }
    static std::vector<double> expected(const std::string &name, size_t n = 961) {
        std::vector<double> v(n);
        std::ifstream in(file(name), std::ios::binary);
        // The file is taken as n raw 8-byte doubles in the machine's own byte order, with no
        // header. A file that is too short sets the stream's fail bit, which the next check
        // reports.
        in.read(reinterpret_cast<char *>(v.data()), static_cast<std::streamsize>(n * 8));
        // A fatal assertion can't be used in a function that returns a value, so a failed read is
        // recorded and the vector is still returned.
        EXPECT_TRUE(in.good()) << name;
        return v;
    }
    static void expect_close(const std::vector<double> &got, const std::vector<double> &want,
                             const std::string &what) {
        ASSERT_EQ(got.size(), want.size());
        // The tolerance follows the largest expected magnitude but never drops below 1e-9: a peak
        // of 50 allows 5e-8, a peak of 0.2 still allows 1e-9.
        double scale = 0;
        for (double w : want)
            scale = std::max(scale, std::fabs(w));
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], want[i], 1e-9 * std::max(1.0, scale))
                << what << " at row " << i / 31 << " column " << i % 31;
    }
    static TempDir *dir_;
};
TempDir *PolarimetricFiles::dir_ = nullptr;

TEST_F(PolarimetricFiles, SizeAndPixelSignaturesAgreeWithNumpy) {
    int cells = -1, lines = -1;
    EXPECT_EQ(polsig_size(file("random.kss").c_str(), &cells, &lines), 0);
    EXPECT_EQ(cells, 5);
    EXPECT_EQ(lines, 4);
    // The last field is the stem of two expected files, one ending in _co.f64 and one in
    // _cross.f64.
    const struct {
        const char *file;
        int cell, line;
        const char *expect;
    } cases[] = {{"targets.kss", 0, 0, "sphere"},
                 {"targets.kss", 1, 0, "dihedral0"},
                 {"targets.kss", 2, 0, "dihedral22"},
                 {"targets.kss", 3, 0, "dipole"},
                 {"random.kss", 2, 1, "random_2_1"}};
    for (const auto &c : cases) {
        std::vector<double> co(961), cross(961);
        ASSERT_EQ(polsig(file(c.file).c_str(), c.cell, c.line, 6, 3, co.data(), cross.data()), 0)
            << c.expect;
        expect_close(co, expected(std::string(c.expect) + "_co.f64"), c.expect);
        expect_close(cross, expected(std::string(c.expect) + "_cross.f64"), c.expect);
    }
    // The sphere's co-polarised power: 2 at ellipticity 0 (column 15), 0 at +-45 degrees.
    std::vector<double> co(961), cross(961);
    ASSERT_EQ(polsig(file("targets.kss").c_str(), 0, 0, 6, 3, co.data(), cross.data()), 0);
    for (int row = 0; row < 31; ++row) {
        // Columns run from -45 degrees in steps of 3, so column 15 is -45 + 15 * 3 = 0, and
        // columns 0 and 30 are the two ends.
        EXPECT_NEAR(co[static_cast<size_t>(row * 31 + 15)], 2.0, 1e-12);
        EXPECT_NEAR(co[static_cast<size_t>(row * 31)], 0.0, 1e-12);
        EXPECT_NEAR(co[static_cast<size_t>(row * 31 + 30)], 0.0, 1e-12);
    }
}

TEST_F(PolarimetricFiles, WindowsAverageTheirMatricesAndOtherStepsSizeTheGrid) {
    std::vector<double> co(961), cross(961);
    ASSERT_EQ(polsigw(file("random.kss").c_str(), 1, 0, 3, 2, 6, 3, co.data(), cross.data()), 0);
    expect_close(co, expected("random_w_1_0_3_2_co.f64"), "window 3 x 2");
    expect_close(cross, expected("random_w_1_0_3_2_cross.f64"), "window 3 x 2");
    ASSERT_EQ(polsigw(file("random.kss").c_str(), 0, 0, 5, 4, 6, 3, co.data(), cross.data()), 0);
    expect_close(co, expected("random_w_0_0_5_4_co.f64"), "whole file");
    // Steps 10 and 5: 19 rows of 19.
    std::vector<double> co19(361), cross19(361);
    ASSERT_EQ(polsig(file("random.kss").c_str(), 2, 1, 10, 5, co19.data(), cross19.data()), 0);
    const auto want = expected("random_2_1_steps_10_5_co.f64", 361);
    // The loop compares directly because expect_close words its failures for rows of 31, while
    // this grid has 19.
    for (size_t i = 0; i < 361; ++i)
        ASSERT_NEAR(co19[i], want[i], 1e-9 * 64) << i;
    // The 16 values are a symmetric 4 x 4 matrix whose first element is the sum of the other three
    // diagonal ones: 90.350394 - 44.322835 + 62.222441 = 108.25. The temporary vector lives until
    // the whole call expression ends, so its pointer stays valid for getsig.
    ASSERT_EQ(
        getsig(co.data(), cross.data(), 6, 3,
               std::vector<double>{108.25, 5.966535, -10.738421, 21.047306, 5.966535, 90.350394,
                                   12.409588, -0.966458, -10.738421, 12.409588, -44.322835,
                                   -69.893701, 21.047306, -0.966458, -69.893701, 62.222441}
                   .data()),
        0);
    expect_close(co, expected("reference_co.f64"), "reference");
    expect_close(cross, expected("reference_cross.f64"), "reference");
}

TEST_F(PolarimetricFiles, RefusalsLeaveTheArraysUntouched) {
    const struct {
        const char *file;
        int cell, line, width, height, ostep, estep;
    } cases[] = {
        {"random.kss", 5, 0, 1, 1, 6, 3},   {"random.kss", 0, 4, 1, 1, 6, 3},
        {"random.kss", -1, 0, 1, 1, 6, 3},  {"random.kss", 3, 0, 3, 3, 6, 3},
        {"random.kss", -1, -1, 3, 3, 6, 3}, {"random.kss", 0, 0, 0, 1, 6, 3},
        {"random.kss", 0, 0, 1, 1, 7, 3},   {"random.kss", 0, 0, 1, 1, 6, 4},
        {"random.kss", 0, 0, 1, 1, 0, 3},   {"nan.kss", 3, 2, 1, 1, 6, 3},
        {"nan.kss", 2, 1, 3, 3, 6, 3},      {"twoband.kss", 0, 0, 1, 1, 6, 3},
        {"ieee8.kss", 0, 0, 1, 1, 6, 3},    {"short.kss", 4, 3, 1, 1, 6, 3},
        {"missing.kss", 0, 0, 1, 1, 6, 3},  {"random", 0, 0, 1, 1, 6, 3},
        {"huge.kss", 0, 0, 1, 1, 6, 3},
    };
    for (const auto &c : cases) {
        // Filling with 7.0 makes even a partial write visible, since the comparison afterwards is
        // exact.
        std::vector<double> co(961, 7.0), cross(961, 7.0);
        EXPECT_NE(polsigw(file(c.file).c_str(), c.cell, c.line, c.width, c.height, c.ostep, c.estep,
                          co.data(), cross.data()),
                  0)
            << c.file << " " << c.cell << "," << c.line << " " << c.width << "x" << c.height;
        EXPECT_EQ(co, std::vector<double>(961, 7.0));
        EXPECT_EQ(cross, std::vector<double>(961, 7.0));
    }
    // A pixel of the NaN file away from the NaN still computes.
    std::vector<double> co(961), cross(961);
    EXPECT_EQ(polsig(file("nan.kss").c_str(), 0, 0, 6, 3, co.data(), cross.data()), 0);
    int cells = 9, lines = 9;
    for (const char *name : {"twoband.kss", "huge.kss"}) {
        // Both are set to 9 again for each file, so the zeros below must come from the refused
        // call itself. Unlike the signature arrays, these outputs are overwritten on failure.
        cells = lines = 9;
        EXPECT_NE(polsig_size(file(name).c_str(), &cells, &lines), 0) << name;
        EXPECT_EQ(cells, 0) << name;
        EXPECT_EQ(lines, 0) << name;
    }
    std::vector<double> pixels(16 * 5);
    EXPECT_NE(polsig_read_lines(file("huge.kss").c_str(), 0, 1, pixels.data()), 0);
    // This is the identity matrix with its second diagonal element replaced by NaN, so one bad
    // element among sixteen must be enough for a refusal.
    const double nan_matrix[16] = {1, 0, 0, 0, 0, NAN, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    co.assign(961, 7.0);
    EXPECT_NE(getsig(co.data(), cross.data(), 6, 3, nan_matrix), 0);
    EXPECT_EQ(co, std::vector<double>(961, 7.0));
    EXPECT_EQ(radar_debug, 0);
}

} // namespace
