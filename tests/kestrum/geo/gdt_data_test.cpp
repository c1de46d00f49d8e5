// The geodetic tables the installation ships: every row is complete and usable, and the
// ellipsoids agree with PROJ's own ellipsoid list through geocentric coordinates.

#include "proj_tools.h"

#include "geo_messages.h"
#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/tables.h"
#include "kestrum/geo/transform.h"
#include "kestrum/platform/threads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using geo_test::collect;
using geo_test::messages;

std::vector<std::string> keys_of(const char *table) {
    std::vector<std::string> keys;
    char key[GDB_LINE_SIZE];
    EXPECT_EQ(gdb_set_table(table), 0) << table;
    while (gdb_next_name_key(key) == 0)
        keys.emplace_back(key);
    return keys;
}

class GdtData : public ::testing::Test {
  protected:
    void SetUp() override {
        guard = std::make_unique<kestrum::MutexGuard>(KSM_GLOBAL_GDT_MUTEX);
        ASSERT_EQ(std::getenv("GDT_DATA_PATH"), nullptr);
        gdt_install_error(collect);
        messages.clear();
    }
    std::unique_ptr<kestrum::MutexGuard> guard;
};

TEST_F(GdtData, RowsAreCompleteAndConsistent) {
    std::vector<std::string> datums = keys_of("datum_sp");
    ASSERT_GE(datums.size(), 10u);
    for (const std::string &d : datums) {
        ASSERT_EQ(gdb_set_table("datum_sp"), 0);
        ASSERT_EQ(gdb_set_name_key(d.c_str()), 0) << d;
        double a = 0, e = 0, f = 0;
        EXPECT_EQ(gdb_load("radius", "d", &a), 0) << d;
        EXPECT_EQ(gdb_load("eccentricity", "d", &e), 0) << d;
        EXPECT_EQ(gdb_load("metre_factor", "d", &f), 0) << d;
        EXPECT_GT(a, 6.37e6) << d;
        EXPECT_LT(a, 6.38e6) << d;
        EXPECT_GT(e, 0.08) << d;
        EXPECT_LT(e, 0.083) << d;
        EXPECT_EQ(f, 1.0) << d;
    }
    std::vector<std::string> described = keys_of("datum");
    EXPECT_EQ(std::set<std::string>(described.begin(), described.end()),
              std::set<std::string>(datums.begin(), datums.end()));

    // Every datum change names two known datums and has its seven parameters.
    std::set<std::string> known(datums.begin(), datums.end());
    std::vector<std::string> changes = keys_of("datumcha");
    ASSERT_GE(changes.size(), 10u);
    for (const std::string &c : changes) {
        size_t gt = c.find('>');
        ASSERT_NE(gt, std::string::npos) << c;
        EXPECT_TRUE(known.count(c.substr(0, gt))) << c;
        EXPECT_TRUE(known.count(c.substr(gt + 1))) << c;
        ASSERT_EQ(gdb_set_table("datumcha"), 0);
        ASSERT_EQ(gdb_set_name_key(c.c_str()), 0);
        char type[GDB_LINE_SIZE];
        ASSERT_EQ(gdb_load("change_type", "s", type), 0);
        EXPECT_STREQ(type, "bursawol");
        ASSERT_EQ(gdb_set_table("bursawol"), 0);
        ASSERT_EQ(gdb_set_name_key(c.c_str()), 0) << c;
        for (const char *col : {"translation_x", "translation_y", "translation_z", "rotation_x",
                                "rotation_y", "rotation_z", "scale_change"}) {
            double v = NAN;
            EXPECT_EQ(gdb_load(col, "d", &v), 0) << c << " " << col;
            EXPECT_TRUE(std::isfinite(v));
        }
    }
    for (const char *grid_table : {"smith", "nadwin32", "ntv2", "field"})
        EXPECT_TRUE(keys_of(grid_table).empty()) << grid_table;
}

