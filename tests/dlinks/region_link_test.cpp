// The region link: a dataset's polygon region filled and outlined where its cells are under
// stock Ghostscript, a region "all" left out, names kept as text, and its refusals.
#include "dlinks_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using dlinks_test::Result;
using kestrum_test::TempDir;

// A raw 100 x 100 raster whose regions are a 40 x 40 cell square and "all" of it.
void write_regions(const std::string &path, const std::string &name) {
    kestrum_test::write_file(path, std::string(100 * 100, '\0'));
    kestrum_test::write_file(
        path + ".kss",
        "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
        "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n"
        "\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n"
        "\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n"
        "\t\tNrOfLines\t= 100\n\t\tNrOfCellsPerLine\t= 100\n\t\tNrOfBands\t= 1\n"
        "\t\tRegionInfo Begin\n\t\t\tType = Polygon\n\t\t\tRegionName = \"" +
            name +
            "\"\n\t\t\tRGBcolour Begin\n\t\t\t\tRed = 65535\n\t\t\tRGBcolour End\n"
            "\t\t\tSubRegion = { 10 10 50 10 50 50 10 50 }\n\t\tRegionInfo End\n"
            "\t\tRegionInfo Begin\n\t\t\tType = Polygon\n\t\t\tRegionName = \"all\"\n"
            "\t\t\tRGBcolour Begin\n\t\t\t\tBlue = 65535\n\t\t\tRGBcolour End\n"
            "\t\t\tSubRegion = { 0 0 100 0 100 100 0 100 }\n\t\tRegionInfo End\n"
            "\tRasterInfo End\nDatasetHeader End\n");
}

std::vector<std::string> args(const std::string &header, const char *command = "POSTSCRIPT") {
    return {command, "RAW", "RAW", "RAW", "METERS", "0",  "0",   "0",
            "100",   "100", "100", "100", "72",     "72", header};
}

// The item parameters the map writer defines, and the page around the link.
std::string page(const std::string &ps) {
    return "/RegionLineWidth 1 def /RegionFill 0 def\n"
           "/RegionFont { /Courier findfont 2 scalefont setfont } def\n" +
           ps;
}

TEST(RegionLink, FillsTheRegionsCellsAndLeavesOutAll) {
    TempDir dir;
    write_regions(dir.file("regions"), "field");
    // The fill name in capitals fills too.
    const std::string capitals = dlinks_test::installation() + "/bin/linux/KSMPS_REGION_FILL";
    unlink(capitals.c_str());
    ASSERT_EQ(symlink("dl_region", capitals.c_str()), 0);
    const Result fill = dlinks_test::run_program(dir.path(), "KSMPS_REGION_FILL",
                                                 args(dir.file("regions.kss")), "");
    ASSERT_EQ(fill.status, 0) << fill.err;
    const dlinks_test::Picture p = dlinks_test::stock_gs(dir.path(), page(fill.out), 100, 100);
    ASSERT_EQ(p.status, 0);
    ASSERT_EQ(p.width, 100);
    int inside = 0, outside = 0, blue = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const bool in = x >= 10 && x < 50 && y >= 10 && y < 50;
            const uint8_t *c = p.cell(x, y);
            blue += c[2] > 128 && c[0] < 128;
            if (in)
                inside += p.painted(x, y);
            else if (p.painted(x, y) && !(y >= 6 && y < 11 && x >= 9 && x < 25))
                ++outside; // the label's ink near the first vertex is allowed
        }
    EXPECT_EQ(inside, 40 * 40);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(blue, 0) << "the region \"all\" is not drawn";
    EXPECT_NE(fill.out.find("0.000 0.000 1.000 setrgbcolor\n"), std::string::npos);
    EXPECT_NE(fill.out.find("RegionFill SG\nCP fill\n0 SG\n"), std::string::npos);

    const Result outline = dlinks_test::run_program(dir.path(), "ksmps_region_outline",
                                                    args(dir.file("regions.kss")), "");
    ASSERT_EQ(outline.status, 0) << outline.err;
    EXPECT_NE(outline.out.find("CP ST\n"), std::string::npos);
    EXPECT_EQ(outline.out.find("CP fill"), std::string::npos);
    const dlinks_test::Picture o = dlinks_test::stock_gs(dir.path(), page(outline.out), 100, 100);
    EXPECT_FALSE(o.painted(30, 30)) << "an outline leaves the inside";
    EXPECT_TRUE(o.painted(30, 50) || o.painted(30, 49) || o.painted(30, 51));
}

// A region of cells 10 to 50 of a 100 x 100 raster of 10 m cells at 300000 6000000.
void write_en_regions(const std::string &path, const std::string &datum,
                      const std::string &projection) {
    kestrum_test::write_file(path, std::string(100 * 100, '\0'));
    kestrum_test::write_file(
        path + ".kss",
        "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
        "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n"
        "\t\tDatum\t= \"" +
            datum + "\"\n\t\tProjection\t= \"" + projection +
            "\"\n\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n\tRasterInfo Begin\n"
            "\t\tCellType\t= Unsigned8BitInteger\n\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n"
            "\t\t\tYdimension\t= 10\n\t\tCellInfo End\n\t\tNrOfLines\t= 100\n"
            "\t\tNrOfCellsPerLine\t= 100\n\t\tRegistrationCoord Begin\n"
            "\t\t\tEastings\t= 300000\n\t\t\tNorthings\t= 6000000\n"
            "\t\tRegistrationCoord End\n\t\tNrOfBands\t= 1\n\t\tRegionInfo Begin\n"
            "\t\t\tType = Polygon\n\t\t\tRegionName = \"field\"\n\t\t\tRGBcolour Begin\n"
            "\t\t\t\tRed = 65535\n\t\t\tRGBcolour End\n"
            "\t\t\tSubRegion = { 10 10 50 10 50 50 10 50 }\n\t\tRegionInfo End\n"
            "\tRasterInfo End\nDatasetHeader End\n");
}

