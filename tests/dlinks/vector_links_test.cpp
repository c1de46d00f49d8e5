// The vector dataset link's wrappers: ksmps_ksvec's PostScript between their own, a dataset in
// a folder with a blank in its name, and a missing dataset.
#include "dlinks_support.h"

#include <gtest/gtest.h>

namespace {

using dlinks_test::Result;
using kestrum_test::TempDir;

// The extents span 8000 by 6000 metres on 800 by 600 cells, so a cell is 10 metres each way.
std::vector<std::string> fields(const std::string &parameters) {
    return {"POSTSCRIPT", "WGS84",   "SUTM55", "EN",  "METERS", "0",  "500000",  "6006000",
            "508000",     "6000000", "800",    "600", "72",     "72", parameters};
}

TEST(VectorWrappers, RunTheVectorLinkWithTheirArgumentsAsTheyStand) {
    TempDir dir;
    // The blank shows whether a wrapper passes its last argument on whole; split there, the
    // dataset would not be found.
    const std::string data = dir.file("with blank");
    kestrum_test::checked_command_output("mkdir " + kestrum_test::shell_quote(data) + " && cp -r " +
                                         kestrum_test::shell_quote(kestrum_test::data_path("ps")) +
                                         "/. " + kestrum_test::shell_quote(data));
    const std::string ksv = data + "/objects.ksv|" + data + "/page.alg";
    // The unwrapped output is the reference. The wrapped runs need the same overlay colour, as the
    // texts are compared exactly.
    const Result plain = dlinks_test::run_program(dir.path(), "ksmps_ksvec", fields(ksv), "",
                                                  {"KSM_OVERLAY_COLOR=000000"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_NE(plain.out.find("%% Start of PS generated from KSVEC file"), std::string::npos);

    const Result wrapped = dlinks_test::run_program(dir.path(), "dl_vectorwrap", fields(ksv), "",
                                                    {"KSM_OVERLAY_COLOR=000000"});
    ASSERT_EQ(wrapped.status, 0) << wrapped.err;
    const std::string prologue = "GS\n/bbox_width KSM_BBOX_TRX KSM_BBOX_BLX sub def\n";
    EXPECT_EQ(wrapped.out.substr(0, prologue.size()), prologue);
    const size_t at = wrapped.out.find("/SG { VectorColor setrgbcolor pop } def\n");
    ASSERT_NE(at, std::string::npos);
    // 40 is the length of the line searched for, newline included, and must change with it.
    // Everything after that line must be the link's own output and the closing GR.
    EXPECT_EQ(wrapped.out.substr(at + 40), plain.out + "GR\n");

    const Result second = dlinks_test::run_program(dir.path(), "dl_vectorwrap2", fields(ksv), "",
                                                   {"KSM_OVERLAY_COLOR=000000"});
    ASSERT_EQ(second.status, 0) << second.err;
    // This wrapper adds no definitions of its own, so its whole output can be compared.
    EXPECT_EQ(second.out, "GS\n" + plain.out + "GR\n");

    for (const char *wrapper : {"dl_vectorwrap", "dl_vectorwrap2"}) {
        const Result missing = dlinks_test::run_program(
            dir.path(), wrapper, fields(data + "/none.ksv|" + data + "/page.alg"), "");
        EXPECT_EQ(missing.status, 1) << wrapper;
        // Not even the opening GS may appear, so the dataset has to be checked before anything is
        // written.
        EXPECT_EQ(missing.out, "") << wrapper;
        // Only the part before the bar is named as the file.
        EXPECT_EQ(missing.err, "Could not open file : " + data + "/none.ksv\n") << wrapper;
    }
    // A dataset the vector link cannot draw fails the wrapper too.
    kestrum_test::write_file(data + "/bad.ksv", "not a dataset\n");
    // This file exists, so it passes the check for a missing dataset and fails inside the vector
    // link, whose own message must reach the caller.
    const Result bad = dlinks_test::run_program(
        dir.path(), "dl_vectorwrap", fields(data + "/bad.ksv"), "", {"KSM_OVERLAY_COLOR=000000"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("ksmps_ksvec: ksvec_to_ps failed: "), std::string::npos) << bad.err;
    std::vector<std::string> few = fields(ksv);
    // Dropping the parameters leaves fourteen arguments.
    few.pop_back();
    const Result short_line = dlinks_test::run_program(dir.path(), "dl_vectorwrap", few, "");
    EXPECT_EQ(short_line.status, 1);
    EXPECT_EQ(short_line.err, "Expected 15 arguments got 14\n");
}

} // namespace