TEST_F(GdtData, EveryProjectionBuildsOnItsDatum) {
    std::set<std::string> bases;
    char name[GDT_NAME_SIZE];
    ASSERT_EQ(gdt_inq_next_base(nullptr), 0);
    while (gdt_inq_next_base(name) == 0)
        bases.insert(name);
    // The datum of a row is the first whose spheroid the row names; WGS84 when it names none.
    std::vector<std::pair<std::string, double>> radii;
    for (const std::string &d : keys_of("datum_sp")) {
        double r = 0;
        ASSERT_EQ(gdb_set_table("datum_sp"), 0);
        ASSERT_EQ(gdb_set_name_key(d.c_str()), 0);
        ASSERT_EQ(gdb_load("radius", "d", &r), 0) << d;
        radii.emplace_back(d, r);
    }
    int built = 0;
    std::set<std::string> without_base;
    for (const std::string &p : keys_of("project")) {
        ASSERT_EQ(gdb_set_table("project"), 0);
        ASSERT_EQ(gdb_set_name_key(p.c_str()), 0);
        char type[GDB_LINE_SIZE] = "";
        double radius = 0;
        ASSERT_EQ(gdb_load("type", "s", type), 0) << p;
        gdb_load("radius", "d", &radius);
        if (!bases.count(type)) {
            without_base.insert(type);
            continue;
        }
        std::string datum = "WGS84";
        for (const auto &[d, r] : radii)
            if (radius > 0 && r == radius) {
                datum = d;
                break;
            }
        messages.clear();
        EXPECT_EQ(gdt_check_creation_coord_sys(datum.c_str(), p.c_str(), "metres"), 0)
            << p << " on " << datum << ": " << (messages.empty() ? "" : messages.back());
        ++built;
    }
    EXPECT_GE(built, 5);
    // Only the spaces that the core treats itself name a type without a base projection.
    for (const std::string &type : without_base)
        EXPECT_TRUE(type == "raw" || type == "local" || type == "geodetic" ||
                    type == "geocentric" || type == "usgs")
            << type;
}

// PROJ's names of the spheroids of some datums.
struct Spheroid {
    const char *datum;
    const char *ellps;
};
const Spheroid kSpheroids[] = {{"WGS84", "WGS84"},  {"GDA94", "GRS80"}, {"AGD66", "aust_SA"},
                               {"NAD27", "clrk66"}, {"ED50", "intl"},   {"OSGB36", "airy"},
                               {"TOKYO", "bessel"}, {"WGS72", "WGS72"}};

TEST_F(GdtData, GeodeticAndGeocentricAgreeWithProj) {
    std::vector<kestrum_test::Point3> points;
    for (double lat = -89.5; lat <= 90; lat += 29.75)
        for (double lon = -179.0; lon < 180; lon += 71.5)
            for (double h : {-50.0, 0.0, 3000.0})
                points.push_back({lon, lat, h});
    for (const Spheroid &s : kSpheroids) {
        SCOPED_TRACE(s.datum);
        auto xyz = kestrum_test::run_proj_tool(
            "cct", std::string("-d 6 +proj=cart +ellps=") + s.ellps, points);
        ASSERT_EQ(xyz.size(), points.size());
        int geo = gdt_crelock_coord_sys(s.datum, "GEODETIC", "degrees");
        int cart = gdt_crelock_coord_sys(s.datum, "GEOCENTRIC", "metres");
        ASSERT_GT(geo, 0);
        ASSERT_GT(cart, 0);
        for (size_t i = 0; i < points.size(); ++i) {
            double x = points[i][0], y = points[i][1], z = points[i][2], ox, oy, oz;
            ASSERT_EQ(gdt_set_source(&geo), 0);
            ASSERT_EQ(gdt_set_target(&cart), 0);
            ASSERT_EQ(gdt_transform(&x, &y, &z, &ox, &oy, &oz), 0);
            EXPECT_NEAR(ox, xyz[i][0], 1e-3) << i;
            EXPECT_NEAR(oy, xyz[i][1], 1e-3) << i;
            EXPECT_NEAR(oz, xyz[i][2], 1e-3) << i;
            // And back from PROJ's geocentric point.
            double bx, by, bz;
            ASSERT_EQ(gdt_set_source(&cart), 0);
            ASSERT_EQ(gdt_set_target(&geo), 0);
            ASSERT_EQ(gdt_transform(&xyz[i][0], &xyz[i][1], &xyz[i][2], &bx, &by, &bz), 0);
            EXPECT_NEAR(std::remainder(bx - points[i][0], 360.0) * std::cos(by * M_PI / 180), 0,
                        1e-9)
                << i;
            EXPECT_NEAR(by, points[i][1], 1e-9) << i;
            EXPECT_NEAR(bz, points[i][2], 1e-3) << i;
        }
        gdt_delete_coord_sys(&geo);
        gdt_delete_coord_sys(&cart);
    }
}

} // namespace