// The canvas positions of the page's vertices, in order.
std::vector<std::pair<int, int>> vertices(const std::string &ps) {
    std::vector<std::pair<int, int>> v;
    std::istringstream in(ps);
    for (std::string line; std::getline(in, line);) {
        int x = 0, y = 0;
        char op[3] = "";
        if (std::sscanf(line.c_str(), "%d %d %2s", &x, &y, op) == 3 &&
            (std::string(op) == "MT" || std::string(op) == "LT"))
            v.emplace_back(x, y);
    }
    return v;
}

// The geodetic library's warnings (texts beginning with "P", such as a datum that is not the
// projection's own) do not stop the drawing; any other conversion error ends the link with its
// message before any PostScript.
TEST(RegionLink, GeodeticWarningsAreIgnoredAndOtherConversionErrorsAreFatal) {
    TempDir dir;
    const std::vector<std::string> map = {"POSTSCRIPT", "WGS84",  "SUTM55",  "EN",     "METERS",
                                          "0",          "300000", "6000000", "301000", "5999000",
                                          "100",        "100",    "72",      "72"};
    auto run = [&](const std::string &datum, const std::string &projection) {
        const std::string name = dir.file(datum + "_" + projection);
        write_en_regions(name, datum, projection);
        std::vector<std::string> a = map;
        a.push_back(name + ".kss");
        return dlinks_test::run_program(dir.path(), "ksmps_region_fill", a, "");
    };
    const Result own = run("WGS84", "SUTM55");
    ASSERT_EQ(own.status, 0) << own.err;
    const std::vector<std::pair<int, int>> expected = vertices(own.out);
    ASSERT_EQ(expected.size(), 5u); // the first vertex twice, around the name
    EXPECT_EQ(expected[0], std::make_pair(10, 90));
    EXPECT_EQ(expected[3], std::make_pair(50, 50));

    // WGS84 on a grid of the Australian National Spheroid: the library warns, the link draws.
    const Result warned = run("WGS84", "TMAMG55");
    ASSERT_EQ(warned.status, 0) << warned.err;
    EXPECT_EQ(warned.err, "");
    const std::vector<std::pair<int, int>> got = vertices(warned.out);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first, expected[i].first, 2) << i;
        EXPECT_NEAR(got[i].second, expected[i].second, 2) << i;
    }
    const dlinks_test::Picture p = dlinks_test::stock_gs(dir.path(), page(warned.out), 100, 100);
    EXPECT_EQ(p.status, 0);
    EXPECT_TRUE(p.painted(30, 30));
    EXPECT_FALSE(p.painted(70, 70));

    const Result unknown = run("NOWHERE", "SUTM55");
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out, "");
    // The library's own text of the failure follows, also when the dataset's system is the first
    // one the link makes.
    EXPECT_EQ(unknown.err.rfind("ksmps_region_fill: failure in coord -> coord conversion : "
                                "Geodetic transform error: \"S",
                                0),
              0u)
        << unknown.err;
}

TEST(RegionLink, ANameIsTextOnItsPageAndBadRequestsAreRefused) {
    TempDir dir;
    write_regions(dir.file("regions"), "a) 0 0 moveto 100 100 lineto stroke (b");
    const Result r = dlinks_test::run_program(dir.path(), "ksmps_region_outline",
                                              args(dir.file("regions.kss")), "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("(a\\) 0 0 moveto 100 100 lineto stroke \\(b) show"), std::string::npos);
    const dlinks_test::Picture p = dlinks_test::stock_gs(dir.path(), page(r.out), 100, 100);
    EXPECT_EQ(p.status, 0);
    EXPECT_FALSE(p.painted(80, 20)) << "no diagonal from the name";

    const Result mapinfo = dlinks_test::run_program(dir.path(), "ksmps_region_fill",
                                                    args(dir.file("regions.kss"), "mapinfo"), "");
    EXPECT_EQ(mapinfo.status, 1);
    EXPECT_EQ(mapinfo.err, "ksmps_region_fill: Layer must be of type POSTSCRIPT\n");
    const Result missing =
        dlinks_test::run_program(dir.path(), "ksmps_region_fill", args(dir.file("none.kss")), "");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("could NOT load dataset header - "), std::string::npos);
}

// Corners a hair apart put the region's vertices far beyond the integers PostScript is given:
// they are written at the integer range's end, and no conversion is left undefined.
TEST(RegionLink, VerticesFarOffTheCanvasStopAtTheIntegerRange) {
    TempDir dir;
    write_regions(dir.file("regions"), "field");
    std::vector<std::string> a = args(dir.file("regions.kss"));
    a[8] = "1e-7", a[9] = "1e-7"; // the bottom-right corner
    const Result r = dlinks_test::run_program(dir.path(), "ksmps_region_outline", a, "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    const std::vector<std::pair<int, int>> v = vertices(r.out);
    ASSERT_FALSE(v.empty()) << r.out;
    for (const auto &[x, y] : v) {
        EXPECT_EQ(x, 2147483647) << r.out;
        EXPECT_TRUE(y == 2147483647 || y == -2147483647 - 1) << r.out;
    }
}

} // namespace
