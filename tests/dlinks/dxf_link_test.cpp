// The DXF link on drawings that ogr2ogr writes: its extents against ogrinfo's, its points drawn
// where they are under stock Ghostscript, its refusals and its wrapper.
#include "dlinks_support.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

using dlinks_test::Result;
using kestrum_test::TempDir;

// Each test gets its own drawing of three points and one line, converted by ogr2ogr. Both kinds of
// entity matter for the extents: the line sets the left (1000), the bottom (2000) and the top
// (2600), and the point at 1950 sets the right. Leaving out either kind would change the result.
class DxfLink : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string features;
        // The comma goes before every feature but the first. The line added afterwards starts with
        // its own comma and so relies on at least one point being there.
        for (const auto &[x, y] : points)
            features += std::string(features.empty() ? "" : ",") +
                        "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"Point\","
                        "\"coordinates\":[" +
                        std::to_string(x) + "," + std::to_string(y) + "]}}";
        features += ",{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":"
                    "\"LineString\",\"coordinates\":[[1000,2000],[1800,2600],[1900,2100]]}}";
        kestrum_test::write_file(dir.file("in.geojson"),
                                 "{\"type\":\"FeatureCollection\",\"features\":[" + features +
                                     "]}");
        kestrum_test::checked_command_output(
            "ogr2ogr -f DXF " + kestrum_test::shell_quote(dir.file("drawing.dxf")) + " " +
            kestrum_test::shell_quote(dir.file("in.geojson")));
    }
    // Tests replace words by index: 1 is the datum, 5 the rotation and 14 the drawing. The map
    // runs from 900 to 2000 across and from 1900 to 2700 up on a page of 550 x 400 cells, which is
    // 2 metres a cell both ways.
    std::vector<std::string> args(const char *command, const char *rotation = "0") {
        return {command,  "WGS84", "SUTM55", "EN",   "METERS",
                rotation, "900",   "2700",   "2000", "1900",
                "550",    "400",   "72",     "72",   dir.file("drawing.dxf")};
    }
    const std::vector<std::pair<int, int>> points = {{1100, 2100}, {1700, 2300}, {1950, 2550}};
    TempDir dir;
};

TEST_F(DxfLink, ExtentsAreOgrinfosAndEndMultiExtent) {
    const std::string info = kestrum_test::checked_command_output(
        "ogrinfo -so -ro " + kestrum_test::shell_quote(dir.file("drawing.dxf")) + " entities");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        info, m, std::regex(R"(Extent: \(([-0-9.]+), ([-0-9.]+)\) - \(([-0-9.]+), ([-0-9.]+)\))")))
        << info;
    std::vector<std::string> raw = args("MapInfo");
    // With the datum "raw" the answer names WGS84 and LOCAL, not the SUTM55 of the command line.
    // The command is given in mixed case and comes back in lower case.
    raw[1] = "raw";
    const Result r = dlinks_test::run_program(dir.path(), "ksmps_dxf", raw, "");
    ASSERT_EQ(r.status, 0) << r.err;
    double x1, y1, x2, y2;
    ASSERT_EQ(std::sscanf(r.out.c_str(),
                          "\"mapinfo\" \"WGS84\" \"LOCAL\" \"EN\" \"METERS\" 0 %lf %lf %lf %lf",
                          &x1, &y1, &x2, &y2),
              4)
        << r.out;
    EXPECT_DOUBLE_EQ(x1, std::stod(m[1]));
    // The link answers the top left corner first, ogrinfo the lower left, so the y values are
    // taken from the fourth group and then the second.
    EXPECT_DOUBLE_EQ(y1, std::stod(m[4]));
    EXPECT_DOUBLE_EQ(x2, std::stod(m[3]));
    EXPECT_DOUBLE_EQ(y2, std::stod(m[2]));
    // The ending is 7 characters with its blank and line end. The scan above has already shown
    // that the output is longer than that.
    EXPECT_EQ(r.out.substr(r.out.size() - 7), " MULTI\n");
}

