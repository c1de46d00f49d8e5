#include "kestrum/records/coordspace.h"
#include "kestrum/records/extents.h"
#include "kestrum/records/header_basics.h"
#include "kestrum/util/numbers.h"
#include "records_test_util.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

using records_test::error_text;
using records_test::read_text;
using records_test::write_text;

namespace {

constexpr double kPi = 3.141592653589793;

std::string space_block(const std::string &members) {
    return "CoordinateSpace Begin\n" + members + "CoordinateSpace End\n";
}

struct SpaceCase {
    const char *name;
    const char *members;
    int result;
    const char *datum;
    const char *projection;
    int type;
    const char *units; // or a fragment of the error text when result != 0
};

class SpaceRead : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(SpaceRead, GivesTheSpaceOrTheError) {
    const SpaceCase &c = GetParam();
    CoordSpace cs{};
    int rc = read_text(space_block(c.members), &cs, eg_coordspace_noalloc);
    EXPECT_EQ(rc, c.result);
    if (c.result == 0) {
        EXPECT_STREQ(cs.datum, c.datum);
        EXPECT_STREQ(cs.projection, c.projection);
        EXPECT_EQ(cs.coordinate_type, c.type);
        EXPECT_STREQ(cs.units, c.units);
    } else {
        EXPECT_NE(error_text().find(c.units), std::string::npos) << error_text();
    }
    ef_coordspace_contents(&cs);
}

const SpaceCase space_cases[] = {
    {"RawWithoutUnits", "\tDatum = \"RAW\"\n\tProjection = \"RAW\"\n\tCoordinateType = RAW\n", 0,
     "RAW", "RAW", 1, "METERS"},
    {"RawNaturalBecomesMeters",
     "\tDatum = \"RAW\"\n\tProjection = \"RAW\"\n\tCoordinateType = RAW\n\tUnits = \"natural\"\n",
     0, "RAW", "RAW", 1, "METERS"},
    {"GeoreferencedWithoutUnits",
     "\tDatum = \"WGS84\"\n\tProjection = \"NUTM55\"\n\tCoordinateType = EN\n", 0, "WGS84",
     "NUTM55", 2, "natural"},
    {"UtmWordReadsAsEN",
     "\tDatum = \"WGS84\"\n\tProjection = \"NUTM55\"\n\tCoordinateSystem = UTM\n", 0, "WGS84",
     "NUTM55", 2, "natural"},
    {"LatLongWordReadsAsLL",
     "\tDatum = \"WGS84\"\n\tProjection = \"GEODETIC\"\n\tcoordinatetype = LatLong\n", 0, "WGS84",
     "GEODETIC", 3, "natural"},
    {"OldUtmForm", "\tProjectionType = UTM\n\tZone = 55\n\tCoordinateSystem = EN\n", 0, "WGS84",
     "NUTM55", 2, "natural"},
    {"OldAmgForm",
     "\tProjectionType = AMG\n\tZone = 56\n\tCoordinateSystem = EN\n\tUnits = \"METERS\"\n", 0,
     "AGD66", "TMAMG56", 2, "METERS"},
    {"OldRawForm", "\tDatum = \"WGS84\"\n\tProjectionType = Raw\n\tCoordinateSystem = RAW\n", 0,
     "RAW", "RAW", 1, "METERS"},
    {"OldFormWithCellInfoOnly",
     "\tCoordinateSystem = RAW\n\tCellInfo Begin\n\t\tXdimension = 25\n\tCellInfo End\n", 0, "RAW",
     "RAW", 1, "METERS"},
    {"RawInFeet",
     "\tDatum = \"RAW\"\n\tProjection = \"RAW\"\n\tCoordinateType = RAW\n\tUnits = \"FEET\"\n", 30,
     nullptr, nullptr, 0,
     "Invalid coordinate space: \n  Units were set to FEET, must be METERS for a RAW coordinate "
     "space"},
    {"NoDatum", "\tProjection = \"NUTM55\"\n\tCoordinateType = EN\n", 30, nullptr, nullptr, 0,
     "Invalid coordinate space: No Datum"},
    {"NoProjection", "\tDatum = \"WGS84\"\n\tCoordinateType = EN\n", 30, nullptr, nullptr, 0,
     "Invalid coordinate space: No Projection"},
    {"NoCoordinateType", "\tDatum = \"WGS84\"\n\tProjection = \"NUTM55\"\n", 30, nullptr, nullptr,
     0, "Bad (or no) CoordinateSystem (should be RAW, EN, or LL)"},
    {"IgnoredOlderMembers",
     "\tDatum = \"RAW\"\n\tProjection = \"RAW\"\n\tCoordinateType = RAW\n"
     "\tMasterDataset = \"x\"\n\tScaleFactor = 0.9996\n\tCentralMeridian = 147:0:0\n"
     "\tEllipsoid Begin\n\t\tEllipsoidType = Bessel\n\tEllipsoid End\n",
     0, "RAW", "RAW", 1, "METERS"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SpaceRead, ::testing::ValuesIn(space_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The older forms hand their cell size to the dataset header reader, which scales raw positions.
TEST(CoordSpace, SpecialReaderReturnsTheOlderCellInfo) {
    struct Case {
        const char *members;
        bool expect_cellinfo;
        double xdim;
    } cases[] = {
        {"\tCoordinateSystem = RAW\n\tCellInfo Begin\n\t\tXdimension = 25\n\tCellInfo End\n", true,
         25.0},
        {"\tProjectionType = Raw\n\tCoordinateSystem = RAW\n", true, 1.0},
        {"\tProjectionType = UTM\n\tZone = 55\n\tCoordinateSystem = EN\n", false, 0.0},
        {"\tDatum = \"RAW\"\n\tProjection = \"RAW\"\n\tCoordinateType = RAW\n", false, 0.0},
    };
    for (const auto &c : cases) {
        static CellInfo *cell;
        cell = nullptr;
        CoordSpace cs{};
        auto reader = [](CoordSpace *s, const char *path) {
            return eg_coordspace_noalloc_special(s, path, &cell);
        };
        EXPECT_EQ(read_text(space_block(c.members), &cs,
                            static_cast<int (*)(CoordSpace *, const char *)>(reader)),
                  0)
            << c.members;
        ASSERT_EQ(cell != nullptr, c.expect_cellinfo) << c.members;
        if (cell != nullptr) {
            EXPECT_EQ(cell->Xdimension, c.xdim);
            EXPECT_EQ(cell->Ydimension, 1.0);
        }
        ef_cellinfo(cell);
        ef_coordspace_contents(&cs);
    }
}

TEST(CoordSpace, RotationIsReadInDegreesAndKeptInRadians) {
    CoordSpace cs{};
    ASSERT_EQ(read_text(space_block("\tDatum = \"RAW\"\n\tProjection = \"RAW\"\n"
                                    "\tCoordinateType = RAW\n\tRotation = 0:30:0.0\n"),
                        &cs, eg_coordspace_noalloc),
              0);
    EXPECT_DOUBLE_EQ(cs.rotation, 0.5 * kPi / 180.0);
    EXPECT_EQ(cs.unit_factor, 1.0);
    ef_coordspace_contents(&cs);
}

TEST(CoordSpace, DefaultSpaceWritesNaturalAndReadsBackMeters) {
    CoordSpace *cs = nullptr;
    df_coordspace(&cs);
    const std::string text = write_text(cs, ep_coordspace);
    EXPECT_EQ(text, "CoordinateSpace Begin\n"
                    "\tDatum\t\t= \"RAW\"\n"
                    "\tProjection\t= \"RAW\"\n"
                    "\tCoordinateType\t= RAW\n"
                    "\tUnits\t\t= \"natural\"\n"
                    "\tRotation\t= 0:0:0.0\n"
                    "CoordinateSpace End\n");
    CoordSpace back{};
    ASSERT_EQ(read_text(text, &back, eg_coordspace_noalloc), 0);
    EXPECT_STREQ(back.units, "METERS");
    // Written again, the units are the raw default and are left out.
    EXPECT_EQ(write_text(&back, ep_coordspace).find("Units"), std::string::npos);
    ef_coordspace_contents(&back);
    ef_coordspace(cs);
}

TEST(CoordSpace, CopyIsIndependent) {
    CoordSpace src{strsave("WGS84"), strsave("NUTM55"), 2, strsave("FEET"), 0.25, 0.3048};
    CoordSpace *copy = nullptr;
    cp_coordspace(&copy, &src);
    ef_coordspace_contents(&src);
    EXPECT_STREQ(copy->datum, "WGS84");
    EXPECT_STREQ(copy->units, "FEET");
    EXPECT_EQ(copy->rotation, 0.25);
    EXPECT_EQ(copy->unit_factor, 0.3048);
    ef_coordspace(copy);
}

// ---- Points ----

// Points are always nested blocks: they are read inside a corner pair.
const CoordSpace *g_space;
int read_point(Dscoord *p, const char *path) {
    Extents e{};
    e.TopLeftCorner = *p;
    int rc = eg_extents_spec_noalloc_internal(&e, path, g_space, "Extents");
    *p = e.TopLeftCorner;
    return rc;
}
std::string in_extents(const std::string &point) {
    return "Extents Begin\n" + point + "Extents End\n";
}
int write_point(Dscoord *p, const char *path) {
    return ep_dscoord_spec(p, path, "TopLeftCorner", g_space);
}

CoordSpace space_of_type(int type) {
    return CoordSpace{nullptr, nullptr, type, nullptr, 0.0, 1.0};
}

TEST(Dscoord, MembersFollowTheCoordinateType) {
    struct Case {
        int type;
        Dscoord point;
        const char *text;
    } cases[] = {
        {CoordSys_RAW,
         {10.5, -3.0, 0.0},
         "TopLeftCorner Begin\n\tMetersX\t\t= 10.5\n\tMetersY\t\t= -3\nTopLeftCorner End\n"},
        {CoordSys_None,
         {1.0, 2.0, 0.0},
         "TopLeftCorner Begin\n\tMetersX\t\t= 1\n\tMetersY\t\t= 2\nTopLeftCorner End\n"},
        {CoordSys_EN,
         {500000.0, 6000000.25, 7.0},
         "TopLeftCorner Begin\n\tEastings\t= 500000\n\tNorthings\t= 6000000.25\n"
         "TopLeftCorner End\n"},
        {CoordSys_LL,
         {kPi / 2, 0.0, 0.0},
         "TopLeftCorner Begin\n\tLatitude\t= 0:0:0.0\n\tLongitude\t= 90:0:0.0\n"
         "TopLeftCorner End\n"},
    };
    for (auto &c : cases) {
        CoordSpace cs = space_of_type(c.type);
        g_space = &cs;
        EXPECT_EQ(write_text(&c.point, write_point), c.text);
        Dscoord back{1, 1, 1};
        ASSERT_EQ(read_text(in_extents(c.text), &back, read_point), 0) << c.text;
        EXPECT_NEAR(back.x, c.point.x, 1e-12);
        EXPECT_NEAR(back.y, c.point.y, 1e-12);
        EXPECT_TRUE(std::isnan(back.z)) << "the height is never written";
    }
}

TEST(Dscoord, ReadsOlderNamesAndHeights) {
    CoordSpace raw = space_of_type(CoordSys_RAW);
    g_space = &raw;
    Dscoord p{};
    ASSERT_EQ(read_text(in_extents("TopLeftCorner Begin\n\tMasterDatasetX = 4\n"
                                   "\tMasterDatasetY = 5\n\tMetersZ = 6\nTopLeftCorner End\n"),
                        &p, read_point),
              0);
    EXPECT_EQ(p.x, 4.0);
    EXPECT_EQ(p.y, 5.0);
    EXPECT_EQ(p.z, 6.0);
    CoordSpace ll = space_of_type(CoordSys_LL);
    g_space = &ll;
    ASSERT_EQ(read_text(in_extents("TopLeftCorner Begin\n\tLatitude = -33:30:0\n"
                                   "\tLongitude = 151:15:0\nTopLeftCorner End\n"),
                        &p, read_point),
              0);
    EXPECT_NEAR(p.y, -33.5 * kPi / 180.0, 1e-15);
    EXPECT_NEAR(p.x, 151.25 * kPi / 180.0, 1e-15);
}

TEST(Dscoord, MemberOfAnotherTypeIsUnknown) {
    CoordSpace en = space_of_type(CoordSys_EN);
    g_space = &en;
    Dscoord p{};
    EXPECT_EQ(read_text(in_extents("TopLeftCorner Begin\n\tMetersX = 4\nTopLeftCorner End\n"), &p,
                        read_point),
              7);
    EXPECT_NE(error_text().find("Unknown identifier \"MetersX\""), std::string::npos)
        << error_text();
    KssMember *table = nullptr;
    int rows = ee_dscoord(&table);
    ASSERT_EQ(rows, 3);
    EXPECT_STREQ(table[0].keyword, "Eastings");
    safe_free(table);
}

TEST(Dscoord, CompareTreatsMissingComponentsAsEqual) {
    const double nan = ksm_nanval();
    struct Case {
        Dscoord a, b;
        int differ;
    } cases[] = {
        {{1, 2, nan}, {1, 2, nan}, 0}, {{1, 2, nan}, {1, 2, 5}, 0}, {{1, 2, 3}, {1, 2, 4}, 1},
        {{1, 2, 3}, {1, 2.5, 3}, 1},   {{nan, 2, 3}, {7, 2, 3}, 0}, {{0, 0, 0}, {0, 0, 0}, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dscoord_cmp(&c.a, &c.b), c.differ);
    Dscoord *p = nullptr;
    ea_dscoord(&p);
    EXPECT_TRUE(std::isnan(p->z));
    ef_dscoord(p);
}

} // namespace
