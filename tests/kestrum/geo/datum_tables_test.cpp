// Datum changes loaded from tables of our own: grid changes by NTv2 file and coefficient grid,
// reversed rows, and the failures of loading. The geodetic data directory is fixed for a whole
// process, so the checks run in a child process of this test program pointed at a directory of
// fixture tables.

#include "geo_messages.h"
#include "gridshift_files.h"
#include "test_support.h"

#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/datum.h"
#include "kestrum/geo/transform.h"
#include "kestrum/platform/threads.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double deg = M_PI / 180.0;
// Set only in the command line that GridChangesAndLoadFailures builds. Without it InChild skips
// itself, so an ordinary run of the whole program does not look for the fixture datums in whatever
// tables that process uses.
const char *const child_flag = "KESTRUM_DATUM_TABLES_CHILD";

using geo_test::collect;
using geo_test::messages;

// A shift of 1.5" north and 2" east everywhere on 10 N to 11 N, 20 E to 21 E.
void write_fixture(const std::string &dir) {
    using kestrum_test::write_file;
    // Every datum has the same ellipsoid and prime meridian, so a difference between input and
    // output coordinates comes from the datum change alone. EEE to KKK, HHH aside, have no row
    // here: they are passed only by name to trn_db_datum_ch_load, not made into coordinate
    // systems.
    write_file(dir + "/datum_sp.dat", "datum,radius,eccentricity,metre_factor,prime_merid\n"
                                      "WGS84,6378137.0,0.08181919084262149,1.0,GREENWICH\n"
                                      "AAA,6378137.0,0.08181919084262149,1.0,GREENWICH\n"
                                      "BBB,6378137.0,0.08181919084262149,1.0,GREENWICH\n"
                                      "CCC,6378137.0,0.08181919084262149,1.0,GREENWICH\n"
                                      "DDD,6378137.0,0.08181919084262149,1.0,GREENWICH\n"
                                      "HHH,6378137.0,0.08181919084262149,1.0,GREENWICH\n");
    write_file(dir + "/project.dat",
               "projection,type,metre_factor,radius,eccentricity,prime_merid\n"
               "GEODETIC,geodetic,1.0,,,\n");
    // Each row gives the type of a change; its parameters or control file stand under the same key
    // in the table for that type. The rows from EEE to KKK, except HHH, each break at a different
    // stage of that lookup, and InChild expects a different message for each.
    write_file(dir + "/datumcha.dat", "datum_change,change_type\n"
                                      "AAA>BBB,ntv2\n"
                                      "CCC>AAA,ntv2 reversed\n"
                                      "DDD>WGS84,ntv2\n"
                                      "AAA>WGS84,bursawol\n"
                                      "EEE>AAA,molodensky\n"
                                      "FFF>AAA,ntv2\n"
                                      "GGG>AAA,ntv2\n"
                                      "HHH>AAA,smith\n"
                                      "III>AAA,nadcon\n"
                                      "JJJ>AAA,bursawol\n"
                                      "KKK>AAA\n");
    // JJJ has an empty scale_change, the last field, so its row is found but cannot be read in
    // full.
    write_file(dir + "/bursawol.dat", "datum_change,translation_x,translation_y,translation_z,"
                                      "rotation_x,rotation_y,rotation_z,scale_change\n"
                                      "AAA>WGS84,1,2,3,0,0,0,0\n"
                                      "JJJ>AAA,1,2,3,0,0,0,\n");
    // FFF is left out on purpose: datumcha.dat calls it ntv2, but there is no record here. GGG has
    // a record, but no file called missing.gsb is written.
    write_file(dir + "/ntv2.dat", "datum_change,control_file\n"
                                  "AAA>BBB,grid.gsb\n"
                                  "CCC>AAA,grid.gsb\n"
                                  "DDD>WGS84,grid.gsb\n"
                                  "GGG>AAA,missing.gsb\n");
    write_file(dir + "/smith.dat", "datum_change,control_file\nHHH>AAA,coef.grd\n");
    // A header with no rows, so that III fails for want of its record and not for want of the
    // table.
    write_file(dir + "/nadwin32.dat", "datum_change,control_file\n");

    // Limits, spacing and shifts are in arc-seconds, with longitude positive to the west: 36000 /
    // 3600 = 10 N, and -75600 / 3600 = -21, which is 21 E. Hence a dlon of -2 moves a point 2"
    // east. A spacing of 1800" is half a degree, giving 3 by 3 nodes. Both shifts are exact as
    // floats, which the tight tolerances in InChild rely on.
    kestrum_test::Ntv2SubGrid g{"ONLY",
                                "NONE",
                                36000,
                                39600,
                                -75600,
                                -72000,
                                1800,
                                1800,
                                [](int, int, float *dlat, float *dlon) {
                                    *dlat = 1.5f;
                                    *dlon = -2.0f;
                                }};
    std::string gsb, ind;
    kestrum_test::build_ntv2({g}, &gsb, &ind);
    write_file(dir + "/grid.gsb", gsb);
    write_file(dir + "/grid.ind", ind);
    write_file(dir + "/coef.grd",
               kestrum_test::build_coefficient_grid(0, 0, 0, 1, 1, 1, 1, [](int, int, double *k) {
                   // k[0] and k[6] are offsets in radians to longitude and latitude, and k[12] is
                   // the height that comes out.
                   k[0] = 1e-5, k[1] = 1, k[6] = -1e-5, k[8] = 1, k[12] = 7;
               }));
}

