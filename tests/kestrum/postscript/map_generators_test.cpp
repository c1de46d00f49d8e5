// Scale bar, z-scale and north-arrow definitions of map items.

#include "kestrum/platform/memory.h"
#include "map_page.h"
#include "postscript/map_items.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kestrum::postscript::ScaleBarParams;
using ps_test::definition;
using ps_test::kBottom;
using ps_test::kLeft;
using ps_test::kRight;
using ps_test::kTop;
using ps_test::MapPage;

// The result is the largest round candidate not above the input, whatever unit the input is in.
// The first three cases are a third of a 10 km item in metres, miles and nautical miles, the same
// divisions the next test looks for in the written scale bar.
TEST(ScaleBar, DivisionsRoundDownToRoundLengths) {
    using kestrum::postscript::scalebar_round_down;
    EXPECT_EQ(scalebar_round_down(10000.0 / 3), 3000);
    EXPECT_EQ(scalebar_round_down(10000.0 / 3 * 0.0006213699494), 2);
    // 1.80 nautical miles falls to 1.5, not to 1: there are candidates between the whole steps, as
    // 2600 giving 2500 also shows.
    EXPECT_EQ(scalebar_round_down(10000.0 / 3 * 0.0005399568034557236), 1.5);
    EXPECT_EQ(scalebar_round_down(2600), 2500);
    // A value that is itself a candidate stays as it is instead of dropping to the next lower one.
    EXPECT_EQ(scalebar_round_down(1), 1);
    EXPECT_DOUBLE_EQ(scalebar_round_down(0.0042), 0.004);
    EXPECT_EQ(scalebar_round_down(0.0001), 0.0001); // below every candidate: kept
}

// The item is 10000 m wide over 1000 device units, so one unit is 10 m. A third is 3333 m, rounded
// down to 3000 m. Three divisions leave 1000 m, split evenly, so the first tick is at 500 m, x =
// 50, and the others follow every 300 units.
TEST(ScaleBar, ThreeDivisionsOfTenKilometresAreCentredThreeKilometreSteps) {
    MapPage page;
    ScaleBarParams p;
    p.divisions = 3;
    ASSERT_EQ(kestrum::postscript::scalebar_write(&page.out.ps, {kLeft, kTop, 0},
                                                  {kRight, kBottom, 0}, p),
              0);
    const std::string text = page.out.text();
    EXPECT_NE(text.find("/KSM_SCALE 25000.000000 def \n"), std::string::npos);
    EXPECT_NE(text.find("/KSM_SCALEBAR_KM_NR_DIV 3 def\n"), std::string::npos);
    EXPECT_NE(text.find("/KSM_SCALEBAR_NR_DIV 3 def\n"), std::string::npos);
    // 9000 m of bar, 500 m in from each side, on the item's middle line.
    EXPECT_EQ(definition(text, "KSM_SCALEBAR_KM_INFO"),
              "/KSM_SCALEBAR_KM_INFO [ 50 500 350 500 650 500 950 500 ] def");
    // A procedure in braces, not an array: executing it pushes the bar's midpoint, (50 + 950) / 2
    // = 500, and the middle line's y.
    EXPECT_EQ(definition(text, "KSM_SCALEBAR_KM_CENTER"),
              "/KSM_SCALEBAR_KM_CENTER { 500 500 } def");
    // Each label has the x of its tick and sits at y = 700, two half heights of 100 above the
    // middle line at 500.
    EXPECT_EQ(definition(text, "KSM_SCALEBAR_KM_LABELS_INFO"),
              "/KSM_SCALEBAR_KM_LABELS_INFO [ (0) 50 700\n (3) 350 700\n (6) 650 700\n (9) 950 "
              "700\n ] def");
    // Two-mile divisions: 6 miles of bar, 172 m in from each side.
    EXPECT_EQ(definition(text, "KSM_SCALEBAR_MILES_INFO").substr(0, 42),
              "/KSM_SCALEBAR_MILES_INFO [ 17 500 339 500 ");
    EXPECT_NE(text.find("/KSM_SCALEBAR_MILES_LABELS_INFO [ (0) "), std::string::npos);
    // The search covers the whole text, but only the miles bar can supply this label: the
    // kilometre labels are 0, 3, 6, 9 and the nautical ones go up in steps of 1.5.
    EXPECT_NE(text.find("(2) "), std::string::npos);
    EXPECT_NE(text.find("/KSM_SCALEBAR_NAUTICAL_MILES_LABELS_INFO [ (0) "), std::string::npos);
    EXPECT_NE(text.find("(1.5) "), std::string::npos);
    // A tenth of the item's height: 1000 m, 100 device units; labels 3 half heights at 100 dpi.
    EXPECT_NE(text.find("/KSM_SCALEBAR_HALFHEIGHT 100 def\n"), std::string::npos);
    // Three half heights are 300 device units, 3 inches at 100 dpi, and 3 * 72 = 216 points.
    EXPECT_NE(text.find("/KSM_SCALEBAR_LABELS_POINTSIZE 216 def\n"), std::string::npos);
}

