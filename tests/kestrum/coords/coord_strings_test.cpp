#include "kestrum/coords/conversion.h"
#include "kestrum/coords/coord_strings.h"
#include "kestrum/platform/memory.h"
#include "kestrum/util/angles.h"
#include "proj_tools.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {

constexpr double kRad = std::numbers::pi / 180.0;

CoordSpace space(const char *datum, const char *projection, int type, const char *units) {
    CoordSpace s{};
    s.datum = const_cast<char *>(datum);
    s.projection = const_cast<char *>(projection);
    s.coordinate_type = type;
    s.units = const_cast<char *>(units);
    return s;
}

std::pair<std::string, std::string> ll_texts(const Dscoord *p, const Dscoord *q,
                                             const CoordSpace *s) {
    char *lat = nullptr, *lon = nullptr;
    KSS_coords_to_ll_strings(&lat, &lon, p, q, s);
    return {*kestrum_test::take(lat), *kestrum_test::take(lon)};
}

std::pair<std::string, std::string> en_texts(const Dscoord *p, const Dscoord *q,
                                             const CoordSpace *s) {
    char *e = nullptr, *n = nullptr;
    KSS_coords_to_en_strings(&e, &n, p, q, s);
    return {*kestrum_test::take(e), *kestrum_test::take(n)};
}

TEST(CoordStrings, LatitudeAndLongitudeTexts) {
    CoordSpace ll = space("WGS84", "GEODETIC", CoordSys_LL, "DEGREES");
    struct Case {
        double lon, lat;
        const char *lat_text, *lon_text;
    } cases[] = {
        {-10, 0, "0:0:0.0N", "10:0:0.0W"},       {190, 12.5, "12:30:0.0N", "170:0:0.0W"},
        {370, -33.5, "33:30:0.0S", "10:0:0.0E"}, {0, 45.25, "45:15:0.0N", "0:0:0.0E"},
        {180, -0.5, "0:30:0.0S", "180:0:0.0W"},  {-720.25, 10.123456, "10:7:24.44N", "0:15:0.0W"},
        {359.999999, 1, "1:0:0.0N", "0:0:0.0W"}, // seconds round to the whole degree
    };
    for (const Case &c : cases) {
        Dscoord p{c.lon * kRad, c.lat * kRad, 0};
        auto [lat, lon] = ll_texts(&p, nullptr, &ll);
        EXPECT_EQ(lat, c.lat_text) << c.lat;
        EXPECT_EQ(lon, c.lon_text) << c.lon;
    }
    // Differences: latitude of p minus q, longitude of q minus p, no letters.
    Dscoord p{10 * kRad, 20 * kRad, 0}, q{12.5 * kRad, 25 * kRad, 0};
    auto [dlat, dlon] = ll_texts(&p, &q, &ll);
    EXPECT_EQ(dlat, "-5:0:0.0");
    EXPECT_EQ(dlon, "2:30:0.0");
    // A text of 20 characters or more is left empty.
    Dscoord far{0, 1e12 * kRad, 0};
    EXPECT_EQ(ll_texts(&far, nullptr, &ll).first, "");
    // A RAW space or no space has no latitude.
    CoordSpace raw = space("RAW", "RAW", CoordSys_RAW, "METERS");
    EXPECT_EQ(ll_texts(&p, nullptr, &raw),
              std::make_pair(std::string("0:0:0.0N"), std::string("0:0:0.0E")));
    EXPECT_EQ(ll_texts(&p, nullptr, nullptr).first, "0:0:0.0N");
}

TEST(CoordStrings, EastingsAndNorthingsTexts) {
    CoordSpace en = space("WGS84", "NUTM55", CoordSys_EN, "METERS");
    Dscoord p{500000, 0, 0};
    EXPECT_EQ(en_texts(&p, nullptr, &en),
              std::make_pair(std::string("500000.00E"), std::string("0.0N")));
    Dscoord a{100, 200, 0}, b{150.256, 50, 0};
    EXPECT_EQ(en_texts(&a, &b, &en), std::make_pair(std::string("50.26"), std::string("150.00")));
    Dscoord neg{-12.5, -7, 0};
    EXPECT_EQ(en_texts(&neg, nullptr, &en),
              std::make_pair(std::string("-12.50E"), std::string("-7.00N")));
}