TEST(DatumTablesTest, GridChangesAndLoadFailures) {
    char exe[PATH_MAX];
    // readlink does not terminate the string, so one byte is held back for the terminator added
    // below.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    kestrum_test::TempDir dir;
    write_fixture(dir.path());
    // env sets both variables for the child alone. The paths are quoted for the shell, and 2>&1
    // puts the child's error output into the text shown on failure.
    const std::string cmd = "env GDT_DATA_PATH=" + kestrum_test::shell_quote(dir.path()) + " " +
                            child_flag + "=1 " + kestrum_test::shell_quote(exe) +
                            " --gtest_filter=DatumTablesTest.InChild 2>&1";
    int status = -1;
    const std::string out = kestrum_test::command_output(cmd, status);
    ASSERT_NE(status, -1) << cmd;
    EXPECT_EQ(status, 0) << out;
    // The exit status is also 0 when the filter matches no test or the test is skipped. Only the
    // count of one passed test shows that the checks ran.
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

// The checks themselves; run only as the child of the test above.
TEST(DatumTablesTest, InChild) {
    if (!std::getenv(child_flag))
        GTEST_SKIP() << "runs as the child of GridChangesAndLoadFailures";
    // Held to the end of the test, because the source, target and error handler set below are
    // state shared across the library.
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    int a = gdt_crelock_coord_sys("AAA", "GEODETIC", "degrees");
    int b = gdt_crelock_coord_sys("BBB", "GEODETIC", "degrees");
    int c = gdt_crelock_coord_sys("CCC", "GEODETIC", "degrees");
    int d = gdt_crelock_coord_sys("DDD", "GEODETIC", "degrees");
    int h = gdt_crelock_coord_sys("HHH", "GEODETIC", "degrees");
    ASSERT_GT(a, 0);
    ASSERT_GT(h, 0);
    gdt_install_error(collect);

    // A grid row: forward; the reverse row: the inverse shift.
    struct Case {
        int *source, *target;
        double dlon, dlat; // expected shift in arc-seconds
    };
    // The second and third cases both run against the direction of their row, CCC>AAA marked
    // "reversed" and AAA>BBB unmarked, and both must give the negated shift.
    for (const Case &k : {Case{&a, &b, 2, 1.5}, Case{&a, &c, -2, -1.5}, Case{&b, &a, -2, -1.5}}) {
        ASSERT_EQ(gdt_set_source(k.source), 0);
        ASSERT_EQ(gdt_set_target(k.target), 0);
        ASSERT_EQ(gdt_inq_trans_status(), 0);
        double x = 20.5, y = 10.5, z = 4, xo, yo, zo;
        ASSERT_EQ(gdt_transform(&x, &y, &z, &xo, &yo, &zo), 0);
        EXPECT_NEAR((xo - x) * 3600, k.dlon, 1e-9);
        EXPECT_NEAR((yo - y) * 3600, k.dlat, 1e-9);
        EXPECT_EQ(zo, 4);
        // Outside the grid the point fails.
        messages.clear();
        // 25 E lies beyond the grid's eastern edge at 21 E.
        x = 25;
        xo = 99;
        EXPECT_EQ(gdt_transform(&x, &y, &z, &xo, &yo, &zo), -1);
        EXPECT_EQ(messages, std::vector<std::string>{"S3:datum conversion error"});
    }
    // This describes the current pair, still BBB to AAA from the last case, so it has to come
    // before the next gdt_set_source.
    const std::string debug = kestrum_test::capture_library_output([] { gdt_debug(8); });
    EXPECT_NE(debug.find("\n Datum change type = Grid\n L = 1\n L = 2"), std::string::npos)
        << debug;

    // A coefficient grid ("smith"): 18 coefficients, with the height from the grid.
    ASSERT_EQ(gdt_set_source(&h), 0);
    ASSERT_EQ(gdt_set_target(&a), 0);
    double x = 20.5, y = 10.5, z = 4, xo, yo, zo;
    ASSERT_EQ(gdt_transform(&x, &y, &z, &xo, &yo, &zo), 0);
    // The coefficients work in radians and the systems in degrees: 1e-5 rad is about 0.000573
    // degrees.
    EXPECT_NEAR(xo - x, 1e-5 / deg, 1e-12);
    EXPECT_NEAR(yo - y, -1e-5 / deg, 1e-12);
    EXPECT_EQ(zo, 7);

    // Grid changes cannot be combined through WGS84.
    GdtDatumChange change{};
    messages.clear();
    // There is no row between DDD and AAA in either direction. Both have a row to WGS84, but DDD's
    // is a grid, which has no parameters to add to AAA's.
    EXPECT_EQ(trn_db_datum_ch_load("DDD", "AAA", &change), -1);
    ASSERT_EQ(messages.size(), 1u);
    // Drops the character after the severity letter, so "S3:text" is compared as "S:text".
    EXPECT_EQ(messages[0].substr(0, 1) + messages[0].substr(2), "S:No datum change exists");

    struct Failure {
        const char *source;
        const char *message;
    };
    for (const Failure &f : {
             Failure{"EEE", "Unknown datum change type"},
             Failure{"FFF", "error reading datum change (NTv2 record)"},
             Failure{"GGG", "error opening grid/datum change file (ntv2)"},
             Failure{"III", "error reading datum change (NADCON record)"},
             Failure{"JJJ", "error reading datum change (Bursa-Wolfe record)"},
             Failure{"KKK", "error reading datum change type"},
         }) {
        messages.clear();
        EXPECT_EQ(trn_db_datum_ch_load(f.source, "AAA", &change), -1) << f.source;
        ASSERT_EQ(messages.size(), 1u) << f.source;
        EXPECT_EQ(messages[0].substr(0, 1) + messages[0].substr(2), std::string("S:") + f.message);
        // The same variable serves each load, so a failure must leave it marked as holding no
        // change.
        EXPECT_EQ(change.method, GDT_DATUM_NONE);
    }

    // A failed set-up is reported once and sticks to the pair.
    ASSERT_EQ(gdt_set_source(&d), 0);
    ASSERT_EQ(gdt_set_target(&c), 0);
    messages.clear();
    // DDD has a row to WGS84 but CCC has none, so no route exists. The inquiry itself carries out
    // the set-up, which is why the messages are cleared just before it; they arrive from the
    // innermost step outwards.
    EXPECT_EQ(gdt_inq_trans_status(), 3);
    std::vector<std::string> texts;
    for (const std::string &m : messages)
        texts.push_back(m.substr(0, 1) + m.substr(2));
    EXPECT_EQ(texts, (std::vector<std::string>{"S:No Datum change exists",
                                               "S:Error loading datum change information",
                                               "S:(trn_init)"}));
    gdt_install_error(nullptr);
}

} // namespace
