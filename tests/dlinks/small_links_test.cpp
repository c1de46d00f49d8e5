// The example, test and stand-by links: the spiral file as installed, the test link's record and
// page (its arguments kept as text), the not-implemented and not-available answers.
#include "dlinks_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using dlinks_test::Result;
using kestrum_test::TempDir;

// The fifteen arguments of a link. Counted from 0, the canvas size is at 10 and 11, the
// resolutions at 12 and 13 and the parameters at 14; the range test below relies on these places.
std::vector<std::string> args(const std::string &parameters) {
    return {"POSTSCRIPT", "WGS84", "SUTM55", "EN",  "METERS", "0",  "1",       "2",
            "3",          "4",     "300",    "200", "72",     "72", parameters};
}

// Repeats the canvas size and resolutions of args(), so that Ghostscript draws the page the link
// was asked for.
const std::string kPage = "/WidthI 300 def /HeightI 200 def /dpiX 72 def /dpiY 72 def\n";

TEST(SmallLinks, SpiralCopiesTheInstalledExample) {
    TempDir dir;
    const Result r = dlinks_test::run_program(dir.path(), "dl_spiral", args(""), "");
    ASSERT_EQ(r.status, 0) << r.err;
    // The link's output must be the installed file byte for byte, with nothing added around it.
    EXPECT_EQ(r.out, kestrum_test::read_file(dlinks_test::installation() +
                                             "/examples/Shared_Data/Color_Spiral.ps"));
    const dlinks_test::Picture p =
        dlinks_test::stock_gs(dir.path(), kPage + r.out + "showpage\n", 300, 200);
    ASSERT_EQ(p.status, 0);
    // Hues all round: some cells mostly red, some mostly green, some mostly blue.
    int hues[3] = {0, 0, 0};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            const uint8_t *c = p.cell(x, y);
            // Each cell is tested for one strong channel with the other two weak; the remainder
            // wraps round, so for blue (2) the others are 0 and 1.
            for (int k = 0; k < 3; ++k)
                hues[k] += c[k] > 200 && c[(k + 1) % 3] < 60 && c[(k + 2) % 3] < 60;
        }
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(hues[k], 20) << k;
    int status = 0;
    // The order of the redirections matters: standard error goes to the captured stream first, and
    // only then is standard output dropped. The other way round, both would be lost.
    const std::string bare = kestrum_test::command_output(
        "env -u KESTRUM " +
            kestrum_test::shell_quote(dlinks_test::installation() + "/bin/linux/dl_spiral") +
            " POSTSCRIPT W S EN M 0 1 2 3 4 300 200 72 72 x 2>&1 >/dev/null",
        status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(bare, "KESTRUM environment variable not set\n");
}

TEST(SmallLinks, ArgtestRecordsItsLineAndKeepsItsArgumentsAsText) {
    TempDir dir;
    // The record lies in a folder that carries the user's id, below the temporary folder of the
    // run.
    const std::string record =
        dir.file("tmp/kestrum-" + std::to_string(getuid()) + "/dynamiclink.args");
    // Leaves an earlier record behind, so that the exact comparison below also shows that each run
    // replaces the record and does not add to it.
    ASSERT_EQ(dlinks_test::run_program(dir.path(), "dl_argtest", args("first"), "").status, 0);
    // The first parenthesis would close the PostScript string and the last would open a new one,
    // so unescaped the text between them would run as drawing commands.
    const std::string hostile = "x) 0 0 moveto 300 200 lineto 20 setlinewidth stroke (";
    const Result r = dlinks_test::run_program(dir.path(), "dl_argtest", args(hostile), "");
    ASSERT_EQ(r.status, 0) << r.err;
    // The extents and resolutions are written with six decimals, the canvas size as whole numbers,
    // and the parameters unescaped, since this file is plain text.
    EXPECT_EQ(kestrum_test::read_file(record),
              "POSTSCRIPT WGS84 SUTM55 EN METERS 0 1.000000 2.000000 3.000000 4.000000 300 200 "
              "72.000000 72.000000 " +
                  hostile);
    // On the page both parentheses carry a backslash, which keeps the whole argument inside one
    // string.
    EXPECT_NE(r.out.find("( argument  # 15 = x\\) 0 0 moveto 300 200 lineto 20 setlinewidth "
                         "stroke \\() show newline\n"),
              std::string::npos)
        << r.out;
    // On a page tall enough for the text lines at its top, the wide stroke the argument spells
    // would cross the bottom 200 rows.
    const dlinks_test::Picture p = dlinks_test::stock_gs(
        dir.path(), "/WidthI 300 def /HeightI 800 def /dpiX 72 def /dpiY 72 def\n" + r.out, 300,
        800);
    ASSERT_EQ(p.status, 0);
    int top = 0, bottom = 0;
    // Rows count from the top, so the text must lie in the first 400 and the lower half must stay
    // empty.
    for (int x = 0; x < 300; ++x)
        for (int y = 0; y < 800; ++y)
            (y < 400 ? top : bottom) += p.painted(x, y);
    EXPECT_GT(top, 1000);
    EXPECT_EQ(bottom, 0);
}

