// The ARC/INFO coverage link on the coverage make_coverage.py writes: its extents against
// ogrinfo's, its arcs drawn where ogrinfo puts their vertices under stock Ghostscript, and its
// refusals.
#include "dlinks_support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <regex>

namespace {

using dlinks_test::Result;
using kestrum_test::TempDir;

// Each test gets a folder of its own with a freshly written coverage workspace in "ws". The tests
// start from one valid command line and change single words of it, so a refusal can be traced to
// the word that was changed.
class CoverageLink : public ::testing::Test {
  protected:
    void SetUp() override {
        // KESTRUM_SOURCE_DIR must be set in the environment, as the script's path is built from
        // it.
        kestrum_test::checked_command_output(
            "python3 " +
            kestrum_test::shell_quote(std::string(getenv("KESTRUM_SOURCE_DIR")) +
                                      "/tests/support/make_coverage.py") +
            " " + kestrum_test::shell_quote(dir.file("ws")) + " plain big single");
    }
    // The order of the words matters, because tests replace them by index: 5 is the rotation, 6 to
    // 9 the left, top, right and bottom of the map, 10 and 11 the page's cells, 12 and 13 the
    // resolution, and 14 the workspace, cover and a number parted by '|'. The map spans 120 units
    // over 600 cells, so one unit is 5 cells.
    std::vector<std::string> args(const char *command, const char *type = "EN",
                                  const char *rotation = "0") {
        return {command,  "WGS84", "SUTM55", type,  "METERS",
                rotation, "-10",   "110",    "110", "-10",
                "600",    "600",   "72",     "72",  dir.file("ws") + "|roads|2"};
    }
    TempDir dir;
};

TEST_F(CoverageLink, ExtentsAreOgrinfosExtentOfTheArcs) {
    const std::string info = kestrum_test::checked_command_output(
        "ogrinfo -so -ro " + kestrum_test::shell_quote(dir.file("ws/roads")) + " ARC");
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(info, m,
                          std::regex(R"(Extent: \(([-0-9.]+), ([-0-9.]+)\) - \(([-0-9.]+), )"
                                     R"(([-0-9.]+)\))")))
        << info;
    // The link must find the extents in the coverage itself: the corners on its command line are
    // -10 and 110, and ogrinfo's values are what is expected back.
    const Result r = dlinks_test::run_program(dir.path(), "ksmps_arc_info", args("mapinfo"), "");
    ASSERT_EQ(r.status, 0) << r.err;
    double x1, y1, x2, y2;
    char datum[64];
    // The width 63 leaves room for the end of the text in datum[64]. Five conversions mean that
    // the datum and all four corners were read. Text after the last number is not looked at here,
    // hence the separate search for MULTI.
    ASSERT_EQ(std::sscanf(r.out.c_str(),
                          "\"mapinfo\" \"%63[^\"]\" \"SUTM55\" \"EN\" \"METERS\" 0 "
                          "%lf %lf %lf %lf",
                          datum, &x1, &y1, &x2, &y2),
              5)
        << r.out;
    EXPECT_STREQ(datum, "WGS84");
    EXPECT_DOUBLE_EQ(x1, std::stod(m[1]));
    // ogrinfo gives the lower left corner and then the upper right, while the link answers top
    // left and then bottom right. So the y values cross over: y1 is the fourth group and y2 the
    // second.
    EXPECT_DOUBLE_EQ(y1, std::stod(m[4]));
    EXPECT_DOUBLE_EQ(x2, std::stod(m[3]));
    EXPECT_DOUBLE_EQ(y2, std::stod(m[2]));
    EXPECT_EQ(r.out.find("MULTI"), std::string::npos);

    // Without a parameter string the command line's corners are the answer.
    std::vector<std::string> short_line = args("mapinfo");
    short_line.pop_back();
    const Result bare = dlinks_test::run_program(dir.path(), "ksmps_arc", short_line, "");
    EXPECT_EQ(bare.status, 0) << bare.err;
    EXPECT_NE(bare.out.find(" 0 -10.000000 110.000000 110.000000 -10.000000 600 600 72 72 \"\""),
              std::string::npos)
        << bare.out;
}