// The geodetic library's conversions between a UTM grid and latitude and longitude, through the
// texts, agree with PROJ's cs2cs.
TEST(CoordStrings, ConversionsAgreeWithCs2cs) {
    CoordSpace en = space("WGS84", "NUTM55", CoordSys_EN, "METERS");
    CoordSpace ll = space("WGS84", "NUTM55", CoordSys_LL, "METERS");
    const std::vector<kestrum_test::Point3> grid{{500000, 5000000, 0}, {350123.25, 6543210.5, 0}};
    auto geographic =
        kestrum_test::cs2cs("+proj=utm +zone=55 +datum=WGS84", "+proj=longlat +datum=WGS84", grid);
    ASSERT_EQ(geographic.size(), grid.size());
    for (size_t i = 0; i < grid.size(); ++i) {
        Dscoord p{grid[i][0], grid[i][1], 0};
        auto [lat, lon] = ll_texts(&p, nullptr, &en);
        ASSERT_EQ(lat.back(), 'N') << lat;
        ASSERT_EQ(lon.back(), 'E') << lon;
        // Seconds with two decimals: within 0.005" (plus rounding).
        EXPECT_NEAR(dmsstr_to_d(lat.c_str()), geographic[i][1], 0.0051 / 3600) << lat;
        EXPECT_NEAR(dmsstr_to_d(lon.c_str()), geographic[i][0], 0.0051 / 3600) << lon;

        // Back: the latitude and longitude texts give the grid point in an EN space.
        Dscoord back{0, 0, 0};
        ASSERT_EQ(KSS_ll_strings_to_coords(lat.c_str(), lon.c_str(), &back, nullptr, &en, 1), 0);
        EXPECT_NEAR(back.x, grid[i][0], 0.2);
        EXPECT_NEAR(back.y, grid[i][1], 0.2);

        // A point given as eastings and northings in an LL space lands on its latitude.
        Dscoord base{0, 0, 0};
        ASSERT_EQ(KSS_en_to_coords(grid[i][0], grid[i][1], &base, nullptr, &ll, 1), 0);
        EXPECT_NEAR(base.x / kRad, geographic[i][0], 1e-8);
        EXPECT_NEAR(base.y / kRad, geographic[i][1], 1e-8);
        auto [e, n] = en_texts(&base, nullptr, &ll);
        EXPECT_NEAR(atof(e.c_str()), grid[i][0], 0.0051) << e;
        EXPECT_NEAR(atof(n.c_str()), grid[i][1], 0.0051) << n;

        // An offset in metres from an LL base, and in degrees from an EN base.
        Dscoord moved{};
        ASSERT_EQ(KSS_en_to_coords(1000, 250, &base, &moved, &ll, 1), 0);
        Dscoord moved_en{}, base_en{};
        ASSERT_EQ(cvt_coord_to_coord(&ll, &moved, &en, &moved_en), 0);
        ASSERT_EQ(cvt_coord_to_coord(&ll, &base, &en, &base_en), 0);
        // Within the round trip of the geodetic library's projection (a millimetre).
        EXPECT_NEAR(moved_en.x - base_en.x, 1000, 1e-3);
        EXPECT_NEAR(moved_en.y - base_en.y, -250, 1e-3);
        Dscoord grid_base{grid[i][0], grid[i][1], 0}, shifted{};
        ASSERT_EQ(KSS_ll_strings_to_coords("0:1:0.0", "0:2:0.0", &grid_base, &shifted, &en, 1), 0);
        Dscoord shifted_ll{};
        ASSERT_EQ(cvt_coord_to_coord(&en, &shifted, &ll, &shifted_ll), 0);
        EXPECT_NEAR(shifted_ll.y / kRad, geographic[i][1] - 1.0 / 60, 1e-8);
        EXPECT_NEAR(shifted_ll.x / kRad, geographic[i][0] + 2.0 / 60, 1e-8);
    }
}