// With a label interval the division length is fixed at 2 km and the count follows from the item's
// width: 9000 / 2000 = 4.5, taken up to 5. The bar can therefore be longer than the item.
TEST(ScaleBar, LabelIntervalSetsDivisionsAndCount) {
    MapPage page;
    ScaleBarParams p;
    p.label_interval = 2;
    ASSERT_EQ(kestrum::postscript::scalebar_write(&page.out.ps, {kLeft, kTop, 0},
                                                  {kLeft + 9000, kBottom, 0}, p),
              0);
    const std::string text = page.out.text();
    EXPECT_NE(text.find("/KSM_SCALEBAR_KM_NR_DIV 5 def\n"), std::string::npos); // 4.5 rounds up
    // The miles bar has the same count as the kilometre bar, although 9000 m is 5.6 miles and
    // would hold fewer than three 2-mile steps.
    EXPECT_NE(text.find("/KSM_SCALEBAR_MILES_NR_DIV 5 def\n"), std::string::npos);
    // Five divisions make 10000 m on a 9000 m item, so centring puts the start at (9000 - 10000) /
    // 2 = -500 m. Negative device positions are written as they are, not clipped to the item.
    EXPECT_EQ(definition(text, "KSM_SCALEBAR_KM_INFO"),
              "/KSM_SCALEBAR_KM_INFO [ -50 500 150 500 350 500 550 500 750 500 950 500 ] def");
}

// 2000 m in four divisions gives 500 m each, already a round length, so the bar fills the item and
// starts at x = 0.
TEST(ScaleBar, SubKilometreDivisionsLabelWithThreeDecimals) {
    MapPage page;
    ScaleBarParams p;
    p.divisions = 4;
    ASSERT_EQ(kestrum::postscript::scalebar_write(&page.out.ps, {kLeft, kTop, 0},
                                                  {kLeft + 2000, kBottom, 0}, p),
              0);
    const std::string text = page.out.text();
    // The division length decides the format, not the single label: 1 km is written 1.000 because
    // its neighbour needs decimals. The zero label stays a plain 0.
    EXPECT_NE(text.find("/KSM_SCALEBAR_KM_LABELS_INFO [ (0) 0 700\n (0.500) 50 700\n (1.000) "),
              std::string::npos)
        << definition(text, "KSM_SCALEBAR_KM_LABELS_INFO");
    EXPECT_NE(text.find("/KSM_SCALEBAR_METERS_LABELS_INFO [ (0) 0 700\n (500) 50 700\n"),
              std::string::npos);
}

