// The geodetic tables the installation ships: every row is complete and usable, the ellipsoids
// agree with PROJ's own ellipsoid list through geocentric coordinates, and every named system
// that PROJ knows gives PROJ's grid over the system's area of use.

#include "proj_tools.h"

#include "geo_messages.h"
#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/tables.h"
#include "kestrum/geo/transform.h"
#include "kestrum/platform/threads.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <array>
#include <cmath>
#include <cstdio>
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

// A named system of the tables beside the same system in PROJ: its datum and projection, PROJ's
// definition (an EPSG or ESRI code, or a PROJ string on the ellipsoid of the datum), and the
// area of its points (PROJ's area of use of the code unless given).
struct NamedSystem {
    const char *datum, *projection, *proj;
    double tolerance = 1e-3;                         // metres, on the grid and on the ground
    const char *bound = nullptr;                     // why the tolerance is above 1 mm
    double west = 0, south = 0, east = 0, north = 0; // degrees; all 0: PROJ's area of use
    double beyond = 0; // degrees past the area's western and eastern edges also compared
};

const char *const kSeries = "the transverse Mercator series";
const char *const kSeriesBeyond = "the transverse Mercator series, a degree past the zone's edge";

const NamedSystem kNamedSystems[] = {
    {"GDA94", "ALBERS_AUS", "EPSG:3577"},
    {"NAD83", "ALBERS_CONUS", "EPSG:5070"},
    {"GDA94", "LCC_AUS", "EPSG:3112"},
    {"ETRS89", "LCC_EUROPE", "EPSG:3034"},
    {"WGS84", "LCC_JAMAICA", "EPSG:3448"},
    {"WGS84", "LAMBERT_JAMAICA", "EPSG:3448"},
    {"GDA94", "LAMBERT_AUS", "EPSG:3112", 150,
     "the series Lambert's radius series, 17 degrees from its central parallel", 112, -44, 154,
     -10},
    // The modifiable row as shipped: 30 and 60 degrees, and their central parallel on WGS 84.
    {"WGS84", "MOD_LAMBERT2",
     "+proj=lcc +lat_1=30 +lat_2=60 +lat_0=45.698225098641 +lon_0=0 +ellps=WGS84", 3,
     "the series Lambert's radius series, 10 degrees from its central parallel", -10, 36, 10, 56},
    {"ETRS89", "LAEA_EUROPE", "EPSG:3035"},
    {"WGS84", "LAEA_CANADA", "EPSG:3573"},
    {"DHDN", "SOLDNER_BERLIN", "EPSG:3068"},
    {"NAD83", "ALASKA_1", "EPSG:26931"},
    {"NAD83", "MICHIGAN_OM", "EPSG:3078"},
    {"USINT24", "LABORDE", "EPSG:8441", 2e-2, "PROJ's Laborde grid at the edges of Madagascar"},
    {"WGS84", "ANTARCTICPS", "EPSG:3031"},
    {"WGS84", "NSIDCNORTHPS", "EPSG:3413"},
    {"WGS84", "UPSNORTH", "EPSG:32661"},
    {"GDA94", "BRAZILPOLY", "EPSG:5880"},
    {"NZGD49", "NZMG", "EPSG:27200"},
    {"CH1903", "SWISSLV03", "EPSG:21781", 0.1, "the grid's published series"},
    {"AMERSFOORT", "RDNEW", "EPSG:28992", 0.25, "the grid's published series"},
    {"OSGB36", "BNG", "EPSG:27700", 0.2, kSeries},
    {"WGS84", "STMLO29", "EPSG:2053", 1e-3, kSeries},
    {"AGD66", "TMAMG49", "EPSG:20249", 1e-3, kSeries},
    {"AGD66", "TMAMG55", "EPSG:20255", 1e-3, kSeries},
    {"AGD66", "TMAMG56", "EPSG:20256", 1e-3, kSeries},
    // The zones at the antimeridian, and a degree past each edge of their areas.
    {"WGS84", "NUTM1", "EPSG:32601", 3e-3, kSeriesBeyond, 0, 0, 0, 0, 1},
    {"WGS84", "SUTM1", "EPSG:32701", 3e-3, kSeriesBeyond, 0, 0, 0, 0, 1},
    {"WGS84", "NUTM60", "EPSG:32660", 3e-3, kSeriesBeyond, 0, 0, 0, 0, 1},
    {"WGS84", "SUTM60", "EPSG:32760", 3e-3, kSeriesBeyond, 0, 0, 0, 0, 1},
    {"WGS84", "NUTM32", "EPSG:32632", 1e-3, kSeries},
    {"WGS84", "SUTM56", "EPSG:32756", 1e-3, kSeries},
    {"WGS84", "MERCATOR", "EPSG:3395"},
    {"WGS84", "MILLER", "+proj=mill +R=6378137", 1e-3, nullptr, -180, -90, 180, 90},
    {"WGS84", "PLATECARREE", "+proj=eqc +R=6378137", 1e-3, nullptr, -180, -90, 180, 90},
    {"WGS84", "MOLLWEIDE", "ESRI:54009", 1e-3, nullptr, -180, -89.9, 180, 89.9},
    {"WGS84", "SINUSOIDAL", "ESRI:54008", 3e-3, "the footpoint series", -180, -90, 180, 90},
    {"WGS84", "ROBINSON", "ESRI:54030", 3000, "Robinson's table: Stirling's interpolation here",
     -180, -90, 180, 90},
    // ESRI:54029, which the row names as its source, is drawn on the authalic sphere; the row
    // takes the datum's semi-major axis as the sphere's radius, as all spherical projections
    // here do (0.11 % larger: 22 km at the edge of the map).
    {"WGS84", "VANDERGRINTEN", "+proj=vandg +R=6378137", 1e-3, nullptr, -180, -80, 180, 80},
    // The modifiable rows as shipped, on WGS 84 or the sphere of its semi-major axis. (The
    // Winkel tripel's, which scales by the prime vertical's radius at the latitude less the
    // origin's, has no counterpart in PROJ on the ellipsoid.)
    {"WGS84", "MOD_TRANMERC", "+proj=tmerc +k=1 +ellps=WGS84", 1e-3, kSeries, -3, -80, 3, 80},
    {"WGS84", "MOD_LAMBERT1", "+proj=lcc +lat_1=45 +lat_0=45 +k_0=1 +ellps=WGS84", 0.05,
     "the series Lambert's radius series, 5 degrees from its central parallel", -10, 40, 10, 50},
    {"WGS84", "MOD_LAMCON1", "+proj=lcc +lat_1=45 +lat_0=45 +k_0=1 +ellps=WGS84", 1e-3, nullptr,
     -40, 20, 40, 80},
    {"WGS84", "MOD_LAMCON2", "+proj=lcc +lat_1=30 +lat_2=60 +lat_0=45 +ellps=WGS84", 1e-3, nullptr,
     -40, 20, 40, 80},
    {"WGS84", "MOD_CONICED", "+proj=eqdc +lat_1=20 +lat_2=60 +lat_0=40 +ellps=WGS84", 1e-3, nullptr,
     -30, 10, 30, 70},
    {"WGS84", "MOD_ALBERSEA", "+proj=aea +lat_1=20 +lat_2=60 +lat_0=40 +ellps=WGS84", 1e-3, nullptr,
     -40, 10, 40, 80},
    {"WGS84", "MOD_AZIMUTED", "+proj=aeqd +lat_0=90 +ellps=WGS84", 1e-3, nullptr, -180, 0, 180, 90},
    {"WGS84", "MOD_LAMBAZEA", "+proj=laea +lat_0=52 +ellps=WGS84", 1e-3, nullptr, -40, 20, 40, 85},
    {"WGS84", "MOD_OBMERC_B", "+proj=omerc +no_uoff +lat_0=45 +lonc=0 +alpha=45 +ellps=WGS84", 1e-3,
     nullptr, -8, 38, 8, 52},
    {"WGS84", "MOD_OBMERC_C",
     "+proj=omerc +no_uoff +lat_0=45 +lonc=0 +alpha=45 +gamma=30.027812929771923 +ellps=WGS84",
     1e-3, nullptr, -8, 38, 8, 52},
    {"WGS84", "MOD_CASSINI", "+proj=cass +ellps=WGS84", 2e-3,
     "the backward refines to a/6378388000 (1 mm) on the grid", -3, -60, 3, 60},
    {"WGS84", "MOD_BONNE", "+proj=bonne +lat_1=45 +ellps=WGS84", 2e-3, "the footpoint series", -60,
     0, 60, 80},
    {"WGS84", "MOD_STEREO", "+proj=stere +lat_0=0 +ellps=WGS84", 1e-3, nullptr, -60, -60, 60, 60},
    {"WGS84", "MOD_REGPOL", "+proj=poly +ellps=WGS84", 1e-3, nullptr, -30, 1, 30, 70},
    {"WGS84", "MOD_MODPOL", "+proj=imw_p +lat_1=40 +lat_2=44 +lon_1=2 +ellps=WGS84", 1e-3, nullptr,
     -6, 39, 6, 45},
    {"WGS84", "MOD_SINUSOID", "+proj=sinu +ellps=WGS84", 3e-3, "the footpoint series", -180, -90,
     180, 90},
    {"WGS84", "MOD_GNOMONIC", "+proj=gnom +lat_0=90 +R=6378137", 1e-3, nullptr, -180, 30, 180, 90},
    {"WGS84", "MOD_ORTHOG", "+proj=ortho +R=6378137", 1e-3, nullptr, -80, -80, 80, 80},
    {"WGS84", "MOD_ECKERTIV", "+proj=eck4 +R=6378137", 1e-3, nullptr, -180, -89.9, 180, 89.9},
    {"WGS84", "MOD_ECKERTVI", "+proj=eck6 +R=6378137", 1e-3, nullptr, -180, -90, 180, 90},
    {"WGS84", "MOD_MOLLWEID", "+proj=moll +R=6378137", 1e-3, nullptr, -180, -89.9, 180, 89.9},
    {"WGS84", "MOD_ROBINSON", "+proj=robin +R=6378137", 3000,
     "Robinson's table: Stirling's interpolation here", -180, -90, 180, 90},
    {"WGS84", "MOD_GRINTEN", "+proj=vandg +R=6378137", 1e-3, nullptr, -180, -80, 180, 80},
    {"WGS84", "MOD_BIOCONCO", "+proj=bipc +ns +R=6378137", 1e-3, nullptr, -125, 20, -95, 65},
    {"WGS84", "MOD_MODSTERO", "+proj=stere +lat_0=0 +ellps=WGS84", 1e-3, nullptr, -60, -60, 60, 60},
    {"USINT24", "MOD_LABORDOM",
     "+proj=labrd +lat_0=-18.9 +lon_0=46.4372291667 +azi=18.9 +k_0=0.9995 +ellps=intl", 2e-2,
     "PROJ's Laborde grid at the edges of Madagascar", 43.18, -25.64, 50.56, -11.89},
    {"AMERSFOORT", "MOD_DUTCH",
     "+proj=sterea +lat_0=52.1561605555556 +lon_0=5.38763888888889 +k=0.9999079 +ellps=bessel",
     0.25, "the grid's published series", 3.2, 50.7, 7.3, 53.7},
    // PROJ rounds the eccentricity of Clarke 1866 for these systems: a centimetre.
    {"NAD27", "GS50", "+proj=gs50 +ellps=clrk66", 0.01, "PROJ's rounded eccentricity", -165, 18,
     -65, 72},
    {"NAD27", "ALASKA", "+proj=alsk +ellps=clrk66", 0.01, "PROJ's rounded eccentricity", -172, 51,
     -128, 72},
};

