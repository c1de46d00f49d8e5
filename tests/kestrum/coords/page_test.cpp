// Pages of algorithms laid out for printing, bounding rectangles of datasets and extents turned
// to a new rotation.

#include "kestrum/coords/conversion.h"
#include "kestrum/coords/dataset_extents.h"
#include "kestrum/coords/page.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kInchesPerMetre = 39.37007874015748;

struct Alg {
    Algorithm *a = nullptr;
    Alg(const char *datum, const char *projection, int type, double rotation, Dscoord tl,
        Dscoord br, const char *version = "7.1") {
        ea_algorithm(&a);
        a->Version = strsave(version);
        a->coordspace.datum = strsave(datum);
        a->coordspace.projection = strsave(projection);
        a->coordspace.units = strsave("natural");
        a->coordspace.coordinate_type = type;
        a->coordspace.rotation = rotation;
        a->coordspace.unit_factor = 1.0;
        a->TopLeftCorner = tl;
        a->BottomRightCorner = br;
    }
    ~Alg() { ef_algorithm(a); }
    Algorithm *operator->() const { return a; }
};

void set_content(Algorithm *a, Dscoord tl, Dscoord br) {
    a->pagesize.ContentExtents.TopLeftCorner = tl;
    a->pagesize.ContentExtents.BottomRightCorner = br;
}

TEST(Page, UnrotatedBordersMoveThePageByGroundDistance) {
    struct Case {
        const char *what;
        const char *projection;
        int type;
        double top_shift, bottom_shift; // of the page's top and bottom y from the content's
    } cases[] = {
        {"north up", "SUTM55", CoordSys_EN, 1.0, -1.0},
        {"raw rows grow down", "RAW", CoordSys_RAW, -1.0, 1.0},
    };
    for (const Case &c : cases) {
        Alg a(c.type == CoordSys_RAW ? "RAW" : "WGS84", c.projection, c.type, 0, {1000, 5000, 0},
              {3000, 2000, 0});
        set_content(a.a, {1000, 5000, 0}, {3000, 2000, 0});
        a->pagesize.TopBorder = 1;
        a->pagesize.BottomBorder = 1;
        a->pagesize.LeftBorder = 2;
        a->pagesize.Scale = kInchesPerMetre; // an inch of paper is a metre of ground
        double w, h;
        ASSERT_EQ(page_set_rotated_page_from_delta(a.a, &w, &h), 0);
        EXPECT_EQ(w, 2000) << c.what;
        EXPECT_EQ(h, 3000) << c.what;
        const Extents &p = a->pagesize.PageExtents;
        EXPECT_NEAR(p.TopLeftCorner.y, 5000 + c.top_shift, 1e-9) << c.what;
        EXPECT_NEAR(p.BottomRightCorner.y, 2000 + c.bottom_shift, 1e-9) << c.what;
        EXPECT_NEAR(p.TopLeftCorner.x, 998, 1e-9) << c.what;
        EXPECT_NEAR(p.BottomRightCorner.x, 3000, 1e-9) << c.what;
    }
}