// PROJ's geod on the sphere that the ground distances of a GEODETIC space use (the datum's
// semi-major axis): metres between two points given in degrees.
double sphere_distance(double lat1, double lon1, double lat2, double lon2) {
    char line[160];
    // -I asks geod for the inverse problem, from two points to azimuths and distance. The -f
    // format makes it print the azimuths as decimal numbers; in degrees, minutes and seconds they
    // would stop the %lf scan below. The doubled percent sign leaves a single one for geod.
    std::snprintf(line, sizeof line,
                  "echo '%.9f %.9f %.9f %.9f' | geod +a=6378137 +b=6378137 -I -f %%.9f", lat1, lon1,
                  lat2, lon2);
    double az1 = 0, az2 = 0, metres = 0;
    const std::string out = kestrum_test::checked_command_output(line);
    // The azimuths are read only to reach the distance behind them. EXPECT is used because gtest's
    // fatal assertions need a function returning void; after a failed scan the result stays 0 and
    // the caller's ASSERT_GE stops the test.
    EXPECT_EQ(std::sscanf(out.c_str(), "%lf %lf %lf", &az1, &az2, &metres), 3) << out;
    return metres;
}

// The device x values of a PostScript array "[ x y x y ... ]".
std::vector<int> device_xs(const std::string &array, int *y) {
    std::vector<int> xs;
    const size_t open = array.find('[');
    std::istringstream in(array.substr(open == std::string::npos ? 0 : open + 1));
    // Reading ends at the closing bracket, which is no integer. *y keeps the value of the last
    // pair and is left untouched when the array is empty, so the caller must initialise it.
    for (int x, yy; in >> x >> yy;) {
        xs.push_back(x);
        *y = yy;
    }
    return xs;
}

// A scale bar over latitude and longitude in degrees (the EN form of a GEODETIC space): the
// bar's kilometres are ground metres along the item's top edge, or along the given latitude,
// measured by PROJ's geod; each tick lies that far along the page.
TEST(ScaleBar, GeodeticBarsMeasureTheGroundAlongTheTopOrTheGivenLatitude) {
    // On the sphere 0.12 degrees of longitude is about 10530 m at latitude -38 and 6680 m at 60.
    // Thirds of these, 3509 m and 2226 m, round down to the 3000 m and 2000 m divisions of the
    // cases below.
    constexpr double kWest = 146.0, kEast = 146.12, kNorth = -38.0, kSouth = -38.1;
    const CoordSpace geodetic{const_cast<char *>("WGS84"),
                              const_cast<char *>("GEODETIC"),
                              CoordSys_EN,
                              const_cast<char *>("natural"),
                              0.0,
                              1.0};
    const struct Case {
        bool has_latitude;
        int latitude;
        double division;    // metres in one division
        const char *labels; // the kilometre labels
    } cases[] = {
        {false, 0, 3000, "(0) (3) (6) (9) "},
        {true, 60, 2000, "(0) (2) (4) (6) "},
    };
    for (const Case &c : cases) {
        MapPage page(geodetic);
        const Dscoord tl{kWest, kNorth, 0}, br{kEast, kSouth, 0};
        // The algorithm, the link and the header extents all get the same corners, so the item
        // covers the whole page.
        page.alg.TopLeftCorner = page.link.TopLeftCorner = tl;
        page.alg.BottomRightCorner = page.link.BottomRightCorner = br;
        page.header->vectorinfo.extents.TopLeftCorner = tl;
        page.header->vectorinfo.extents.BottomRightCorner = br;
        page.out.ps.origin_x = kWest;
        page.out.ps.origin_y = kSouth;
        // Degrees map onto 1000 device units each way, so a device x is 1000 times the fraction of
        // the item's width. The tick check below relies on this.
        page.out.ps.scale_x = 1000 / (kEast - kWest);
        page.out.ps.scale_y = 1000 / (kNorth - kSouth);
        ScaleBarParams p;
        p.has_latitude = c.has_latitude;
        p.latitude = c.latitude;
        ASSERT_EQ(kestrum::postscript::scalebar_write(&page.out.ps, tl, br, p), 0);
        const std::string text = page.out.text();
        const double lat = c.has_latitude ? c.latitude : kNorth;
        const double ground = sphere_distance(lat, kWest, lat, kEast);
        const double bar = 3 * c.division;
        // The expected division must fit three times into the measured ground distance; otherwise
        // the tick positions computed below would mean nothing.
        ASSERT_GE(ground / 3, c.division) << c.latitude;
        int y = 0;
        const std::vector<int> ticks = device_xs(definition(text, "KSM_SCALEBAR_KM_INFO"), &y);
        ASSERT_EQ(ticks.size(), 4u) << text;
        // The metres left over are halved to find the first tick: (10530 - 9000) / 2 = 765 m,
        // about x = 73. The tolerance of one unit allows for device values being whole numbers.
        for (size_t i = 0; i < ticks.size(); ++i)
            EXPECT_NEAR(ticks[i], 1000 * ((ground - bar) / 2 + i * c.division) / ground, 1.0)
                << c.latitude << " tick " << i;
        EXPECT_EQ(y, 500);
        const std::string km = definition(text, "KSM_SCALEBAR_KM_LABELS_INFO");
        std::string labels;
        // Picks out the texts in parentheses and drops their coordinates, so that labels and their
        // order can be compared alone.
        const std::regex label(R"(\([^)]*\) )");
        for (std::sregex_iterator i(km.begin(), km.end(), label), e; i != e; ++i)
            labels += (*i)[0];
        EXPECT_EQ(labels, c.labels) << km;
        // A tenth of the item's height (within the truncation of two device values), whichever
        // latitude measures the bar.
        std::smatch half;
        ASSERT_TRUE(std::regex_search(text, half, std::regex(R"(/KSM_SCALEBAR_HALFHEIGHT (\d+))")));
        EXPECT_NEAR(std::stoi(half[1]), 100, 1) << c.latitude;
    }
}