TEST_F(CoverageLink, DrawsTheArcsWhereTheirVerticesAre) {
    const Result r =
        dlinks_test::run_program(dir.path(), "ksmps_arc_info_full", args("POSTSCRIPT"), "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The page defines from72pt ahead of the link's output. At 72 dpi it multiplies by 72 / 72 and
    // leaves lengths as they are.
    const dlinks_test::Picture p = dlinks_test::stock_gs(
        dir.path(), "/from72pt { 72 72 div mul } def\n" + r.out + "showpage\n", 600, 600);
    ASSERT_EQ(p.status, 0);
    // stock_gs leaves the width at 0 when the picture could not be read whole, so this also keeps
    // painted() from indexing an empty picture.
    ASSERT_EQ(p.width, 600);
    // Every arc vertex ogrinfo reports, and the middle of every segment, is inked.
    const std::string info = kestrum_test::checked_command_output(
        "ogrinfo -ro " + kestrum_test::shell_quote(dir.file("ws/roads")) + " ARC");
    std::vector<std::pair<double, double>> points;
    const std::regex line(R"(LINESTRING \(([^)]*)\))");
    for (auto it = std::sregex_iterator(info.begin(), info.end(), line);
         it != std::sregex_iterator(); ++it) {
        std::vector<std::pair<double, double>> v;
        std::string coords = (*it)[1];
        // Splits "x y,x y" at the commas. The last pair has none, so its end is the end of the
        // text and start then passes the size, which ends the loop.
        for (size_t start = 0; start < coords.size();) {
            size_t end = coords.find(',', start);
            if (end == std::string::npos)
                end = coords.size();
            double x, y;
            if (std::sscanf(coords.c_str() + start, "%lf %lf", &x, &y) == 2)
                v.emplace_back(x, y);
            start = end + 1;
        }
        for (size_t i = 0; i < v.size(); ++i) {
            points.push_back(v[i]);
            // The middles tell drawn lines from mere marks at the vertices. The last vertex has no
            // segment after it.
            if (i + 1 < v.size())
                points.emplace_back((v[i].first + v[i + 1].first) / 2,
                                    (v[i].second + v[i + 1].second) / 2);
        }
    }
    // Without this floor the loop below would pass on an empty list, for instance if ogrinfo's
    // wording no longer matched the pattern.
    ASSERT_GE(points.size(), 10u);
    for (const auto &[x, y] : points) {
        // Map units become cells counted from the lower left corner: (0, 0) falls in cell 50, 50.
        // The picture's rows run from the top, so that is row 599 - 50 = 549. Ink up to two cells
        // away in either direction is accepted, which leaves room for rounding and line width.
        const int cx = static_cast<int>(std::floor((x + 10) * 5)),
                  cy = static_cast<int>(std::floor((y + 10) * 5));
        bool inked = false;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (cx + dx >= 0 && cx + dx < 600 && 599 - (cy + dy) >= 0 && cy + dy < 600)
                    inked = inked || p.painted(cx + dx, 599 - (cy + dy));
        EXPECT_TRUE(inked) << x << " " << y;
    }
    EXPECT_NE(r.out.find("(Hello) "), std::string::npos);
}

TEST_F(CoverageLink, RefusesWhatItCannotDraw) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    std::vector<std::string> same = args("postscript");
    // Only the bottom is made equal to the top. The left and right still differ, so equality in
    // one direction is enough for the refusal.
    same[9] = same[7];
    std::vector<std::string> empty = args("postscript");
    // The word is emptied and not left off, so the command line keeps its 15 words.
    empty[14] = "";
    std::vector<std::string> missing = args("postscript");
    missing[14] = dir.file("ws") + "|nothere|1";
    const Case cases[] = {
        {args("postscript", "LL"),
         "ksmps_arc_info: Only Easting / Northing map projections are supported\n"},
        {args("postscript", "EN", "0.5"),
         "ksmps_arc_info: Only map projections with 0 rotation are supported\n(0.500000 "
         "rotation was specified)\n"},
        {same, "ksmps_arc_info: The Top-Left and Bottom-Right corners must be different\n"},
        {args("draw"), "ksmps_arc_info: unknown link command: draw\n"},
        {empty, "ksmps_arc_info: a null workspace path was given\n"},
        {missing, "ksmps_arc_info: opening the cover 'nothere' has failed with error:\n\n"},
    };
    for (const Case &c : cases) {
        const Result r = dlinks_test::run_program(dir.path(), "ksmps_arc_info", c.args, "");
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.out, "") << c.message;
        // Only the beginning is compared, because the message about a cover that does not open
        // ends with a blank line after which more text may follow.
        EXPECT_EQ(r.err.substr(0, c.message.size()), c.message);
    }
}

} // namespace