// PROJ's conversion of a system from its geographic system (longitude and latitude in degrees
// to easting and northing), and its area of use.
struct ProjGrid {
    PJ *op = nullptr;
    double west = 0, south = 0, east = 0, north = 0;
};

ProjGrid proj_grid(PJ_CONTEXT *ctx, const NamedSystem &s) {
    ProjGrid g;
    const std::string text = s.proj;
    const bool code = text.rfind("+proj=", 0) != 0;
    PJ *crs = proj_create(ctx, code ? s.proj : (text + " +type=crs").c_str());
    if (!crs)
        return g;
    PJ *geographic = proj_crs_get_geodetic_crs(ctx, crs);
    PJ *op = geographic ? proj_create_crs_to_crs_from_pj(ctx, geographic, crs, nullptr, nullptr)
                        : nullptr;
    if (op) {
        g.op = proj_normalize_for_visualization(ctx, op);
        proj_destroy(op);
    }
    if (s.west != 0 || s.east != 0) {
        g.west = s.west, g.south = s.south, g.east = s.east, g.north = s.north;
    } else if (!proj_get_area_of_use(ctx, crs, &g.west, &g.south, &g.east, &g.north, nullptr)) {
        proj_destroy(g.op);
        g.op = nullptr;
    }
    if (g.east < g.west)
        g.east += 360;
    proj_destroy(geographic);
    proj_destroy(crs);
    return g;
}

