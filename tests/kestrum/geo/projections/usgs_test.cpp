// GCTP projections named by a "USGS" key.

#include "geo/geo_internal.h"
#include "geo/projections/usgs.h"
#include "geo_messages.h"
#include "proj_tools.h"
#include "test_support.h"

#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/struct_desc.h"
#include "kestrum/geo/transform.h"
#include "kestrum/platform/threads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using geo_test::collect;
using geo_test::messages;
using kestrum_test::Point3;

constexpr double deg = M_PI / 180.0;

class UsgsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        guard = std::make_unique<kestrum::MutexGuard>(KSM_GLOBAL_GDT_MUTEX);
        gdt_install_error(collect);
        messages.clear();
    }
    std::unique_ptr<kestrum::MutexGuard> guard;
};

const std::string zeros15 = " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";

TEST_F(UsgsTest, KeyIsParsed) {
    struct Case {
        const char *key;
        int32_t system, zone;
        std::vector<double> params; // the rest are 0
    };
    const Case cases[] = {
        {"USGS 1 33 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", 1, 33, {}},
        // Blanks and tabs separate; tokens beyond the fifteenth parameter are ignored.
        {"usgs\t9  7 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17",
         9,
         7,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        // Fewer tokens leave the rest 0; a token that is no number reads as 0.
        {"USGS", 0, 0, {}},
        {"USGS 12", 12, 0, {}},
        {"USGS x 3 1.5e3 abc -2", 0, 3, {1500, 0, -2}},
        {"USGS 99999999999 -4", 0, -4, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        UsgsBlock b;
        std::memset(&b, 0x5a, sizeof b);
        ASSERT_EQ(gdt_usgs_init(&b, c.key), 0);
        EXPECT_EQ(b.system[0], c.system);
        EXPECT_EQ(b.system[1], c.system);
        EXPECT_EQ(b.zone[0], c.zone);
        EXPECT_EQ(b.zone[1], c.zone);
        for (int i = 0; i < USGS_PARAMETERS; ++i) {
            const double want = i < static_cast<int>(c.params.size()) ? c.params[i] : 0.0;
            EXPECT_EQ(b.params[i], want) << i;
            EXPECT_EQ(b.params_copy[i], want) << i;
        }
        EXPECT_STREQ(b.error_file, "");
        EXPECT_STREQ(b.nad83_file, "");
        EXPECT_EQ(b.param_print, 99);
        EXPECT_EQ(b.error_flag, 0);
    }
}

// Points through the library from geographic degrees on NAD27 (Clarke 1866, which GCTP's
// spheroid 0 is) to the named system and back, against cs2cs.
void compare_through_library(const std::string &key, const std::string &proj,
                             const std::vector<Point3> &pts) {
    SCOPED_TRACE(key);
    const auto want =
        kestrum_test::cs2cs("+proj=longlat +ellps=clrk66", proj + " +ellps=clrk66", pts);
    ASSERT_EQ(want.size(), pts.size());
    int geo = gdt_crelock_coord_sys("NAD27", "GEODETIC", "degrees");
    int sys = gdt_crelock_coord_sys("NAD27", key.c_str(), "metres");
    ASSERT_GT(geo, 0);
    ASSERT_GT(sys, 0) << (messages.empty() ? "" : messages.back());
    for (size_t i = 0; i < pts.size(); ++i) {
        SCOPED_TRACE(testing::Message() << pts[i][0] << " " << pts[i][1]);
        double x = pts[i][0], y = pts[i][1], z = 0, ox, oy, oz;
        ASSERT_EQ(gdt_set_source(&geo), 0);
        ASSERT_EQ(gdt_set_target(&sys), 0);
        ASSERT_EQ(gdt_transform(&x, &y, &z, &ox, &oy, &oz), 0);
        EXPECT_NEAR(ox, want[i][0], 1e-3);
        EXPECT_NEAR(oy, want[i][1], 1e-3);
        double bx = want[i][0], by = want[i][1], bz = 0, lon, lat, h;
        ASSERT_EQ(gdt_set_source(&sys), 0);
        ASSERT_EQ(gdt_set_target(&geo), 0);
        ASSERT_EQ(gdt_transform(&bx, &by, &bz, &lon, &lat, &h), 0);
        EXPECT_LT(std::hypot((lat - pts[i][1]) * deg * 6.378e6,
                             (lon - pts[i][0]) * deg * 6.378e6 * std::cos(lat * deg)),
                  1e-3);
    }
    gdt_delete_coord_sys(&sys);
    gdt_delete_coord_sys(&geo);
}

TEST_F(UsgsTest, UtmThroughGctpMatchesProj) {
    std::vector<Point3> pts;
    for (double lat = -60; lat <= 80; lat += 10)
        for (double lon = 12.5; lon <= 17.5; lon += 1.25)
            pts.push_back({lon, lat, 0});
    std::vector<Point3> north;
    for (const Point3 &p : pts)
        if (p[1] >= 0)
            north.push_back(p);
    compare_through_library("USGS 1 33" + zeros15, "+proj=utm +zone=33", north);
    compare_through_library("usgs 1 33" + zeros15, "+proj=utm +zone=33", north);
    // A southern zone is a negative zone number.
    std::vector<Point3> south;
    for (const Point3 &p : pts)
        if (p[1] < 0)
            south.push_back(p);
    compare_through_library("USGS 1 -33" + zeros15, "+proj=utm +zone=33 +south", south);
}

TEST_F(UsgsTest, ParametersReachGctp) {
    // Transverse Mercator, GCTP system 9: scale factor, central meridian in packed degrees
    // (DDDMMMSSS.SS), false easting.
    std::vector<Point3> pts;
    for (double lat = 40; lat <= 60; lat += 5)
        for (double lon = 6; lon <= 12; lon += 1.5)
            pts.push_back({lon, lat, 0});
    compare_through_library("USGS 9 0 0 0 0.9996 0 9000000 0 500000 100",
                            "+proj=tmerc +lon_0=9 +k=0.9996 +x_0=500000 +y_0=100", pts);
}

TEST_F(UsgsTest, GctpErrorsFailQuietly) {
    UsgsBlock b;
    // Orthographic: the far side of the globe has no point, and beyond the disc no latitude.
    ASSERT_EQ(gdt_usgs_init(&b, "USGS 14 0"), 0);
    double x = 7, y = 7, lon = 7, lat = 7;
    testing::internal::CaptureStdout();
    const int forward = gdt_usgs_forward(&b, 3.0, 0.1, &x, &y);
    const int backward = gdt_usgs_backward(&b, 1e8, 1e8, &lon, &lat);
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(forward, GDT_PROJ_NO_CONVERGENCE);
    EXPECT_EQ(backward, GDT_PROJ_NO_CONVERGENCE);
    EXPECT_NE(b.error_flag, 0);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(lon, 7);
    EXPECT_EQ(printed, "");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("(gdt_usgs_forward) GCTP error"), std::string::npos) << messages[0];
    EXPECT_NE(messages[1].find("(gdt_usgs_backward) GCTP error"), std::string::npos) << messages[1];
    // GCTP's own error print flag 0 would have written on standard output.
    b.error_print = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(gdt_usgs_forward(&b, 3.0, 0.1, &x, &y), GDT_PROJ_NO_CONVERGENCE);
    std::fflush(stdout);
    EXPECT_NE(testing::internal::GetCapturedStdout(), "");
    // Through the library the failure is a transformation error.
    int geo = gdt_crelock_coord_sys("NAD27", "GEODETIC", "degrees");
    int bad = gdt_crelock_coord_sys("NAD27", "USGS 14 0", "metres");
    ASSERT_GT(bad, 0);
    ASSERT_EQ(gdt_set_source(&geo), 0);
    ASSERT_EQ(gdt_set_target(&bad), 0);
    double px = 170, py = 5, pz = 0, ox, oy, oz;
    testing::internal::CaptureStdout();
    EXPECT_EQ(gdt_transform(&px, &py, &pz, &ox, &oy, &oz), GDT_PROJ_NO_CONVERGENCE);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    gdt_delete_coord_sys(&bad);
    gdt_delete_coord_sys(&geo);
}

TEST_F(UsgsTest, WhatGctpCannotTakeNeverReachesIt) {
    // Each of these crashes GCTP, at once or when it is asked a second time; here they fail.
    struct Case {
        const char *key;
        double x, y; // the point for the backward
        int forward, backward;
    };
    const Case cases[] = {
        // Systems GCTP has no code for, and the state plane system without its files.
        {"USGS 77 0", 100, 100, GDT_PROJ_NO_CONVERGENCE, GDT_PROJ_NO_CONVERGENCE},
        {"USGS 31 0", 100, 100, GDT_PROJ_NO_CONVERGENCE, GDT_PROJ_NO_CONVERGENCE},
        {"USGS -1 0", 100, 100, GDT_PROJ_NO_CONVERGENCE, GDT_PROJ_NO_CONVERGENCE},
        {"USGS 2 3101", 100, 100, GDT_PROJ_NO_CONVERGENCE, GDT_PROJ_NO_CONVERGENCE},
        // A packed angle with 170 seconds: the set-up fails, and fails again.
        {"USGS 3 0 0 0 1 170", 100, 100, GDT_PROJ_NO_CONVERGENCE, GDT_PROJ_NO_CONVERGENCE},
        {"USGS 22 0 0 0 1 170 0 0 0 0 0 0 0 0 0", 100, 100, GDT_PROJ_NO_CONVERGENCE,
         GDT_PROJ_NO_CONVERGENCE},
        // Robinson beyond the poles' northing.
        {"USGS 21 0", 0, 2e7, GDT_PROJ_OK, GDT_PROJ_OUTSIDE},
        {"USGS 21 0 0 0 0 0 0 0 0 -2e7", 0, 0, GDT_PROJ_OK, GDT_PROJ_OUTSIDE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        UsgsBlock b;
        ASSERT_EQ(gdt_usgs_init(&b, c.key), 0);
        messages.clear();
        testing::internal::CaptureStdout();
        for (int twice = 0; twice < 2; ++twice) {
            double x = 7, y = 7;
            EXPECT_EQ(gdt_usgs_forward(&b, 0.2, 0.7, &x, &y), c.forward);
            EXPECT_EQ(gdt_usgs_backward(&b, c.x, c.y, &x, &y), c.backward);
        }
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        if (c.forward != GDT_PROJ_OK)
            EXPECT_FALSE(messages.empty()); // the reason goes to the geodetic messages
    }
    UsgsBlock illegal;
    ASSERT_EQ(gdt_usgs_init(&illegal, "USGS 77 0"), 0);
    gdt_combine_error(GDT_SEV_P, 3, "start"); // the next level-0 message shows level 1
    messages.clear();
    double ix, iy;
    EXPECT_EQ(gdt_usgs_forward(&illegal, 0.2, 0.7, &ix, &iy), GDT_PROJ_NO_CONVERGENCE);
    EXPECT_EQ(messages, std::vector<std::string>{
                            "S1:(gdt_usgs_forward) GCTP cannot convert to or from system 77"});
    // Geographic points beyond the poles, or of many turns, are no points.
    UsgsBlock robinson;
    ASSERT_EQ(gdt_usgs_init(&robinson, "USGS 21 0"), 0);
    double x = 7, y = 7;
    EXPECT_EQ(gdt_usgs_forward(&robinson, 0.1, M_PI_2 + 1e-6, &x, &y), GDT_PROJ_OUTSIDE);
    EXPECT_EQ(gdt_usgs_forward(&robinson, 0.1, 1e10, &x, &y), GDT_PROJ_OUTSIDE);
    EXPECT_EQ(gdt_usgs_forward(&robinson, 1e300, 0.5, &x, &y), GDT_PROJ_OUTSIDE);
    EXPECT_EQ(gdt_usgs_forward(&robinson, NAN, 0.5, &x, &y), GDT_PROJ_OUTSIDE);
    EXPECT_EQ(gdt_usgs_backward(&robinson, INFINITY, 0.5, &x, &y), GDT_PROJ_OUTSIDE);
    EXPECT_EQ(x, 7);
    ASSERT_EQ(gdt_usgs_forward(&robinson, 0.1, M_PI_2, &x, &y), GDT_PROJ_OK);
    double lon, lat;
    ASSERT_EQ(gdt_usgs_backward(&robinson, 0, y, &lon, &lat), GDT_PROJ_OK);
    EXPECT_NEAR(lat, M_PI_2, 1e-6);
}

} // namespace
