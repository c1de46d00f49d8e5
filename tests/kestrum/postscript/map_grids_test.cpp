// Map grids: spacing texts, automatic spacing, EN and LL tick points, lines and edge labels,
// refused spaces, and the grids drawn by Ghostscript.

#include "kestrum/platform/error.h"
#include "kestrum/postscript/map_grids.h"
#include "map_page.h"
#include "postscript/grid_internal.h"
#include "proj_tools.h"
#include "ps_render.h"

#include <cmath>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ps_test::kBottom;
using ps_test::kLeft;
using ps_test::kRight;
using ps_test::kTop;
using ps_test::MapPage;

// A text is a number followed by an optional unit. Seconds and minutes are divided down to
// degrees, while metres, degrees and bare numbers stay as they are. Thousands commas are skipped,
// case does not matter, and a unit is recognised by its beginning, as "secondsplus" shows.
TEST(GridSpacing, TextsSetTheSpacingInTheirUnits) {
    MapPage page;
    const struct {
        const char *text;
        double expected;
    } cases[] = {{"1,000 m", 1000},
                 {"30 second", 30.0 / 3600},
                 {"5 Minutes", 5.0 / 60},
                 {"2.5 degrees", 2.5},
                 {"VARIABLE", 0},
                 {"250", 250},
                 {"12 secondsplus", 12.0 / 3600}};
    for (const auto &c : cases) {
        // No case expects -1, so a call that left the spacing alone would show, even for VARIABLE,
        // which has to store 0.
        page.link.grid_spacing_x = -1;
        grid_set_grid_spacing(&page.out.ps, c.text, c.text);
        EXPECT_DOUBLE_EQ(page.link.grid_spacing_x, c.expected) << c.text;
        EXPECT_DOUBLE_EQ(page.link.grid_spacing_y, c.expected) << c.text;
    }
    page.link.grid_spacing_x = 7;
    grid_set_grid_spacing(&page.out.ps, "metres", "");
    EXPECT_EQ(page.link.grid_spacing_x, 7); // no number: unchanged
    // An unknown unit of any length leaves the number unscaled, and a null text for the other axis
    // is accepted.
    const std::string long_unit = "3 " + std::string(500, 'u');
    grid_set_grid_spacing(&page.out.ps, long_unit.c_str(), nullptr);
    EXPECT_EQ(page.link.grid_spacing_x, 3);
}

// The arguments are the ground extent, its size in device units and the resolution. Half an inch
// at 300 dpi is 150 units. The spacing starts at a power of ten and doubles until the lines are
// far enough apart: 12000 over 2000 units at 1000 gives 12 intervals of 167 units, which is
// enough.
TEST(GridSpacing, AutomaticSpacingKeepsLinesHalfAnInchApart) {
    using kestrum::postscript::grid_auto_spacing;
    EXPECT_EQ(grid_auto_spacing(12000, 2000, 300), 1000);
    EXPECT_EQ(grid_auto_spacing(60000, 2000, 300), 8000); // 60 > 50, 30 > 25, 15 too close
    EXPECT_EQ(grid_auto_spacing(12000, 1000, 300), 2000); // 12 intervals too close, 6 not
    // An item without extent gets spacing 0, not an endless search or a division by zero.
    EXPECT_EQ(grid_auto_spacing(0, 1000, 300), 0);
    // A decade of arc seconds for latitude/longitude grids.
    const double rad = 3.141592653589793 / 180;
    // Extent and result are in radians. 0.1 degree is 360 seconds: steps of 10 and 20 seconds
    // leave 56 and 111 units between lines, 40 seconds leaves 222.
    EXPECT_NEAR(kestrum::postscript::grid_auto_spacing_ll(0.1 * rad, 2000, 300) / rad, 40.0 / 3600,
                1e-12); // 10 seconds, doubled twice
}

// One device unit is 10 m from the page's lower left corner, so x = 501000 becomes 100. Lines on
// the left, right and top edges get no ticks, while the bottom edge does: 9 columns by 10 rows
// make 90. Each entry holds x, y, the rotation and the rotation plus 90.
TEST(MapGrid, EnTicksLieOnTheGridAtTheirDevicePositions) {
    MapPage page;
    page.link.grid_spacing_x = page.link.grid_spacing_y = 1000;
    ASSERT_EQ(grid_gen_grid(&page.out.ps, GRID_EN_LINES_TICKS, kLeft, kTop, kRight, kBottom), 0);
    const std::string text = page.out.text();
    EXPECT_NE(text.find("/KSM_GRID_TYPE (ENLineGrid) def\n/KSM_GRID_LINES {\n"), std::string::npos);
    EXPECT_NE(text.find("/KSM_GRID_TYPE (ENTickGrid) def\n"), std::string::npos);
    const auto arrays = ps_test::tick_arrays(text);
    ASSERT_EQ(arrays.size(), 1u);
    ASSERT_EQ(arrays[0].size(), 90u); // x 501000 to 509000, y 6000000 to 6009000
    EXPECT_EQ(arrays[0][0], "100 0 0 90");
    EXPECT_EQ(arrays[0][89], "900 900 0 90");
    // The record is as it was.
    EXPECT_EQ(page.link.dshdr, page.header);
    EXPECT_EQ(page.link.TopLeftCorner.x, kLeft);
    EXPECT_EQ(page.link.grid_type, GRID_EN_LINES_TICKS);
}