namespace {

// The grid coordinates the library gives for points (degrees) on a datum's named projection,
// against those wanted.
void expect_grid(const char *datum, const char *projection,
                 const std::vector<kestrum_test::Point3> &points,
                 const std::vector<kestrum_test::Point3> &want, double tolerance) {
    ASSERT_EQ(want.size(), points.size());
    int geo = gdt_crelock_coord_sys(datum, "GEODETIC", "degrees");
    int grid = gdt_crelock_coord_sys(datum, projection, "metres");
    ASSERT_GT(geo, 0);
    ASSERT_GT(grid, 0) << (messages.empty() ? "" : messages.back());
    ASSERT_EQ(gdt_set_source(&geo), 0);
    ASSERT_EQ(gdt_set_target(&grid), 0);
    for (size_t i = 0; i < points.size(); ++i) {
        double x = points[i][0], y = points[i][1], z = 0, ox, oy, oz;
        ASSERT_EQ(gdt_transform(&x, &y, &z, &ox, &oy, &oz), 0) << i;
        EXPECT_NEAR(ox, want[i][0], tolerance) << i;
        EXPECT_NEAR(oy, want[i][1], tolerance) << i;
    }
    gdt_delete_coord_sys(&geo);
    gdt_delete_coord_sys(&grid);
}

// Named grids of the projection tables against the same grids written out for PROJ.
TEST_F(GdtData, NamedGridsAgreeWithProj) {
    struct Grid {
        const char *datum, *projection, *ellps, *proj;
        double lon0, lat0;       // centre of the test points, degrees
        double tolerance = 1e-3; // metres
    } grids[] = {
        {"OSGB36", "BNG", "airy",
         "+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000", -2, 53},
        {"AGD66", "TMAMG55", "aust_SA", "+proj=utm +zone=55 +south", 147, -33},
        {"WGS84", "NUTM32", "WGS84", "+proj=utm +zone=32", 9, 48},
        {"WGS84", "SUTM56", "WGS84", "+proj=utm +zone=56 +south", 153, -27},
        {"WGS84", "STMLO29", "WGS84", "+proj=tmerc +lon_0=29 +k=1 +x_0=0 +y_0=0 +axis=wsu", 29,
         -26},
        {"WGS84", "MERCATOR", "WGS84", "+proj=merc", 20, 40},
        {"WGS84", "MILLER", "WGS84", "+proj=mill +R=6378137", 20, 40},
        {"WGS84", "PLATECARREE", "WGS84", "+proj=eqc +R=6378137", 20, 40},
        {"WGS84", "MOLLWEIDE", "WGS84", "+proj=moll +R=6378137", 20, 40},
        {"WGS84", "SINUSOIDAL", "WGS84", "+proj=sinu", 20, 40},
        {"WGS84", "ROBINSON", "WGS84", "+proj=robin +R=6378137", 20, 40, 500},
        {"WGS84", "VANDERGRINTEN", "WGS84", "+proj=vandg +R=6378137", 20, 40},
        // PROJ rounds the eccentricity of Clarke 1866 for these systems: a centimetre.
        {"NAD27", "GS50", "clrk66", "+proj=gs50", -100, 40, 0.01},
        {"NAD27", "ALASKA", "clrk66", "+proj=alsk", -150, 62, 0.01},
    };
    for (const Grid &g : grids) {
        SCOPED_TRACE(g.projection);
        std::vector<kestrum_test::Point3> points;
        for (double dlat = -2; dlat <= 2; dlat += 1)
            for (double dlon = -2.5; dlon <= 2.5; dlon += 1.25)
                points.push_back({g.lon0 + dlon, g.lat0 + dlat, 0});
        auto want =
            kestrum_test::run_proj_tool("cs2cs",
                                        std::string("-f %.6f +proj=longlat +ellps=") + g.ellps +
                                            " +to " + g.proj + " +ellps=" + g.ellps,
                                        points);
        expect_grid(g.datum, g.projection, points, want, g.tolerance);
    }
}

} // namespace