TEST(Page, DefaultPageFitsTheAreaOnLetterPaper) {
    // Relatively taller than the paper: the spare width goes to the left border.
    Alg tall("WGS84", "SUTM55", CoordSys_EN, 0, {300000, 5903000, 0}, {301000, 5900000, 0});
    ASSERT_EQ(check_pagesize(tall.a), 0);
    const PageSize &p = tall->pagesize;
    EXPECT_EQ(p.PageConstraint, PageConstraint_None);
    EXPECT_EQ(p.PageWidth, 8.5);
    EXPECT_EQ(p.PageHeight, 11);
    const double scale = 3000 * 1000 / 279.4;
    EXPECT_NEAR(p.Scale, scale, 1e-9);
    EXPECT_NEAR(p.LeftBorder, 8.5 - 1000 / scale * 1000 / 25.4, 1e-9);
    EXPECT_EQ(p.BottomBorder, 0);
    EXPECT_EQ(p.ContentExtents.TopLeftCorner.x, 300000);
    EXPECT_EQ(p.ContentExtents.BottomRightCorner.y, 5900000);
    EXPECT_EQ(p.PageExtents.TopLeftCorner.x, 300000);
    EXPECT_EQ(p.PageExtents.TopLeftCorner.y, 5903000);
    EXPECT_GT(p.PageExtents.BottomRightCorner.x, 301000);

    // Relatively wider: the spare height goes to the bottom border.
    Alg wide("WGS84", "SUTM55", CoordSys_EN, 0, {300000, 5901000, 0}, {304000, 5900000, 0});
    ASSERT_EQ(check_pagesize(wide.a), 0);
    EXPECT_NEAR(wide->pagesize.Scale, 4000 * 1000 / 215.9, 1e-9);
    EXPECT_EQ(wide->pagesize.LeftBorder, 0);
    EXPECT_NEAR(wide->pagesize.BottomBorder, 11 - 1000 / wide->pagesize.Scale * 1000 / 25.4, 1e-9);

    // A current page is left alone.
    Alg kept("WGS84", "SUTM55", CoordSys_EN, 0, {0, 10, 0}, {10, 0, 0}, "6.0");
    kept->pagesize.PageWidth = 8.5;
    kept->pagesize.PageHeight = 11;
    kept->pagesize.Scale = 1234;
    ASSERT_EQ(check_pagesize(kept.a), 0);
    EXPECT_EQ(kept->pagesize.Scale, 1234);

    double w, h;
    EXPECT_EQ(page_check_get_scale(nullptr, 215.9, 279.4, &w, &h), 0);
    EXPECT_EQ(w, 0);
}

TEST(Page, RotatedContentIsMeasuredAlongItsSides) {
    const double r = kPi / 6;
    const Dscoord tl{300000, 5903000, 0}, br{302000, 5901000, 0};
    Alg a("WGS84", "SUTM55", CoordSys_EN, r, tl, br, "5.0");
    // The sides of the content rectangle in the turned grid.
    const double du = br.x - tl.x, dv = tl.y - br.y;
    const double across = du * std::cos(r) + dv * std::sin(r);
    const double down = dv * std::cos(r) - du * std::sin(r);
    double x1, y1, x2, y2, w, h;
    ASSERT_EQ(page_get_rotated_contents_from_alg(a.a, &x1, &y1, &x2, &y2, &w, &h), 0);
    EXPECT_NEAR(w, std::fabs(across), 1e-6);
    EXPECT_NEAR(h, std::fabs(down), 1e-6);
    EXPECT_EQ(x1, tl.x);
    EXPECT_EQ(y2, br.y);
    EXPECT_EQ(a->pagesize.ContentExtents.TopLeftCorner.x, 0); // not stored

    // An older rotated algorithm gets its content and the default page.
    ASSERT_EQ(check_pagesize(a.a), 0);
    EXPECT_EQ(a->pagesize.ContentExtents.TopLeftCorner.x, tl.x);
    EXPECT_EQ(a->pagesize.PageWidth, 8.5);
    EXPECT_GT(a->pagesize.Scale, 0);
    double gw, gh;
    ASSERT_EQ(page_check_get_extents(a.a, &gw, &gh), 0);
    EXPECT_NEAR(gw, std::fabs(across), 1e-6);
    EXPECT_NEAR(gh, std::fabs(down), 1e-6);
    // Borders around a rotated content rectangle: the page's corners lie on its sides' lines.
    a->pagesize.LeftBorder = a->pagesize.TopBorder = a->pagesize.RightBorder =
        a->pagesize.BottomBorder = 0;
    ASSERT_EQ(page_set_rotated_page_from_delta(a.a, &gw, &gh), 0);
    EXPECT_NEAR(a->pagesize.PageExtents.TopLeftCorner.x, tl.x, 1e-6);
    EXPECT_NEAR(a->pagesize.PageExtents.BottomRightCorner.y, br.y, 1e-6);
}