// Columns run from x = 501000 to 510000 and rows from y = 6000000 to 6024000, 250 points in all.
// They split into 101 + 102 + 47: the first array closes one point earlier than a later full one.
TEST(MapGrid, TickPointsComeInArraysOf101Then102) {
    MapPage page;
    page.link.grid_spacing_x = page.link.grid_spacing_y = 1000;
    // 10 columns of 25 points.
    ASSERT_EQ(grid_gen_grid(&page.out.ps, GRID_EN_LINES_TICKS, kLeft, kBottom + 25000,
                            kLeft + 11000, kBottom),
              0);
    const auto arrays = ps_test::tick_arrays(page.out.text());
    ASSERT_EQ(arrays.size(), 3u);
    EXPECT_EQ(arrays[0].size(), 101u);
    EXPECT_EQ(arrays[1].size(), 102u);
    EXPECT_EQ(arrays[2].size(), 47u);
}

// Too fine a spacing is no error: the call returns 0 and still defines both names, so PostScript
// that uses them finds an empty array and an empty procedure.
TEST(MapGrid, TooManyLinesWriteEmptyDefinitions) {
    MapPage page;
    page.link.grid_spacing_x = page.link.grid_spacing_y = 1; // 10001 lines
    ASSERT_EQ(grid_gen_grid(&page.out.ps, GRID_EN_LINES_TICKS, kLeft, kTop, kRight, kBottom), 0);
    const std::string text = page.out.text();
    EXPECT_NE(text.find("/KSM_GRID_TICKPOINTS_INFO [[\n]] def\n"), std::string::npos);
    EXPECT_NE(text.find("/KSM_GRID_LINES {\n} def\n"), std::string::npos);
    EXPECT_EQ(text.find("_KSM_DRAW_GRID_LINE"), std::string::npos);
}

// The refusal must leave no trace: the link keeps its RAW space and its header, and no part of a
// grid reaches the output.
TEST(MapGrid, LatLongGridOverRawSpaceIsRefused) {
    CoordSpace raw{const_cast<char *>("RAW"),
                   const_cast<char *>("RAW"),
                   CoordSys_RAW,
                   const_cast<char *>("natural"),
                   0.0,
                   1.0};
    MapPage page(raw);
    EXPECT_EQ(grid_gen_grid(&page.out.ps, GRID_LL_LINES_TICKS, kLeft, kTop, kRight, kBottom), 16);
    EXPECT_NE(std::string(KSS_error_text())
                  .find("Cannot have a Lat/Long or Easting/Northing\ngrid over a RAW coordinate "
                        "space."),
              std::string::npos)
        << KSS_error_text();
    EXPECT_EQ(page.link.coordspace.coordinate_type, CoordSys_RAW);
    EXPECT_EQ(page.link.dshdr, page.header);
    EXPECT_EQ(page.out.text(), "");
}

// Every LL tick, taken back from its device position to longitude and latitude by PROJ, lies
// within a device unit of a whole minute of arc.
TEST(MapGrid, LatLongTicksLieOnWholeGridValues) {
    MapPage page;
    grid_set_grid_spacing(&page.out.ps, "1 minute", "1 minute");
    ASSERT_EQ(grid_gen_grid(&page.out.ps, GRID_LL_LINES_TICKS, kLeft, kTop, kRight, kBottom), 0);
    const std::string text = page.out.text();
    EXPECT_NE(text.find("/KSM_GRID_TYPE (LLTickGrid) def"), std::string::npos);
    const auto arrays = ps_test::tick_arrays(text);
    std::vector<kestrum_test::Point3> en;
    for (const auto &array : arrays)
        for (const std::string &e : array) {
            std::istringstream in(e);
            int dx, dy, r, r90;
            in >> dx >> dy >> r >> r90;
            EXPECT_EQ(r, 0);
            EXPECT_EQ(r90, 90);
            // Undoes the device mapping, 10 m per unit from the page's lower left corner, to get
            // back easting and northing for the check against whole minutes.
            en.push_back({kLeft + dx * 10.0, kBottom + dy * 10.0, 0});
        }
    ps_test::expect_on_whole_minutes(en);
}