namespace {

// PROJ's definition of an EPSG system as a PROJ string, and the geographic system on the same
// ellipsoid; empty when projinfo cannot give it.
std::pair<std::string, std::string> proj_definition(int epsg) {
    int status = -1;
    const std::string text = kestrum_test::command_output(
        "projinfo -o PROJ -q EPSG:" + std::to_string(epsg) + " 2>/dev/null", status);
    std::istringstream words(text);
    std::string projected, ellipsoid;
    for (std::string w; words >> w;) {
        if (w.rfind("+towgs84=", 0) == 0 || w == "+type=crs")
            continue;
        projected += w + " ";
        if (w.rfind("+ellps=", 0) == 0 || w.rfind("+datum=", 0) == 0)
            ellipsoid += w + " ";
    }
    if (status != 0 || ellipsoid.empty())
        return {};
    return {projected, "+proj=longlat " + ellipsoid};
}

// The shipped rows that copy an EPSG system give that system's grid, as PROJ's own definition of
// it does, near its centre.
TEST_F(GdtData, ShippedRowsGiveTheirEpsgSystems) {
    struct Row {
        const char *datum, *projection;
        int epsg;
        double lon0, lat0, tolerance;
    } rows[] = {
        {"GDA94", "ALBERS_AUS", 3577, 134, -25, 1e-3},
        {"NAD83", "ALBERS_CONUS", 5070, -95, 38, 1e-3},
        {"GDA94", "LCC_AUS", 3112, 134, -25, 1e-3},
        {"ETRS89", "LCC_EUROPE", 3034, 10, 50, 1e-3},
        {"WGS84", "LCC_JAMAICA", 3448, -77.3, 18.1, 1e-3},
        {"WGS84", "LAMBERT_JAMAICA", 3448, -77.3, 18.1, 1e-3},
        {"GDA94", "LAMBERT_AUS", 3112, 134, -27, 1e-3},
        {"ETRS89", "LAEA_EUROPE", 3035, 10, 50, 1e-3},
        {"WGS84", "LAEA_CANADA", 3573, -100, 70, 1e-3},
        {"DHDN", "SOLDNER_BERLIN", 3068, 13.5, 52.5, 1e-3},
        {"NAD83", "ALASKA_1", 26931, -134, 57, 1e-3},
        {"NAD83", "MICHIGAN_OM", 3078, -85, 44, 1e-3},
        {"USINT24", "LABORDE", 8441, 46.5, -19, 1e-2},
        {"WGS84", "ANTARCTICPS", 3031, 60, -75, 1e-3},
        {"WGS84", "NSIDCNORTHPS", 3413, -45, 75, 1e-3},
        {"WGS84", "UPSNORTH", 32661, 100, 86, 1e-3},
        {"GDA94", "BRAZILPOLY", 5880, -50, -10, 1e-3},
        {"NZGD49", "NZMG", 27200, 174, -41, 1e-3},
        {"CH1903", "SWISSLV03", 21781, 8, 46.8, 1e-3},
        // The series of the Netherlands grid are good to a quarter of a metre.
        {"AMERSFOORT", "RDNEW", 28992, 5.4, 52.2, 0.25},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.projection);
        const auto [proj, geographic] = proj_definition(r.epsg);
        ASSERT_FALSE(proj.empty()) << "projinfo (package proj-bin) gives no EPSG:" << r.epsg;
        std::vector<kestrum_test::Point3> points;
        for (double dlat = -2; dlat <= 2; dlat += 1)
            for (double dlon = -2; dlon <= 2; dlon += 1)
                points.push_back({r.lon0 + dlon, r.lat0 + dlat, 0});
        const auto want = kestrum_test::cs2cs(geographic, proj, points);
        expect_grid(r.datum, r.projection, points, want, r.tolerance);
    }
}

} // namespace