// Every named system of the tables that PROJ knows, over its area of use: our grid coordinates
// of a point against PROJ's, our geographic point of PROJ's grid coordinates against the point,
// each through the library's transformations between the datum's geographic system in degrees
// and the named system in metres.
TEST_F(GdtData, NamedSystemsAgreeWithProjOverTheirAreas) {
    PJ_CONTEXT *ctx = proj_context_create();
    for (const NamedSystem &s : kNamedSystems) {
        SCOPED_TRACE(testing::Message() << s.projection << " as " << s.proj);
        const ProjGrid g = proj_grid(ctx, s);
        ASSERT_NE(g.op, nullptr) << "PROJ does not know " << s.proj;
        const int geo = gdt_crelock_coord_sys(s.datum, "GEODETIC", "degrees");
        const int grid = gdt_crelock_coord_sys(s.datum, s.projection, "metres");
        ASSERT_GT(geo, 0);
        ASSERT_GT(grid, 0) << (messages.empty() ? "" : messages.back());
        std::vector<std::array<double, 2>> points;
        const int n = 8;
        const double west = g.west - s.beyond, east = g.east + s.beyond;
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n; ++j)
                points.push_back({std::remainder(west + (east - west) * j / n, 360.0),
                                  g.south + (g.north - g.south) * i / n});
        double forward = 0, backward = 0;
        std::array<double, 2> at_forward{}, at_backward{};
        for (const auto &p : points) {
            const PJ_COORD want = proj_trans(g.op, PJ_FWD, proj_coord(p[0], p[1], 0, 0));
            ASSERT_TRUE(std::isfinite(want.xy.x) && std::isfinite(want.xy.y))
                << "PROJ refuses " << p[0] << " " << p[1];
            double x = p[0], y = p[1], z = 0, ox = NAN, oy = NAN, oz = NAN;
            ASSERT_EQ(kestrum::geo::transform_between(geo, grid, x, y, z, &ox, &oy, &oz), 0)
                << p[0] << " " << p[1];
            const double d = std::hypot(ox - want.xy.x, oy - want.xy.y);
            if (!(d <= forward))
                forward = d, at_forward = p;
            double lon = NAN, lat = NAN;
            ASSERT_EQ(kestrum::geo::transform_between(grid, geo, want.xy.x, want.xy.y, 0, &lon,
                                                      &lat, &oz),
                      0)
                << "back from " << want.xy.x << " " << want.xy.y;
            const double b = 6378137.0 * M_PI / 180 *
                             std::hypot(lat - p[1], std::remainder(lon - p[0], 360.0) *
                                                        std::cos(p[1] * M_PI / 180));
            if (!(b <= backward))
                backward = b, at_backward = p;
        }
        std::printf("%s: largest difference from PROJ %.2e m on the grid, %.2e m back\n",
                    s.projection, forward, backward);
        EXPECT_LE(forward, s.tolerance)
            << "on the grid at " << at_forward[0] << " " << at_forward[1];
        EXPECT_LE(backward, s.tolerance)
            << "back from PROJ's grid point of " << at_backward[0] << " " << at_backward[1];
        int a = geo, b = grid;
        gdt_delete_coord_sys(&a);
        gdt_delete_coord_sys(&b);
        proj_destroy(g.op);
    }
    proj_context_destroy(ctx);
}

} // namespace