TEST_F(DxfLink, DrawsThePointsWhereTheyAreAndRefusesRotatedMaps) {
    // A colour other than white is asked for because painted() counts every cell that is not pure
    // white as ink.
    const Result r = dlinks_test::run_program(dir.path(), "ksmps_dxf", args("postscript"), "",
                                              {"KSM_OVERLAY_COLOR=ff0000"});
    ASSERT_EQ(r.status, 0) << r.err;
    const dlinks_test::Picture p =
        dlinks_test::stock_gs(dir.path(), r.out + "showpage\n", 550, 400);
    ASSERT_EQ(p.status, 0);
    ASSERT_EQ(p.width, 550);
    for (const auto &[x, y] : points) {
        // The divisions leave no remainder for these points: (1100, 2100) gives cell 100, 100,
        // which is row 299 from the top. Two cells to either side on that row are searched, and
        // these stay inside the page for all three points.
        const int cx = (x - 900) / 2, cy = (y - 1900) / 2; // 0.5 cells a metre
        bool inked = false;
        for (int d = -2; d <= 2; ++d)
            inked = inked || p.painted(cx + d, 399 - cy);
        EXPECT_TRUE(inked) << x << " " << y;
    }
    const Result rotated =
        dlinks_test::run_program(dir.path(), "ksmps_dxf", args("postscript", "0.5"), "");
    EXPECT_EQ(rotated.status, 1);
    EXPECT_EQ(rotated.out, "");
    EXPECT_EQ(rotated.err, "ksmps_dxf: Only map projections with 0 rotation are supported\n");
    // One command line serves for several failures: first a path where no file exists, then a file
    // that exists but is no drawing. The two must give different messages.
    std::vector<std::string> missing = args("postscript");
    missing[14] = dir.file("none.dxf");
    const Result none = dlinks_test::run_program(dir.path(), "ksmps_dxf", missing, "");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("Could not open input dataset '" + dir.file("none.dxf") + "'"),
              std::string::npos);
    kestrum_test::write_file(dir.file("text.dxf"), "not a drawing\n");
    missing[14] = dir.file("text.dxf");
    const Result text = dlinks_test::run_program(dir.path(), "ksmps_dxf", missing, "");
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.err,
              "ksmps_dxf: Input file '" + dir.file("text.dxf") + "' is not in .dxf format\n");
    const Result unknown = dlinks_test::run_program(dir.path(), "ksmps_dxf", args("draw"), "");
    EXPECT_EQ(unknown.err, "ksmps_dxf: unknown link command: draw\n");

    // The wrapper clips, colours and runs the link with its arguments as they stand.
    const Result wrapped = dlinks_test::run_program(dir.path(), "dl_dxfwrap", args("postscript"),
                                                    "", {"KSM_OVERLAY_COLOR=ff0000"});
    ASSERT_EQ(wrapped.status, 0) << wrapped.err;
    // The link's own output has to appear unchanged between the wrapper's opening and its closing
    // GR. The comparison holds only because both runs get the same arguments and the same overlay
    // colour.
    EXPECT_EQ(wrapped.out, "Clip\n{\nKSM_BBOX_BLX neg KSM_BBOX_BLY neg translate\nKSM_LINEPATH "
                           "clip\nKSM_BBOX_BLX KSM_BBOX_BLY translate\n} if\n\nVectorColor "
                           "setrgbcolor\n" +
                               r.out + "GR\n");
    // By now the command line names text.dxf, so this shows that the link's failure reaches the
    // wrapper's exit status.
    const Result failed = dlinks_test::run_program(dir.path(), "dl_dxfwrap", missing, "");
    EXPECT_EQ(failed.status, 1);
}

// Entities far off the page are drawn at the end of the integer range, not turned into an
// integer beyond it: a line's end, a circle's radius, a text's size and rotation.
TEST_F(DxfLink, EntitiesFarOffThePageStayAtTheEndOfTheIntegerRange) {
    // A DXF file alternates a group code and its value, one to a line. Here 10 and 20 are the
    // start, centre or insertion point, 11 and 21 the line's end, 40 the radius or text height, 50
    // the text's rotation and 1 the text itself. The drawing is written by hand to put exact
    // extreme values into those groups.
    kestrum_test::write_file(dir.file("far.dxf"),
                             "0\nSECTION\n2\nENTITIES\n"
                             "0\nLINE\n8\n0\n10\n1000\n20\n2000\n11\n1e30\n21\n-1e30\n"
                             "0\nCIRCLE\n8\n0\n10\n1000\n20\n2000\n40\n1e300\n"
                             "0\nTEXT\n8\n0\n10\n1000\n20\n2000\n40\n1e30\n50\n-1e30\n1\nfar\n"
                             "0\nENDSEC\n0\nEOF\n");
    std::vector<std::string> far = args("postscript");
    far[14] = dir.file("far.dxf");
    const Result r = dlinks_test::run_program(dir.path(), "ksmps_dxf", far, "");
    ASSERT_EQ(r.status, 0) << r.err;
    // The start (1000, 2000) is on the page at (1000 - 900) / 2 = 50 and (2000 - 1900) / 2 = 50.
    // Each coordinate of the end is limited on its own, x to the largest 32-bit integer and y to
    // the smallest, so the signs survive.
    EXPECT_NE(r.out.find("50 50 PS\n2147483647 -2147483648  LT\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" 2147483647 CR\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2147483647 TS "), std::string::npos) << r.out;
    // The rotation of -1e30 stops at the lower limit, while the text's position stays at the
    // ordinary 50 50.
    EXPECT_NE(r.out.find("GS (far) -2147483648 50 50 T GR\n"), std::string::npos) << r.out;
}

} // namespace
