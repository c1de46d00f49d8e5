// Page positions in map coordinates: the affine transform of unrotated pages, the rotated-page
// header with its reuse, and refused set-ups.

#include "coords/page_coords_state.h"
#include "kestrum/coords/page_coords.h"
#include "kestrum/platform/error.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {

CoordSpace space(const char *datum, const char *projection, int type, double rotation) {
    return CoordSpace{const_cast<char *>(datum),
                      const_cast<char *>(projection),
                      type,
                      const_cast<char *>("METERS"),
                      rotation,
                      1.0};
}

PageSize page(double tlx, double tly, double brx, double bry) {
    PageSize p{};
    p.PageExtents.TopLeftCorner = {tlx, tly, 0};
    p.PageExtents.BottomRightCorner = {brx, bry, 0};
    return p;
}

TEST(PageCoords, UnrotatedPageMapsLinearlyOntoItsExtents) {
    const PageSize p = page(100, 200, 300, 50);
    ASSERT_EQ(coord_from_page_setup_pi(&p), 0);
    const CoordSpace cs = space("WGS84", "SUTM55", CoordSys_EN, 0.0);
    const struct {
        double u, v, x, y;
    } cases[] = {{0, 0, 100, 50}, {1, 1, 300, 200}, {0.5, 0.5, 200, 125}, {0, 1, 100, 200}};
    for (const auto &c : cases) {
        double x = 0, y = 0;
        ASSERT_EQ(coord_from_page_pi(&p, &cs, nullptr, nullptr, c.u, c.v, &x, &y), 0);
        EXPECT_DOUBLE_EQ(x, c.x) << c.u << "," << c.v;
        EXPECT_DOUBLE_EQ(y, c.y) << c.u << "," << c.v;
    }
}

TEST(PageCoords, NullRecordsAreRefusedAndKeepTheTransform) {
    const PageSize p = page(0, 10, 10, 0);
    ASSERT_EQ(coord_from_page_setup_pi(&p), 0);
    EXPECT_EQ(coord_from_page_setup_pi(nullptr), 12);
    EXPECT_NE(strstr(KSS_error_text(), "Null pageinfo passed to coord_from_page_setup_pi"),
              nullptr);
    EXPECT_EQ(coord_from_page_setup(nullptr), 12);
    EXPECT_NE(strstr(KSS_error_text(), "Null algorithm passed to coord_from_page_setup"), nullptr);
    double x = 0, y = 0;
    ASSERT_EQ(coord_from_page_pi(&p, nullptr, nullptr, nullptr, 0.5, 0.5, &x, &y), 0);
    EXPECT_DOUBLE_EQ(x, 5);
    EXPECT_DOUBLE_EQ(y, 5);
}

// A rotated page is a rectangle along the rotated axes: its corners are the page corners, its
// centre the middle of its diagonal, and the header behind it is built once per page and space.
TEST(PageCoords, RotatedPageConvertsAlongItsAxesAndReusesItsHeader) {
    const double theta = 0.4;
    // A 300 x 200 rectangle along the rotated axes from its top-left corner: a rotated EN space
    // has its x axis along (cos, -sin) and its downward axis along (-sin, -cos).
    const double tlx = 500000, tly = 6000000;
    const double w = 300, h = 200;
    const double brx = tlx + w * std::cos(theta) - h * std::sin(theta);
    const double bry = tly - w * std::sin(theta) - h * std::cos(theta);
    PageSize p = page(tlx, tly, brx, bry);
    CoordSpace cs = space("WGS84", "SUTM55", CoordSys_EN, theta);
    const Dscoord alg_tl{tlx - 50, tly + 50, 0}, alg_br{brx + 50, bry - 50, 0};
    const long before = kestrum::coords::rotated_page_builds();
    double x = 0, y = 0;
    ASSERT_EQ(coord_from_page_pi(&p, &cs, &alg_tl, &alg_br, 0, 1, &x, &y), 0);
    EXPECT_DOUBLE_EQ(x, tlx);
    EXPECT_DOUBLE_EQ(y, tly);
    ASSERT_EQ(coord_from_page_pi(&p, &cs, &alg_tl, &alg_br, 1, 0, &x, &y), 0);
    EXPECT_NEAR(x, brx, 1e-6);
    EXPECT_NEAR(y, bry, 1e-6);
    ASSERT_EQ(coord_from_page_pi(&p, &cs, &alg_tl, &alg_br, 0.5, 0.5, &x, &y), 0);
    EXPECT_NEAR(x, (tlx + brx) / 2, 1e-6);
    EXPECT_NEAR(y, (tly + bry) / 2, 1e-6);
    // The top-right corner lies w along the rotated x axis.
    ASSERT_EQ(coord_from_page_pi(&p, &cs, &alg_tl, &alg_br, 1, 1, &x, &y), 0);
    EXPECT_NEAR(x, tlx + w * std::cos(theta), 1e-6);
    EXPECT_NEAR(y, tly - w * std::sin(theta), 1e-6);
    EXPECT_EQ(kestrum::coords::rotated_page_builds(), before + 1);
    // Another page, or the same page in another space, builds a new header.
    p.PageExtents.TopLeftCorner.x -= 10;
    ASSERT_EQ(coord_from_page_pi(&p, &cs, &alg_tl, &alg_br, 0, 1, &x, &y), 0);
    EXPECT_DOUBLE_EQ(x, tlx - 10);
    cs.projection = const_cast<char *>("sutm55"); // names compare without case: no new header
    ASSERT_EQ(coord_from_page_pi(&p, &cs, &alg_tl, &alg_br, 0, 1, &x, &y), 0);
    EXPECT_EQ(kestrum::coords::rotated_page_builds(), before + 2);
    cs.rotation = 0.5;
    ASSERT_EQ(coord_from_page_pi(&p, &cs, &alg_tl, &alg_br, 0, 1, &x, &y), 0);
    EXPECT_EQ(kestrum::coords::rotated_page_builds(), before + 3);
}