TEST(CoordStrings, ReadingLatitudeAndLongitude) {
    CoordSpace ll = space("WGS84", "GEODETIC", CoordSys_LL, "DEGREES");
    struct Case {
        const char *lat, *lon;
        double base_lat; // degrees; its sign is taken by a latitude without a letter
        double want_lat, want_lon;
    } cases[] = {
        {"10:0:0.0S", "170:0:0.0W", 5, -10, 190},
        {"10:0:0.0s", "170:0:0.0w", 5, -10, 190},
        {"10:30:0.0N", "20:0:0.0E", -5, 10.5, 20},
        {"10:30:0.0", "20:0:0.0", -5, -10.5, 20},
        {"10:30:0.0", "20:0:0.0", 5, 10.5, 20},
        {"1:0:0.0", "190", 5, 1, 170}, // odd half-turns fold back without a letter
        {"1:0:0.0", "370", 5, 1, 370},
        {"2:0:0.0 ", "30:0:0.0e ", 5, 2, 30},
    };
    for (const Case &c : cases) {
        Dscoord base{0, c.base_lat * kRad, 0};
        ASSERT_EQ(KSS_ll_strings_to_coords(c.lat, c.lon, &base, nullptr, &ll, 1), 0) << c.lat;
        EXPECT_NEAR(base.y / kRad, c.want_lat, 1e-12) << c.lat;
        EXPECT_NEAR(base.x / kRad, c.want_lon, 1e-12) << c.lon;
    }
    // An offset: latitude subtracted, longitude added.
    Dscoord base{10 * kRad, 20 * kRad, 0}, result{};
    ASSERT_EQ(KSS_ll_strings_to_coords("1:0:0.0", "2:0:0.0", &base, &result, &ll, 1), 0);
    EXPECT_NEAR(result.y / kRad, 19, 1e-12);
    EXPECT_NEAR(result.x / kRad, 12, 1e-12);
    // Refusals.
    CoordSpace raw = space("RAW", "RAW", CoordSys_RAW, "METERS");
    EXPECT_EQ(KSS_ll_strings_to_coords("1", "2", &base, nullptr, &raw, 1), -1);
    EXPECT_EQ(KSS_ll_strings_to_coords("1", "2", &base, nullptr, &ll, 0), -1);
    EXPECT_EQ(KSS_ll_strings_to_coords("1", "2", nullptr, nullptr, &ll, 1), -1);
    EXPECT_EQ(KSS_ll_strings_to_coords("1", "2", &base, nullptr, nullptr, 1), -1);
}

TEST(CoordStrings, EastingsNorthingsAndCells) {
    CoordSpace raw = space("RAW", "RAW", CoordSys_RAW, "METERS");
    CoordSpace en = space("WGS84", "NUTM55", CoordSys_EN, "METERS");
    Dscoord base{0, 0, 0}, result{};
    ASSERT_EQ(KSS_en_to_coords(100, 200, &base, nullptr, &raw, 1), 0);
    EXPECT_EQ(base.x, 100);
    EXPECT_EQ(base.y, 200);
    ASSERT_EQ(KSS_en_to_coords(5, 7, &base, &result, &raw, 1), 0);
    EXPECT_EQ(result.x, 105);
    EXPECT_EQ(result.y, 207); // raw offsets go up
    ASSERT_EQ(KSS_en_to_coords(5, 7, &base, &result, &en, 1), 0);
    EXPECT_EQ(result.x, 105);
    EXPECT_EQ(result.y, 193); // northings offsets go down the image
    EXPECT_EQ(KSS_en_to_coords(5, 7, &base, &result, &en, 0), -1);
    EXPECT_EQ(KSS_en_to_coords(5, 7, nullptr, &result, &en, 1), -1);
    CoordSpace none = space("RAW", "RAW", CoordSys_None, "METERS");
    EXPECT_EQ(KSS_en_to_coords(5, 7, &base, &result, &none, 1), 0);

    // Cells of a raster in EN: 10 m cells, cell (0, 0)'s corner at (1000, 2000).
    DatasetHeader *header = nullptr;
    df_raster_dshdr(&header, "/tmp/cells", 100, 100, 1, 2);
    safe_free(header->coordspace.datum);
    safe_free(header->coordspace.projection);
    safe_free(header->coordspace.units);
    header->coordspace.datum = strsave("WGS84");
    header->coordspace.projection = strsave("NUTM55");
    header->coordspace.units = strsave("METERS");
    header->coordspace.coordinate_type = CoordSys_EN;
    header->rasterinfo.cellinfo.Xdimension = 10;
    header->rasterinfo.cellinfo.Ydimension = 10;
    header->rasterinfo.RegistrationCoord = {1000, 2000, 0};
    Dscoord cell_base{};
    ASSERT_EQ(KSS_cellxy_strings_to_coords("2.5", "3", &cell_base, nullptr, &en, header), 0);
    EXPECT_NEAR(cell_base.x, 1025, 1e-9);
    EXPECT_NEAR(cell_base.y, 1970, 1e-9);
    Dscoord cell_result{};
    ASSERT_EQ(KSS_cellxy_strings_to_coords("-1", "2", &cell_base, &cell_result, &en, header), 0);
    EXPECT_NEAR(cell_result.x, 1015, 1e-9);
    EXPECT_NEAR(cell_result.y, 1950, 1e-9);
    EXPECT_EQ(KSS_cellxy_strings_to_coords("1", "1", &cell_base, nullptr, &en, nullptr), -1);
    ef_dshdr(header);
}

} // namespace