TEST(SmallLinks, StandByLinksSayWhyAndEndWithOne) {
    TempDir dir;
    const Result r = dlinks_test::run_program(dir.path(), "dl_notimpl", args("p q"), "");
    EXPECT_EQ(r.status, 1);
    // The arguments are echoed to standard output, words in quotes and numbers bare, while the
    // reason goes to standard error.
    EXPECT_EQ(
        r.out,
        "\"POSTSCRIPT\" \"WGS84\" \"SUTM55\" \"EN\" \"METERS\" 0 1 2 3 4 300 200 72 72 \"p q\"\n");
    EXPECT_EQ(r.err, "\nThe dynamic link: \"" + dlinks_test::installation() +
                         "/bin/linux/dl_notimpl\" is not yet implemented for this platform\n");
    // With fourteen arguments the link ends before the echo, so the count is checked first.
    std::vector<std::string> fewer = args("");
    fewer.pop_back();
    const Result few = dlinks_test::run_program(dir.path(), "dl_notimpl", fewer, "");
    EXPECT_EQ(few.status, 1);
    EXPECT_EQ(few.out, "");

    const Result arc =
        dlinks_test::run_program(dir.path(), "ksmps_map_arc_plot", args("m.map"), "");
    EXPECT_EQ(arc.status, 1);
    EXPECT_EQ(arc.out, "");
    EXPECT_EQ(arc.err, "The ARC/PLOT dynamic link and Map Composition object are not available in "
                       "the current PC version of Kestrum.\n");
}

// The links that take the canvas size and the resolutions as whole numbers refuse one beyond the
// integers (or "nan") with a message, before they draw or answer anything.
TEST(SmallLinks, CanvasNumbersBeyondTheIntegersAreRefused) {
    TempDir dir;
    // The table exists, so a link that reads its parameter as a file cannot fail for want of one
    // instead of for the number.
    kestrum_test::write_file(dir.file("table.txt"), "a\tb\n");
    for (const char *program : {"dl_geoimage", "ksmps_dxf", "ksmps_arc_info",
                                "ksmps_region_outline", "dl_asciitext", "dl_korean"})
        for (const auto &[at, value] :
             std::initializer_list<std::pair<size_t, const char *>>{{10, "3e9"}, {13, "nan"}}) {
            // A new copy for each run keeps one bad number per command line. 3e9 is above the
            // largest 32-bit integer, 2147483647, and "nan" compares false with any limit, so a
            // check for too large or too small alone would let it through.
            std::vector<std::string> a = args(dir.file("table.txt"));
            a[at] = value;
            const Result r = dlinks_test::run_program(dir.path(), program, a, "");
            EXPECT_EQ(r.status, 1) << program << " " << value;
            EXPECT_EQ(r.out, "") << program << " " << value;
            // The message counts from 1: place 10 is reported as argument 11, and place 13 as
            // argument 14.
            EXPECT_NE(r.err.find(": Argument " + std::to_string(at + 1) +
                                 " is out of range: " + value + "\n"),
                      std::string::npos)
                << program << ": " << r.err;
        }
}

} // namespace