// The item starts 1500 m inside the page, yet label positions count from the page's corner, not
// the item's: the line x = 502000 has its label at device x 200.
TEST(MapGrid, EnEdgeLabelsNameTheLinesCrossingEachEdge) {
    MapPage page;
    page.link.grid_spacing_x = page.link.grid_spacing_y = 2000;
    // An item inside the page: x 501500 to 508500, y 6001500 to 6008500.
    ASSERT_EQ(grid_gen_grid(&page.out.ps, GRID_EN_LABELS, 501500, 6008500, 508500, 6001500), 0);
    const std::string text = page.out.text();
    EXPECT_NE(text.find("/KSM_GRID_TYPE (ENTextGrid) def\n"), std::string::npos);
    // The fields are device x, device y, rotation, grid value, and whether the value is an x.
    // Labels of x lines are turned by 90 degrees, those of y lines stay level.
    std::regex entry(R"(\[(-?\d+) (-?\d+) (-?\d+) (-?[\d.]+) (true|false)\])");
    for (const char *edge : {"LEFT", "TOP", "RIGHT", "BOTTOM"}) {
        const std::string body =
            ps_test::definition(text, std::string("KSM_GRID_") + edge + "_LABELS_INFO");
        ASSERT_FALSE(body.empty()) << edge;
        std::vector<double> values;
        for (std::sregex_iterator i(body.begin(), body.end(), entry), e; i != e; ++i) {
            const int a = std::stoi((*i)[1]), b = std::stoi((*i)[2]);
            const double value = std::stod((*i)[4]);
            const bool is_x = (*i)[5] == "true";
            EXPECT_EQ(std::fmod(value, 2000), 0) << edge;
            // The label sits where its line crosses the edge.
            if (is_x) {
                // The tolerance of 10 m is one device unit, the most that whole device positions
                // can lose.
                EXPECT_NEAR(kLeft + a * 10.0, value, 10.0) << edge;
                EXPECT_EQ(std::stoi((*i)[3]), 90);
            } else {
                EXPECT_NEAR(kBottom + b * 10.0, value, 10.0) << edge;
                EXPECT_EQ(std::stoi((*i)[3]), 0);
            }
            values.push_back(value);
        }
        // Lines at 2000 m steps cross each 7000 m edge four times, each labelled once.
        EXPECT_EQ(values,
                  (std::vector<double>{edge[0] == 'L' || edge[0] == 'R' ? 6002000. : 502000.,
                                       edge[0] == 'L' || edge[0] == 'R' ? 6004000. : 504000.,
                                       edge[0] == 'L' || edge[0] == 'R' ? 6006000. : 506000.,
                                       edge[0] == 'L' || edge[0] == 'R' ? 6008000. : 508000.}))
            << edge;
    }
}

// The grid's own line procedure draws the lines where the grid values are.
TEST(MapGrid, GhostscriptDrawsTheGridLines) {
    // A 2500 m spacing puts lines at device positions 250, 500 and 750 on both axes inside the
    // page.
    MapPage page;
    page.link.grid_spacing_x = page.link.grid_spacing_y = 2500;
    ASSERT_EQ(grid_gen_grid(&page.out.ps, GRID_EN_LINES_TICKS, kLeft, kTop, kRight, kBottom), 0);
    // Needs KESTRUM set to an installation, since the macro file there has to define what the
    // grid's line procedure calls.
    const std::string macros =
        kestrum_test::read_file(std::string(getenv("KESTRUM")) + "/config/ksvecmacro.ksm");
    // The macros come first, then the definitions of the grid; only the last line executes the
    // procedure and puts out the page.
    const std::string ps = "%!\n" + macros + page.out.text() + "KSM_GRID_LINES showpage\n";
    const ps_test::Picture pic = ps_test::render(ps, 1000, 1000);
    ASSERT_EQ(pic.status, 0) << pic.output;
    // At 1000 by 1000 pixels one pixel is one device unit. The other coordinate of each dark point
    // lies off the grid lines, so only the line being tested can darken it.
    EXPECT_TRUE(pic.dark(250, 400));  // x = 502500
    EXPECT_TRUE(pic.dark(750, 600));  // x = 507500
    EXPECT_TRUE(pic.dark(600, 500));  // y = 6005000
    EXPECT_FALSE(pic.dark(400, 400)); // between lines
}

} // namespace