// Latitude and longitude held in degrees (EN) or in radians (LL) measure alike.
TEST(Page, GeodeticGroundSizes) {
    for (const int type : {CoordSys_EN, CoordSys_LL}) {
        const double u = type == CoordSys_LL ? kPi / 180 : 1.0; // a degree as the space holds it
        const Dscoord tl{145 * u, -37 * u, 0}, br{146 * u, -38 * u, 0};
        Alg a("WGS84", "GEODETIC", type, 0, tl, br);
        set_content(a.a, tl, br);
        double w, h;
        ASSERT_EQ(page_check_get_extents(a.a, &w, &h), 0);
        // geod +a=6378137 +b=6378137 -I: a degree along the equator and along a meridian.
        EXPECT_NEAR(w, 111319.491, 1e-3) << type;
        EXPECT_NEAR(h, 111319.491, 1e-3) << type;
    }
}

// Borders on the datum's sphere turned into the space's angle, in degrees or in radians: the
// page's edges lie where geod +a=6378137 +b=6378137 takes the content's edges north and south
// along a meridian, west and east along the equator.
TEST(Page, GeodeticBordersMoveThePageByGroundDistance) {
    for (const int type : {CoordSys_EN, CoordSys_LL}) {
        const double u = type == CoordSys_LL ? kPi / 180 : 1.0;
        const Dscoord tl{146.49 * u, -37.19 * u, 0}, br{146.56 * u, -37.25 * u, 0};
        Alg a("WGS84", "GEODETIC", type, 0, tl, br);
        set_content(a.a, tl, br);
        PageSize &p = a->pagesize;
        p.TopBorder = 1;
        p.BottomBorder = 2;
        p.LeftBorder = 3;
        p.RightBorder = 0.5;
        p.Scale = kInchesPerMetre * 10000; // an inch of paper is 10 km of ground
        double w, h;
        ASSERT_EQ(page_set_rotated_page_from_delta(a.a, &w, &h), 0);
        EXPECT_NEAR(w, 0.07 * u, 1e-12) << type;
        EXPECT_NEAR(h, 0.06 * u, 1e-12) << type;
        const Extents &e = p.PageExtents;
        EXPECT_NEAR(e.TopLeftCorner.y / u, -37.100168471588, 1e-9) << type;     // 10 km north
        EXPECT_NEAR(e.BottomRightCorner.y / u, -37.429663056824, 1e-9) << type; // 20 km south
        EXPECT_NEAR(e.TopLeftCorner.x / u, 146.220505414764, 1e-9) << type;     // 30 km west
        EXPECT_NEAR(e.BottomRightCorner.x / u, 146.604915764206, 1e-9) << type; // 5 km east
    }
}

// A turned latitude/longitude algorithm holds its corners in radians, its EN form in degrees: both
// measure the same content, each side its length in degrees on the datum's sphere.
TEST(Page, TurnedGeodeticContentIsMeasuredInEitherForm) {
    const double degree = 6378137.0 * kPi / 180; // on the datum's sphere
    const Dscoord tl{145.0, -37.0, 0}, br{145.2, -37.1, 0};
    for (const double r : {0.3, -0.5}) {
        const double du = br.x - tl.x, dv = tl.y - br.y;
        const double across = std::fabs(du * std::cos(r) + dv * std::sin(r)) * degree;
        const double down = std::fabs(dv * std::cos(r) - du * std::sin(r)) * degree;
        for (const int type : {CoordSys_LL, CoordSys_EN}) {
            const double k = type == CoordSys_LL ? kPi / 180 : 1.0; // degrees to the space's form
            Alg a("WGS84", "GEODETIC", type, r, {tl.x * k, tl.y * k, 0}, {br.x * k, br.y * k, 0});
            double x1, y1, x2, y2, w, h;
            ASSERT_EQ(page_get_rotated_contents_from_alg(a.a, &x1, &y1, &x2, &y2, &w, &h), 0);
            EXPECT_NEAR(w, across, 1e-6 * across) << r << " type " << type;
            EXPECT_NEAR(h, down, 1e-6 * down) << r << " type " << type;
        }
    }
}