// A surface with one layer of the given type over a look-up table of the installation.
struct ZScaleAlgorithm {
    // The page gets the address of surface, and surface that of layer, so this object must outlive
    // each write that uses the page and must not be moved meanwhile.
    Surface surface{};
    Stream layer{};
    explicit ZScaleAlgorithm(MapPage &page, const char *lut, int mode = ColorMode_PSEUDO) {
        surface.ColorMode = mode;
        surface.LookupTable = const_cast<char *>(lut);
        surface.streams = &layer;
        layer.Type = Stream_Pseudo;
        page.alg.surfaces = &surface;
    }
};

// The layer has no transform, so the labels run over 0 to 255. Five intervals give six labels,
// each with its position from 0 to 1 and its value: 0.2 goes with 255 / 5 = 51.
TEST(ZScale, DefaultRangeLabelsItsEndsAndSamplesTheTable) {
    MapPage page;
    ZScaleAlgorithm z(page, "greyscale");
    ASSERT_EQ(kestrum::postscript::zscale_write(&page.out.ps, 0, 0, 200, 20, 5), 0);
    const std::string text = page.out.text();
    EXPECT_NE(text.find("/KSM_ZSCALE_LABELS_INFO [\n[0.000000 (0)]\n[0.200000 (51)]\n"),
              std::string::npos)
        << text.substr(0, 300);
    EXPECT_NE(text.find("[1.000000 (255)]\n] def\n"), std::string::npos);
    // 200 device units at 100 dpi: 100 samples, written from the last to the first.
    const std::string colours = definition(text, "KSM_ZSCALE_COLORMAP");
    size_t entries = 0;
    // Entries start on a new line, while the array's own opening bracket follows a space and is
    // not counted.
    for (size_t at = colours.find("\n["); at != std::string::npos; at = colours.find("\n[", at + 1))
        ++entries;
    EXPECT_EQ(entries, 100u);
    EXPECT_EQ(colours.substr(0, 53), "/KSM_ZSCALE_COLORMAP [ \n[0.999985 0.999985 0.999985]\n");
    EXPECT_NE(colours.find("[0.000000 0.000000 0.000000]\n] def"), std::string::npos);
}

