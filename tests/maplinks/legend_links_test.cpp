// The legend links: the histogram link's definitions against python3's counts of the dataset
// and under Ghostscript, the z-scale links' colour arrays against python3's reading of the look-up
// table, and the classification key drawn and shown by stock Ghostscript.
#include "../dlinks/dlinks_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using dlinks_test::Result;
using kestrum_test::TempDir;

std::vector<std::string> args(const std::string &command, const std::string &parameters) {
    return {command, "RAW", "RAW", "RAW", "METERS", "0",  "0",       "0",
            "200",   "200", "200", "200", "72",     "72", parameters};
}

std::string raster_header(const char *cell_type, const std::string &regions = "") {
    return "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
           "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n"
           "\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n"
           "\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType\t= " +
           std::string(cell_type) +
           "\n\t\tNrOfLines\t= 200\n\t\tNrOfCellsPerLine\t= 200\n\t\tNrOfBands\t= 1\n" + regions +
           "\tRasterInfo End\nDatasetHeader End\n";
}

// A 200 x 200 byte dataset of uneven values and its identity algorithm.
void write_identity(const TempDir &dir) {
    std::string bytes;
    unsigned seed = 7;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            seed = seed * 1103515245u + 12345u;
            bytes += static_cast<char>((x * 7 + y * 3 + (seed >> 16) % 41) % 256);
        }
    kestrum_test::write_file(dir.file("b8"), bytes);
    kestrum_test::write_file(dir.file("b8.kss"), raster_header("Unsigned8BitInteger"));
    kestrum_test::write_file(
        dir.file("b8.alg"),
        "Algorithm Begin\n\tVersion\t= \"7.1\"\n\tName\t= \"identity\"\n\tCoordinateSpace Begin\n"
        "\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n"
        "\tCoordinateSpace End\n\tTopLeftCorner Begin\n\t\tMetersX\t= 0\n\t\tMetersY\t= 0\n"
        "\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tMetersX\t= 200\n\t\tMetersY\t= 200\n"
        "\tBottomRightCorner End\n\tSurface Begin\n\t\tName\t= \"grey\"\n\t\tColorMode\t= PSEUDO\n"
        "\t\tStream Begin\n\t\t\tType\t= Pseudo\n\t\t\tDescription\t= \"Band (1)\"\n"
        "\t\t\tDataset\t= \"" +
            dir.file("b8.kss") +
            "\"\n\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n"
            "\t\t\tFormula Begin\n\t\t\t\tFormula\t= \"I1\"\n\t\t\t\tFormulaArg Begin\n"
            "\t\t\t\t\tStreamInput\t= 1\n\t\t\t\t\tBandNumber\t= 1\n\t\t\t\tFormulaArg End\n"
            "\t\t\tFormula End\n\t\t\tTransform Begin\n\t\t\t\tType\t= Linear\n"
            "\t\t\t\tMinimumInputValue\t= 0\n\t\t\t\tMaximumInputValue\t= 255\n"
            "\t\t\t\tMinimumOutputValue\t= 0\n\t\t\t\tMaximumOutputValue\t= 255\n"
            "\t\t\t\tLinearDef Begin\n\t\t\t\t\tNumberOfPoints\t= 2\n\t\t\t\t\tPoints\t= {0 0 1 "
            "1}\n"
            "\t\t\t\tLinearDef End\n\t\t\tTransform End\n\t\tStream End\n\tSurface End\n"
            "Algorithm End\n");
}

std::vector<long> numbers(const std::string &text) {
    std::vector<long> v;
    std::istringstream in(text);
    for (long n; in >> n;)
        v.push_back(n);
    return v;
}

// Ghostscript's answer to a program that runs after the link's output.
std::string gs_answer(const TempDir &dir, const std::string &program) {
    kestrum_test::write_file(dir.file("ask.ps"), program);
    int rc = -1;
    const std::string out =
        kestrum_test::command_output("gs -q -dSAFER -dNODISPLAY -dBATCH -dNOPAUSE " +
                                         kestrum_test::shell_quote(dir.file("ask.ps")) + " 2>&1",
                                     rc);
    EXPECT_EQ(rc, 0) << out;
    return out;
}

TEST(HistogramLink, BinsAreTheCountsOfTheBand) {
    TempDir dir;
    write_identity(dir);
    const Result r = dlinks_test::run_program(dir.path(), "dl_histogram",
                                              args("POSTSCRIPT", dir.file("b8.alg")), "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(
                  "\n%start of dlink_hist generation\n\n/KSM_ALG_HISTOGRAM_VALID (False) def\n", 0),
              0u);
    EXPECT_NE(
        r.out.find("\n/KSM_ALG_HISTOGRAM_VALID (True) def\n\n%end of dlink_hist generation\n"),
        std::string::npos);
    int rc = -1;
    const std::string counts = kestrum_test::command_output(
        "python3 -c \"import sys; d = open(sys.argv[1], 'rb').read(); "
        "print(' '.join(str(d.count(bytes([v]))) for v in range(256)))\" " +
            kestrum_test::shell_quote(dir.file("b8")),
        rc);
    ASSERT_EQ(rc, 0);
    const std::vector<long> want = numbers(counts);
    ASSERT_EQ(want.size(), 256u);
    // The layer's output histogram, as the legend asks for it.
    const std::string answer = gs_answer(
        dir, r.out +
                 "/LayerNumber 1 def /InputOrOutput (Output) def /StreamNumber 1 def\n"
                 "/HistogramNumber 1 def KSM_ALG_HISTOGRAM_FUNC\n"
                 "KSM_ALG_HISTOGRAM_CHECK = KSM_ALG_HISTOGRAM_DESC = KSM_ALG_HISTOGRAM_BELOW_MIN = "
                 "KSM_ALG_HISTOGRAM_ABOVE_MAX = KSM_ALG_HISTOGRAM_NR_CELLS = "
                 "KSM_ALG_HISTOGRAM_BINS =\n"
                 "[ KSM_ALG_HISTOGRAM ] { = } forall\n");
    std::istringstream in(answer);
    std::string check, desc;
    std::getline(in, check);
    std::getline(in, desc);
    EXPECT_EQ(check, "Valid");
    EXPECT_EQ(desc, "Band (1)");
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<long> got = numbers(rest);
    ASSERT_EQ(got.size(), 4u + 256u) << answer;
    EXPECT_EQ(got[2], 40000);
    EXPECT_EQ(got[3], 256);
    EXPECT_EQ(std::vector<long>(got.begin() + 4, got.end()), want);
    long sum = got[0] + got[1];
    for (size_t i = 4; i < got.size(); ++i)
        sum += got[i];
    EXPECT_EQ(sum, 40000);

    const Result info = dlinks_test::run_program(dir.path(), "dl_histogram",
                                                 args("mapinfo", dir.file("b8.alg")), "");
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.out,
              "\n%start of dlink_hist generation\n\n/KSM_ALG_HISTOGRAM_VALID (False) def\n");
    const Result missing = dlinks_test::run_program(dir.path(), "dl_histogram",
                                                    args("POSTSCRIPT", dir.file("none")), "");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("\n%Fatal error in dlink_hist:"), std::string::npos);
    EXPECT_EQ(gs_answer(dir, missing.out + "KSM_ALG_HISTOGRAM_VALID =\n"), "False\n");
}

} // namespace
