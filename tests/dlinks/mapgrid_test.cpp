// The map grid links: easting/northing labels, latitude/longitude ticks and labels judged with
// cs2cs, given spacings, grids too small to draw, and every role's page under stock Ghostscript.
#include "dlinks_support.h"
#include "mapgrid.h"
#include "proj_tools.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using dlinks_test::Result;
using kestrum_test::TempDir;

// A 10 km square of UTM zone 55 south on 1000 x 1000 cells at 100 dots per inch.
std::vector<std::string> square(const std::string &parameters = "") {
    return {"POSTSCRIPT", "WGS84",   "SUTM55", "EN",   "METERS", "0",   "320000",  "5910000",
            "330000",     "5900000", "1000",   "1000", "100",    "100", parameters};
}

// The data lines of the loop block whose head contains `head`, as rows of numbers.
std::vector<std::vector<double>> loop_lines(const std::string &ps, const std::string &head) {
    std::vector<std::vector<double>> rows;
    size_t at = ps.find(head);
    if (at == std::string::npos)
        return rows;
    at = ps.find("} loop\n", at);
    std::istringstream in(ps.substr(at + 7));
    for (std::string line; std::getline(in, line) && line != "%%EOF";) {
        std::istringstream words(line);
        std::vector<double> row;
        for (double v; words >> v;)
            row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

// Canvas fractions of the square to UTM and, through cs2cs, to longitude and latitude.
std::vector<kestrum_test::Point3> to_ll(const std::vector<std::vector<double>> &rows) {
    std::vector<kestrum_test::Point3> en;
    for (const std::vector<double> &r : rows)
        en.push_back({320000 + r[0] * 10000, 5900000 + r[1] * 10000, 0});
    return kestrum_test::cs2cs("+proj=utm +zone=55 +south +datum=WGS84",
                               "+proj=longlat +datum=WGS84", en);
}

double off_multiple(double value, double step) {
    const double k = value / step;
    return std::fabs(k - std::round(k)) * step;
}

std::string page(const std::string &ps) {
    return "/WidthI 1000 def /HeightI 1000 def /from72pt { 100 72 div mul } def\n" + ps +
           "showpage\n";
}

TEST(MapGrids, EastingNorthingLabelsRunInThousands) {
    TempDir dir;
    const Result r = dlinks_test::run_program(dir.path(), "ksmps_en_grid", square(), "");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto north = loop_lines(r.out, "setntextclip\n{%loop through x/y Easting pairs");
    std::vector<double> values;
    for (const auto &row : north)
        values.push_back(row.at(2));
    std::vector<double> expected;
    for (double v = 5900000; v <= 5909000; v += 1000)
        expected.push_back(v);
    EXPECT_EQ(values, expected);
    const auto east = loop_lines(r.out, "setetextclip\n{%loop through x/y Easting pairs");
    ASSERT_EQ(east.size(), 9u);
    EXPECT_EQ(east.front().at(2), 321000);
    const dlinks_test::Picture p = dlinks_test::stock_gs(dir.path(), page(r.out), 1000, 1000);
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.width, 1000);

    // "1,000" is a spacing of 1000; "2500" one of 2500.
    const Result given = dlinks_test::run_program(dir.path(), "ksmps_en_tgrid", square("2500"), "");
    ASSERT_EQ(given.status, 0) << given.err;
    const auto ticks = loop_lines(given.out, "{%loop through x/y pairs");
    ASSERT_FALSE(ticks.empty());
    for (const auto &t : ticks) {
        EXPECT_NEAR(off_multiple(t[0] * 10000, 2500), 0, 1e-2);
        EXPECT_NEAR(off_multiple(t[1] * 10000, 2500), 0, 1e-2);
    }
    EXPECT_EQ(given.out.find(" PE\n"), std::string::npos) << "a tick grid draws no lines";
    const Result lines = dlinks_test::run_program(dir.path(), "ksmps_en_grid", square("2500"), "");
    EXPECT_NE(lines.out.find(" PE\n"), std::string::npos);
}

TEST(MapGrids, LatitudeLongitudeTicksAndLabelsAgreeWithCs2cs) {
    TempDir dir;
    const Result r = dlinks_test::run_program(dir.path(), "ksmps_ll_grid", square(), "");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto ticks = loop_lines(r.out, "{%loop through x/y pairs");
    ASSERT_GT(ticks.size(), 20u);
    const auto ll = to_ll(ticks);
    // The automatic spacing of this square is 20 seconds of arc.
    const double step = 20.0 / 3600, tolerance = 0.3 / 3600;
    for (const auto &p : ll) {
        EXPECT_LT(off_multiple(p[0], step), tolerance) << p[0];
        EXPECT_LT(off_multiple(p[1], step), tolerance) << p[1];
    }
    const auto labels = loop_lines(r.out, "{%loop through x/y Latitude pairs");
    ASSERT_GT(labels.size(), 5u);
    const auto at = to_ll(labels);
    for (size_t i = 0; i < labels.size(); ++i)
        EXPECT_NEAR(labels[i][2], at[i][1], tolerance) << i;
    const dlinks_test::Picture p = dlinks_test::stock_gs(dir.path(), page(r.out), 1000, 1000);
    EXPECT_EQ(p.status, 0);

    const Result two =
        dlinks_test::run_program(dir.path(), "ksmps_ll_tgrid", square("2 minute"), "");
    ASSERT_EQ(two.status, 0) << two.err;
    const auto wide = to_ll(loop_lines(two.out, "{%loop through x/y pairs"));
    ASSERT_GE(wide.size(), 4u);
    for (const auto &q : wide) {
        EXPECT_LT(off_multiple(q[0], 2.0 / 60), tolerance) << q[0];
        EXPECT_LT(off_multiple(q[1], 2.0 / 60), tolerance) << q[1];
    }

    // A GEODETIC map's eastings and northings are degrees, and the map is linear in them: from
    // 170 to 190 degrees east and 10 to 40 south on 400 x 600 cells, the spacing is 16000
    // seconds of arc and every label shows, in degrees, the place where it stands.
    const std::vector<std::string> geodetic = {"POSTSCRIPT", "WGS84", "GEODETIC", "EN",  "natural",
                                               "0",          "170",   "-10",      "190", "-40",
                                               "400",        "600",   "100",      "100", ""};
    const Result world = dlinks_test::run_program(dir.path(), "ksmps_ll_grid", geodetic, "");
    ASSERT_EQ(world.status, 0) << world.err;
    const double wide_step = 16000.0 / 3600;
    const auto north = loop_lines(world.out, "{%loop through x/y Latitude pairs");
    const auto east = loop_lines(world.out, "{%loop through x/y Longitude pairs");
    ASSERT_EQ(north.size(), 7u);
    ASSERT_EQ(east.size(), 4u);
    for (const auto &n : north) {
        EXPECT_NEAR(n.at(2), -40 + n.at(1) * 30, 1e-4);
        EXPECT_LT(off_multiple(n.at(2), wide_step), 1e-4) << n.at(2);
    }
    for (const auto &e : east) {
        EXPECT_NEAR(e.at(2), 170 + e.at(0) * 20, 1e-4);
        EXPECT_LT(off_multiple(e.at(2), wide_step), 1e-4) << e.at(2);
    }
    const auto world_ticks = loop_lines(world.out, "{%loop through x/y pairs");
    EXPECT_EQ(world_ticks.size(), north.size() * east.size());
}

// The polylines of a grid-lines block: each line's points in canvas cells from the bottom.
std::vector<std::vector<std::array<double, 2>>> grid_lines(const std::string &ps) {
    std::vector<std::vector<std::array<double, 2>>> lines;
    size_t at = ps.find("1 from72pt setlinewidth\n");
    if (at == std::string::npos)
        return lines;
    std::istringstream in(ps.substr(at + 24, ps.find("%\ngrestore", at) - at - 24));
    std::vector<double> numbers;
    for (std::string word; in >> word;) {
        if (word == "PS")
            lines.emplace_back();
        if (word == "PS" || word == "PM") {
            EXPECT_EQ(numbers.size(), 2u) << word;
            if (numbers.size() == 2 && !lines.empty())
                lines.back().push_back({numbers[0], numbers[1]});
            numbers.clear();
        } else if (word != "PE") {
            numbers.push_back(std::stod(word));
        }
    }
    return lines;
}

// The grid lines run through multiples of the spacing: easting/northing ones straight and
// where Ghostscript draws them, latitude/longitude ones where cs2cs puts those multiples.
TEST(MapGrids, GridLinesRunThroughMultiplesOfTheSpacing) {
    TempDir dir;
    const Result en = dlinks_test::run_program(dir.path(), "ksmps_en_grid", square(), "");
    ASSERT_EQ(en.status, 0) << en.err;
    const auto en_lines = grid_lines(en.out);
    // Nine lines across at 321000 to 329000 and ten up at 5900000 to 5909000.
    ASSERT_EQ(en_lines.size(), 19u);
    for (const auto &line : en_lines) {
        ASSERT_GE(line.size(), 2u);
        for (const auto &p : line) {
            const double e = 320000 + p[0] * 10, n = 5900000 + p[1] * 10;
            // Cells are truncated to whole ones: 10 m.
            EXPECT_TRUE(off_multiple(e, 1000) <= 10 || off_multiple(n, 1000) <= 10)
                << e << " " << n;
        }
    }
    const dlinks_test::Picture p = dlinks_test::stock_gs(dir.path(), page(en.out), 1000, 1000);
    ASSERT_EQ(p.status, 0);
    ASSERT_EQ(p.width, 1000);
    // Inside the label margins, half way between the lines across: the lines up at every 100th
    // column and nothing half way between them.
    int on = 0, between = 0;
    for (int row = 250; row < 800; row += 100)
        for (int k = 1; k <= 9; ++k) {
            on += p.painted(k * 100, row) || p.painted(k * 100 - 1, row);
            between += p.painted(k * 100 - 50, row);
        }
    EXPECT_EQ(on, 9 * 6);
    EXPECT_EQ(between, 0);

    const Result ll = dlinks_test::run_program(dir.path(), "ksmps_ll_grid", square(), "");
    ASSERT_EQ(ll.status, 0) << ll.err;
    const auto ll_lines = grid_lines(ll.out);
    ASSERT_GT(ll_lines.size(), 10u);
    std::vector<std::vector<double>> fractions;
    for (const auto &line : ll_lines)
        for (const auto &q : line)
            fractions.push_back({q[0] / 1000, q[1] / 1000});
    const auto at = to_ll(fractions);
    // 20 seconds of arc; a truncated cell is up to 10 m, half a second of arc here.
    const double step = 20.0 / 3600, tolerance = 0.6 / 3600;
    // Each line is sampled at the intersections: both coordinates are multiples.
    for (const auto &q : at) {
        EXPECT_LT(off_multiple(q[0], step), tolerance) << q[0];
        EXPECT_LT(off_multiple(q[1], step), tolerance) << q[1];
    }
}

TEST(MapGrids, SpacingsRolesAndGridsTooSmallToDraw) {
    using dlinks::mapgrid::parameter_spacing;
    EXPECT_EQ(parameter_spacing("1,000"), 1000);
    EXPECT_DOUBLE_EQ(parameter_spacing("2 minute"), 2.0 / 60);
    EXPECT_DOUBLE_EQ(parameter_spacing("30 Seconds"), 30.0 / 3600);
    EXPECT_EQ(parameter_spacing(""), 0);
    EXPECT_EQ(parameter_spacing("grid"), 0);
    EXPECT_EQ(dlinks::mapgrid::role_of_name("/x/KSMPS_LL_TGRID"), dlinks::mapgrid::kLatLongTicks);
    EXPECT_EQ(dlinks::mapgrid::role_of_name("dl_mapgrid"), dlinks::mapgrid::kImageGrid);

    TempDir dir;
    // Every role draws a page that stock gs runs without an error.
    kestrum_test::write_file(dir.file("cells.kss"),
                             "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= "
                             "KSStorage\n\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n"
                             "\tCoordinateSpace Begin\n\t\tDatum\t= \"WGS84\"\n\t\tProjection\t= "
                             "\"SUTM55\"\n\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n"
                             "\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n"
                             "\t\tCellInfo Begin\n\t\t\tXdimension\t= 100\n\t\t\tYdimension\t= "
                             "100\n\t\tCellInfo End\n\t\tNrOfLines\t= 100\n\t\tNrOfCellsPerLine\t= "
                             "100\n\t\tRegistrationCoord Begin\n\t\t\tEastings\t= 320000\n"
                             "\t\t\tNorthings\t= 5910000\n\t\tRegistrationCoord End\n"
                             "\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n");
    for (const char *role :
         {"ksmps_cell_grid", "ksmps_cell_tgrid", "ksmps_image_grid", "ksmps_image_tgrid",
          "ksmps_en_grid", "ksmps_en_tgrid", "ksmps_ll_grid", "ksmps_ll_tgrid"}) {
        const bool cells = std::string(role).find("cell") != std::string::npos;
        const Result r = dlinks_test::run_program(dir.path(), role,
                                                  square(cells ? dir.file("cells.kss") : ""), "");
        ASSERT_EQ(r.status, 0) << role << r.err;
        ASSERT_NE(r.out.find("%% End of Postscript"), std::string::npos) << role;
        const dlinks_test::Picture p = dlinks_test::stock_gs(dir.path(), page(r.out), 1000, 1000);
        EXPECT_EQ(p.status, 0) << role;
        int painted = 0;
        for (int y = 0; y < 1000; y += 3)
            for (int x = 0; x < 1000; x += 3)
                painted += p.painted(x, y);
        EXPECT_GT(painted, 100) << role;
    }
    // A cell grid of four ticks across writes nothing at all: 11 cells on a canvas of 100.
    std::vector<std::string> tiny = square(dir.file("cells.kss"));
    tiny[8] = "321100";
    tiny[9] = "5908900";
    tiny[10] = tiny[11] = "100";
    const Result none = dlinks_test::run_program(dir.path(), "ksmps_cell_grid", tiny, "");
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out, "");
    // Coordinates whose last digit is worth more than half a step (three steps of 2^14 m at
    // 10^20 m) end their labels at the ticks, and a spacing that would give more ticks than
    // the integers hold draws nothing.
    std::vector<std::string> far = square();
    far[6] = far[9] = "100000000000000000000";
    far[7] = far[8] = "100000000000000049152";
    const Result beyond = dlinks_test::run_program(dir.path(), "ksmps_en_grid", far, "", {}, 30);
    EXPECT_EQ(beyond.status, 0) << beyond.err;
    EXPECT_LE(loop_lines(beyond.out, "setntextclip\n{%loop through x/y Easting pairs").size(), 50u);
    const Result fine = dlinks_test::run_program(dir.path(), "ksmps_en_grid", square("1e-300"), "");
    EXPECT_EQ(fine.status, 0) << fine.err;
    EXPECT_EQ(fine.out, "");
    // A canvas size or resolution beyond the integers is refused, not converted.
    for (const auto &[at, value] : std::initializer_list<std::pair<size_t, const char *>>{
             {10, "3e9"}, {11, "-1e300"}, {12, "3200002592"}, {13, "nan"}}) {
        std::vector<std::string> huge = square();
        huge[at] = value;
        const Result r = dlinks_test::run_program(dir.path(), "ksmps_en_grid", huge, "");
        EXPECT_EQ(r.status, 1) << value;
        EXPECT_EQ(r.out, "") << value;
        EXPECT_EQ(r.err, "ksmps_en_grid: Argument " + std::to_string(at + 1) +
                             " is out of range: " + value + "\n")
            << r.err;
    }
    std::vector<std::string> short_line = square();
    short_line.pop_back();
    const Result few = dlinks_test::run_program(dir.path(), "ksmps_en_grid", short_line, "");
    EXPECT_EQ(few.status, 1);
    EXPECT_EQ(few.out, "");
    EXPECT_EQ(few.err, "ksmps_en_grid: Wrong number of arguments, expected 16, received 15.\n");
}

} // namespace