// The arguments are the value and the two ends of the range. Trailing zeros are dropped, and
// digits beyond the third significant one become zeros in front of the decimal point.
TEST(ZScale, LabelTextsFollowTheRange) {
    using kestrum::postscript::zscale_label_text;
    EXPECT_STREQ(zscale_label_text(255, 0, 255), "255");
    EXPECT_STREQ(zscale_label_text(0.5, 0, 0.5), "0.5");
    EXPECT_STREQ(zscale_label_text(0.0123, 0, 0.05), "0.0123");
    EXPECT_STREQ(zscale_label_text(1234.5, 0, 5000), "1230"); // three significant figures
    EXPECT_STREQ(zscale_label_text(-1234.5, -5000, 0), "-1230");
    // A range of zero width must still give a text.
    EXPECT_STREQ(zscale_label_text(0, 0, 0), "0");
}

TEST(ZScale, TransformsGiveTheRangeAndTheColourIndices) {
    MapPage page;
    ZScaleAlgorithm z(page, "greyscale");
    Transform t{};
    t.Type = Transform_Linear;
    t.MinimumInputValue = 100;
    t.MaximumInputValue = 200;
    t.MinimumOutputValue = 0;
    t.MaximumOutputValue = 255;
    TransformPoint points[] = {{0, 1}, {1, 0}}; // an inverting stretch
    LinearDef def{2, points};
    t.definition = &def;
    z.layer.transforms = &t;
    // 150 lies halfway between 100 and 200; the inverting points turn 0.5 into 1 - 0.5, and 0.5 *
    // 255 = 127.5.
    EXPECT_DOUBLE_EQ(kestrum::postscript::zscale_apply_transform(&t, 150), 127.5);
    // Inputs below the minimum are held at it: 50 counts as 100, position 0, which inverts to 1
    // and gives 255. Extrapolating would give 382.5.
    EXPECT_DOUBLE_EQ(kestrum::postscript::zscale_apply_transform(&t, 50), 255);
    // Two intervals give three labels, and these show the input values of the transform, not the
    // colour indices it yields.
    ASSERT_EQ(kestrum::postscript::zscale_write(&page.out.ps, 0, 0, 20, 2, 2), 0);
    const std::string text = page.out.text();
    // 10 samples from 100 to 200; inverted, the last sample takes the darkest colour.
    EXPECT_NE(text.find("[0.000000 (100)]\n[0.500000 (150)]\n[1.000000 (200)]\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("/KSM_ZSCALE_COLORMAP [ \n[0.000000 0.000000 0.000000]\n"),
              std::string::npos);
}

TEST(ZScale, EmptyTableIsOneWhiteEntryAndMissingNameAnError) {
    MapPage page;
    kestrum_test::TempDir dir;
    const std::string lutdir = dir.file("lut");
    ASSERT_EQ(system(("mkdir -p " + kestrum_test::shell_quote(lutdir)).c_str()), 0);
    kestrum_test::write_file(lutdir + "/empty.lut", "LookUpTable Begin\n\tNrEntries = 0\n"
                                                    "LookUpTable End\n");
    {
        // The table is looked up as lut/empty.lut under the directory KESTRUM names, so the
        // variable has to be set before the write.
        kestrum_test::EnvGuard env("KESTRUM", dir.path().c_str());
        ZScaleAlgorithm z(page, "empty");
        ASSERT_EQ(kestrum::postscript::zscale_write(&page.out.ps, 0, 0, 1, 1, 5), 0);
        EXPECT_NE(page.out.text().find("/KSM_ZSCALE_COLORMAP [ \n[1.0 1.0 1.0]\n] def\n"),
                  std::string::npos);
    }
    // The earlier algorithm ended with its block; this constructor points the page at a live
    // surface again before the next write, now with a null table name.
    ZScaleAlgorithm unnamed(page, nullptr);
    EXPECT_EQ(kestrum::postscript::zscale_write(&page.out.ps, 0, 0, 10, 10, 5), 12);
}

// 0.5 radians * 180 / pi = 28.647890 degrees. The whole output is compared, so nothing else may be
// written.
TEST(NorthArrow, RotationInDegrees) {
    MapPage page;
    page.alg.coordspace.rotation = 0.5;
    kestrum::postscript::northarrow_write(&page.out.ps);
    EXPECT_EQ(page.out.text(), "/KSM_NORTHARROW_ROTATION 28.647890 def\n");
}

} // namespace