// The same rotated rectangle in metres, in degrees (the EN form of latitude and longitude) and
// in radians (latitude and longitude as the algorithm holds them): its corners come back in the
// space's own units.
TEST(PageCoords, RotatedPageCornersComeBackInTheSpacesUnits) {
    constexpr double kRadian = 3.141592653589793 / 180.0;
    const struct Case {
        const char *what;
        const char *projection;
        int type;
        double tlx, tly, w, h; // top-left corner and sides, in the units of the rotated axes
        double k;              // space units per unit of the axes
    } cases[] = {
        {"metres", "SUTM55", CoordSys_EN, 500000, 6000000, 300, 200, 1.0},
        {"degrees", "GEODETIC", CoordSys_EN, 146.0, -38.0, 0.3, 0.2, 1.0},
        {"radians", "GEODETIC", CoordSys_LL, 146.0 * kRadian, -38.0 * kRadian, 0.3, 0.2, kRadian},
    };
    const double theta = 0.4, c = std::cos(theta), s = std::sin(theta);
    for (const Case &t : cases) {
        const double brx = t.tlx + t.k * (t.w * c - t.h * s);
        const double bry = t.tly - t.k * (t.w * s + t.h * c);
        const PageSize p = page(t.tlx, t.tly, brx, bry);
        CoordSpace cs = space("WGS84", t.projection, t.type, theta);
        cs.units = const_cast<char *>("natural");
        const Dscoord alg_tl{t.tlx - 10 * t.k, t.tly + 10 * t.k, 0};
        const Dscoord alg_br{brx + 10 * t.k, bry - 10 * t.k, 0};
        const struct {
            double u, v, x, y;
        } points[] = {
            {0, 1, t.tlx, t.tly},
            {1, 0, brx, bry},
            {0.5, 0.5, (t.tlx + brx) / 2, (t.tly + bry) / 2},
            {1, 1, t.tlx + t.k * t.w * c, t.tly - t.k * t.w * s},
        };
        for (const auto &q : points) {
            double x = 0, y = 0;
            ASSERT_EQ(coord_from_page_pi(&p, &cs, &alg_tl, &alg_br, q.u, q.v, &x, &y), 0) << t.what;
            EXPECT_NEAR(x, q.x, 1e-9 * std::fabs(q.x)) << t.what << " " << q.u << "," << q.v;
            EXPECT_NEAR(y, q.y, 1e-9 * std::fabs(q.y)) << t.what << " " << q.u << "," << q.v;
        }
    }
}

TEST(PageCoords, AlgorithmFormUsesItsPageAndSpace) {
    Algorithm alg{};
    alg.pagesize = page(0, 1000, 2000, 0);
    alg.coordspace = space("WGS84", "SUTM55", CoordSys_EN, 0.0);
    ASSERT_EQ(coord_from_page_setup(&alg), 0);
    double x = 0, y = 0;
    ASSERT_EQ(coord_from_page(&alg, 0.25, 0.75, &x, &y), 0);
    EXPECT_DOUBLE_EQ(x, 500);
    EXPECT_DOUBLE_EQ(y, 750);
}

} // namespace