TEST(DatasetExtents, BoundingRectangles) {
    DatasetHeader h{};
    h.coordspace = CoordSpace{const_cast<char *>("WGS84"),
                              const_cast<char *>("SUTM55"),
                              CoordSys_EN,
                              const_cast<char *>("natural"),
                              kPi / 2,
                              1.0};
    h.DataType = DataType_Raster;
    h.rasterinfo.NrOfCellsPerLine = 100;
    h.rasterinfo.NrOfLines = 50;
    h.rasterinfo.cellinfo.Xdimension = h.rasterinfo.cellinfo.Ydimension = 1;
    h.rasterinfo.RegistrationCoord = {1000, 2000, 0};
    double max_x, max_y, min_x, min_y;
    ASSERT_EQ(KSMutil_get_max_min_extents(&h, &max_x, &max_y, &min_x, &min_y), 0);
    // Turned a quarter: lines run south, the rows west.
    EXPECT_NEAR(min_x, 950, 1e-9);
    EXPECT_NEAR(max_x, 1000, 1e-9);
    EXPECT_NEAR(min_y, 1900, 1e-9);
    EXPECT_NEAR(max_y, 2000, 1e-9);

    h.DataType = DataType_Vector;
    h.vectorinfo.extents.TopLeftCorner = {5, 9, 0};
    h.vectorinfo.extents.BottomRightCorner = {8, 1, 0};
    ASSERT_EQ(KSMutil_get_max_min_extents(&h, &max_x, &max_y, &min_x, &min_y), 0);
    EXPECT_EQ(max_x, 8);
    EXPECT_EQ(min_y, 1);
    h.DataType = DataType_None;
    h.Name = const_cast<char *>("odd.kss");
    EXPECT_EQ(KSMutil_get_max_min_extents(&h, &max_x, &max_y, &min_x, &min_y), 8);
    EXPECT_STREQ(KSS_error_text(), "Invalid file type: \"odd.kss\"");
}

// A vector header's cells are units of its space along its axes: metres, or degrees for
// latitude and longitude, whose corners it holds in radians.
TEST(DatasetExtents, CornersForANewRotation) {
    const struct Space {
        const char *projection;
        int type;
        Dscoord top_left;
    } spaces[] = {
        {"SUTM55", CoordSys_EN, {1000, 2000, 0}},
        {"GEODETIC", CoordSys_LL, {146.0 * kPi / 180, -38.0 * kPi / 180, 0}},
    };
    for (const Space &sp : spaces) {
        DatasetHeader h{};
        h.coordspace = CoordSpace{const_cast<char *>("WGS84"),
                                  const_cast<char *>(sp.projection),
                                  sp.type,
                                  const_cast<char *>("natural"),
                                  0.25,
                                  1.0};
        h.DataType = DataType_Vector;
        h.vectorinfo.extents.TopLeftCorner = sp.top_left;
        Dscoord br;
        ASSERT_EQ(cvt_cell_to_coord(&h, 40, 30, &br), 0);
        h.vectorinfo.extents.BottomRightCorner = br;
        struct Case {
            double rotation;
            double x1, y1, x2, y2; // the corner cells expected
        } cases[] = {
            {0.25, 0, 0, 40, 30},           // unchanged
            {0.25 + 2 * kPi, 0, 0, 40, 30}, // a whole turn
            {0.25 - kPi / 2, 0, 30, 40, 0}, // a quarter turn back
            {0.25 - kPi, 40, 30, 0, 0},     // half a turn
        };
        for (const Case &c : cases) {
            Dscoord tl, bottom;
            ASSERT_EQ(calc_extents_for_new_rotation(&h, c.rotation, &tl, &bottom), 0);
            double cx, cy;
            ASSERT_EQ(cvt_header_coord_to_cell(&h, &tl, &cx, &cy), 0);
            EXPECT_NEAR(cx, c.x1, 1e-6) << sp.projection << " " << c.rotation;
            EXPECT_NEAR(cy, c.y1, 1e-6) << sp.projection << " " << c.rotation;
            ASSERT_EQ(cvt_header_coord_to_cell(&h, &bottom, &cx, &cy), 0);
            EXPECT_NEAR(cx, c.x2, 1e-6) << sp.projection << " " << c.rotation;
            EXPECT_NEAR(cy, c.y2, 1e-6) << sp.projection << " " << c.rotation;
        }
    }
}

} // namespace
