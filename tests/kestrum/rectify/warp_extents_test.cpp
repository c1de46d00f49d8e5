// Default output extents, cell sizes and dataset sizes of rectifications, judged for a rotated
// linear warp by gdalwarp's choice for the same control points.

#include "kestrum/platform/error.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/rectify/polywarp.h"
#include "kestrum/rectify/warp_extents.h"
#include "rectify_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using rectify_test::Gcp;

namespace {

constexpr double kPi = 3.141592653589793;

struct Header {
    DatasetHeader *h = nullptr;
    ~Header() { ef_dshdr(h); }
};

// An unrectified W x H image with a polynomial warp control in a UTM space.
DatasetHeader *image(int W, int H, int type, const std::vector<Gcp> &gcps, int order = 1,
                     int coordinate_type = CoordSys_EN) {
    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, "/nowhere/image.kss", W, H, 3, CellType_Unsigned16BitInteger);
    rectify_test::set_space(&h->coordspace, "RAW", "RAW", CoordSys_RAW);
    h->rasterinfo.cellinfo.Xdimension = 1.0;
    h->rasterinfo.cellinfo.Ydimension = 1.0;
    ea_warp_control(&h->rasterinfo.warp_control);
    WarpControl *w = h->rasterinfo.warp_control;
    if (coordinate_type == CoordSys_RAW)
        rectify_test::set_space(&w->CoordinateSpace, "RAW", "RAW", CoordSys_RAW);
    else
        rectify_test::set_space(&w->CoordinateSpace, "WGS84", "NUTM33", coordinate_type);
    w->WarpType = type;
    w->WarpOrder = order;
    rectify_test::set_points(w, gcps);
    return h;
}

// Control points of an image of 30 m cells turned by 20 degrees.
std::vector<Gcp> rotated_gcps() {
    const double th = 20 * kPi / 180, c = 30, x0 = 500000, y0 = 5000000;
    std::vector<Gcp> g;
    for (auto [col, row] : std::vector<std::pair<double, double>>{
             {0, 0}, {400, 0}, {0, 300}, {400, 300}, {200, 150}, {120, 260}})
        g.push_back({col, row, x0 + c * (std::cos(th) * col + std::sin(th) * row),
                     y0 + c * (std::sin(th) * col - std::cos(th) * row), 0});
    return g;
}

// The number after `key` in a JSON text, the index-th of a list.
double json_number(const std::string &json, const std::string &key, int index) {
    size_t at = json.find("\"" + key + "\"");
    at = json.find('[', at) + 1;
    for (int i = 0; i < index; ++i)
        at = json.find(',', at) + 1;
    return std::stod(json.substr(at));
}

TEST(WarpExtents, RotatedLinearWarpAgreesWithGdalwarp) {
    const std::vector<Gcp> gcps = rotated_gcps();
    Header img{image(400, 300, Warp_Polynomial, gcps)};
    double tlx, tly, brx, bry, csx, csy;
    ASSERT_EQ(KSMrect_get_default_nonLL_extents(img.h, 1, &tlx, &tly, &brx, &bry), 0);
    ASSERT_EQ(KSMrect_get_to_cell_size(img.h, &csx, &csy), 0);
    int cells, lines, bands;
    double bytes;
    ASSERT_EQ(KSMrect_get_to_dataset_size(img.h, tlx, tly, brx, bry, csx, csy, &cells, &lines,
                                          &bands, &bytes),
              0);

    kestrum_test::TempDir dir;
    std::ostringstream cmd;
    cmd.precision(17);
    cmd << "cd " << kestrum_test::shell_quote(dir.path())
        << " && gdal_create -q -of GTiff -outsize 400 300 -bands 1 blank.tif"
        << " && gdal_translate -q -a_srs EPSG:32633";
    for (const Gcp &p : gcps)
        cmd << " -gcp " << p.cell_x << ' ' << p.cell_y << ' ' << p.to_x << ' ' << p.to_y;
    cmd << " blank.tif src.tif && gdalwarp -q -of VRT -order 1 src.tif out.vrt"
        << " && gdalinfo -json out.vrt";
    int status = 0;
    const std::string json = kestrum_test::command_output(cmd.str(), status);
    ASSERT_EQ(status, 0) << json;
    const double gt0 = json_number(json, "geoTransform", 0),
                 gt1 = json_number(json, "geoTransform", 1);
    const double gt3 = json_number(json, "geoTransform", 3),
                 gt5 = json_number(json, "geoTransform", 5);
    const int width = static_cast<int>(json_number(json, "size", 0));
    const int height = static_cast<int>(json_number(json, "size", 1));

    EXPECT_NEAR(csx, gt1, 1e-9 * gt1);
    EXPECT_NEAR(csy, -gt5, 1e-9 * gt1);
    EXPECT_NEAR(tlx, gt0, gt1 / 2);
    EXPECT_NEAR(tly, gt3, gt1 / 2);
    EXPECT_NEAR(brx, gt0 + width * gt1, gt1 / 2);
    EXPECT_NEAR(bry, gt3 + height * gt5, gt1 / 2);
    EXPECT_EQ(cells, width);
    EXPECT_EQ(lines, height);
    EXPECT_EQ(bands, 3);
    EXPECT_EQ(bytes, 3.0 * 2 * width * height);
}

TEST(WarpExtents, PolynomialFallsBackOnControlPointsAndLinearCorners) {
    // u = X + Y + 200, v = (X^2 + Y^2) / 1000 + 10: the outline's top edge (cell y 0) has no
    // preimage, first of all. u = X + 200, v = 390 - Y^2 / 1000: the right edge from cell y 391
    // on and the bottom edge have none, half-way through the walk of a large image.
    struct Case {
        int W, H;
        bool late;
    };
    for (const Case &k : {Case{400, 40, false}, Case{4000, 40, false}, Case{4000, 400, true}}) {
        SCOPED_TRACE(k.W * 1000 + k.H);
        std::vector<Gcp> gcps;
        for (auto [x, y] : std::vector<std::pair<double, double>>{
                 {10, 20}, {60, -40}, {-30, 70}, {80, 90}, {-70, -20}, {40, 5}, {0, -90}})
            gcps.push_back(k.late ? Gcp{x + 200, 390 - y * y / 1000, x, -y, 0}
                                  : Gcp{x + y + 200, (x * x + y * y) / 1000 + 10, x, -y, 0});
        Header img{image(k.W, k.H, Warp_Polynomial, gcps, 2)};
        double tlx, tly, brx, bry;
        ASSERT_EQ(KSMpoly_get_default_nonLL_extents(img.h, 1, &tlx, &tly, &brx, &bry), 0);

        // Expected: the control points' outputs, and the four corner cells inverted through the
        // linear set (solved here directly).
        const WarpControl *w = img.h->rasterinfo.warp_control;
        const double *L = w->WarpPolynomialLinear;
        double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
        auto add = [&](double x, double y) {
            xmin = std::min(xmin, x);
            xmax = std::max(xmax, x);
            ymin = std::min(ymin, y);
            ymax = std::max(ymax, y);
        };
        for (const Gcp &p : gcps)
            add(p.to_x, p.to_y);
        const double W = k.W, H = k.H;
        for (auto [u, v] : std::vector<std::pair<double, double>>{{0, 0}, {0, H}, {W, H}, {W, 0}}) {
            const double det = L[1] * L[5] - L[2] * L[4];
            const double X = ((u - L[0]) * L[5] - L[2] * (v - L[3])) / det;
            const double Y = (L[1] * (v - L[3]) - L[4] * (u - L[0])) / det;
            add(X, -Y);
        }
        EXPECT_NEAR(tlx, xmin, 1e-3);
        EXPECT_NEAR(tly, ymax, 1e-3);
        EXPECT_NEAR(brx, xmax, 1e-3);
        EXPECT_NEAR(bry, ymin, 1e-3);
    }
}

TEST(WarpExtents, PolynomialOutlineIsTheWalkOfEveryCellInOrder) {
    // The extents are exactly the bounds of every outline cell converted one after the other,
    // for bent warps of large and odd-sized scans in projected and RAW spaces: a cubic one, a
    // north-up one whose edges are flat to a millimetre or exactly (the bounds are decided by
    // the inversions' last digits), a mirrored quadratic one, and one bent so much that the
    // conversion of far cells takes many steps.
    struct Case {
        const char *name;
        int W, H, order, points;
        double e0, ec, el, ecc, ecl, n0, nc, nl, ncl, noise;
    };
    const Case cases[] = {
        {"cubic", 4000, 3000, 3, 60, 321000, 0.98, 0.05, 2e-5, 0, 5810000, -0.03, -1.01, 1e-5, 0.3},
        {"odd size", 413, 297, 3, 30, 321000, 0.98, 0.05, 2e-5, 0, 5810000, -0.03, -1.01, 1e-5,
         0.3},
        {"north-up", 3000, 2500, 3, 40, 321000, 1, 0, 0, 0, 5810000, 0, -1, 0, 1e-3},
        {"north-up, exact", 3000, 2500, 3, 40, 321000, 1, 0, 0, 0, 5810000, 0, -1, 0, 0},
        {"mirrored", 2000, 1500, 2, 20, 700000, -2, 0.1, 1e-5, 2e-6, 4000000, 0.05, -2, 0, 0.1},
        {"strongly bent", 1000, 800, 3, 40, 400000, 1, 0.2, 1e-3, 5e-4, 5000000, 0.1, -1, 8e-4, 0},
    };
    for (const Case &k : cases) {
        for (int type : {CoordSys_EN, CoordSys_RAW}) {
            SCOPED_TRACE(std::string(k.name) + (type == CoordSys_RAW ? " RAW" : " EN"));
            std::vector<Gcp> gcps;
            for (int i = 0; i < k.points; ++i) {
                // The first cases' points as they were; the others spread evenly (the R2
                // sequence), for the first cases' steps nearly line up over other shapes.
                double c = std::fmod(i * 137.31, k.W), l = std::fmod(i * 91.77, k.H);
                if (&k - cases >= 2) {
                    c = k.W * std::fmod(0.5 + i * 0.7548776662466927, 1.0);
                    l = k.H * std::fmod(0.5 + i * 0.5698402909980532, 1.0);
                }
                gcps.push_back({c, l,
                                k.e0 + k.ec * c + k.el * l + k.ecc * c * c + k.ecl * c * l +
                                    k.noise * std::sin(i),
                                k.n0 + k.nc * c + k.nl * l + k.ncl * c * l + k.noise * std::cos(i),
                                0});
            }
            Header img{image(k.W, k.H, Warp_Polynomial, gcps, k.order, type)};
            double tlx, tly, brx, bry;
            ASSERT_EQ(KSMpoly_get_default_nonLL_extents(img.h, 1, &tlx, &tly, &brx, &bry), 0);
            const bool raw = type == CoordSys_RAW;
            double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
            auto at = [&](double x, double y) {
                double ox = 0, oy = 0;
                ASSERT_EQ(KSMpoly_cvt_cell_to_coord_approx(img.h, 0, 0, 0, 1, x, y, &ox, &oy), 0);
                xmin = std::fmin(xmin, ox);
                xmax = std::fmax(xmax, ox);
                ymin = std::fmin(ymin, oy);
                ymax = std::fmax(ymax, oy);
            };
            for (double x = 0; x <= k.W; ++x)
                at(x, 0);
            for (double y = 0; y <= k.H; ++y)
                at(k.W, y);
            for (double x = 0; x <= k.W; ++x)
                at(x, k.H);
            for (double y = 0; y <= k.H; ++y)
                at(0, y);
            EXPECT_EQ(tlx, xmin);
            EXPECT_EQ(brx, xmax);
            EXPECT_EQ(tly, raw ? ymin : ymax);
            EXPECT_EQ(bry, raw ? ymax : ymin);
        }
    }
}

TEST(WarpExtents, FittedPolynomialExtentsAreThoseOfAFreshFit) {
    // After a fit the extents without a second fit equal those with one; where the fit would
    // bring a point's x into one turn first (190 degrees in a GEODETIC space, held so by a
    // caller that kept its points' numbers), the fit is made and moves the point as it would.
    for (const bool geodetic : {false, true}) {
        SCOPED_TRACE(geodetic);
        std::vector<Gcp> gcps;
        for (int i = 0; i < 12; ++i) {
            const double c = 900 * std::fmod(0.5 + i * 0.7548776662466927, 1.0);
            const double l = 700 * std::fmod(0.5 + i * 0.5698402909980532, 1.0);
            gcps.push_back(geodetic ? Gcp{c, l, 175 + c * 1e-2 + 1e-6 * c * l, 40 - l * 1e-2, 0}
                                    : Gcp{c, l, 400000 + 2 * c + 1e-4 * c * c, 5e6 - 2 * l, 0});
        }
        Header fresh{image(900, 700, Warp_Polynomial, gcps, 2)};
        Header kept{image(900, 700, Warp_Polynomial, gcps, 2)};
        for (DatasetHeader *h : {fresh.h, kept.h})
            if (geodetic)
                rectify_test::set_space(&h->rasterinfo.warp_control->CoordinateSpace, "WGS84",
                                        "GEODETIC", CoordSys_EN);
        ASSERT_EQ(KSMpoly_calc_coeffs(kept.h), 0);
        ControlPoint *points = kept.h->rasterinfo.warp_control->ControlPoints;
        for (size_t i = 0; i < gcps.size(); ++i)
            points[i].ToX = gcps[i].to_x; // as the caller holds them
        double a[4], b[4];
        ASSERT_EQ(KSMpoly_get_default_nonLL_extents(fresh.h, 1, &a[0], &a[1], &a[2], &a[3]), 0);
        ASSERT_EQ(KSMpoly_get_fitted_nonLL_extents(kept.h, 1, &b[0], &b[1], &b[2], &b[3]), 0);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(a[k], b[k]) << k;
        const ControlPoint *moved = fresh.h->rasterinfo.warp_control->ControlPoints;
        for (size_t i = 0; i < gcps.size(); ++i)
            EXPECT_EQ(points[i].ToX, moved[i].ToX) << i;
        if (geodetic)
            EXPECT_LT(moved[gcps.size() - 1].ToX, 0.0); // beyond 180 degrees, brought round
    }
}

TEST(WarpExtents, TriangulatedAndRawSpaces) {
    // One control point: its extents are written and 176 returned.
    Header one{image(100, 100, Warp_Triangulated, {{5, 5, 700, 800, 0}})};
    double tlx = 0, tly = 0, brx = 0, bry = 0;
    EXPECT_EQ(KSMrect_get_default_nonLL_extents(one.h, 1, &tlx, &tly, &brx, &bry), 176);
    EXPECT_EQ(std::vector<double>({tlx, tly, brx, bry}), std::vector<double>({700, 800, 700, 800}));

    // Control points as they are (a disabled one left out); in a RAW space y grows downward.
    const std::vector<Gcp> gcps = {
        {0, 0, 10, 20, 0}, {9, 0, 90, 25, 0}, {0, 9, 15, 95, 0}, {5, 5, 500, 500, 0, false}};
    Header raw{image(10, 10, Warp_Triangulated, gcps, 1, CoordSys_RAW)};
    ASSERT_EQ(KSMrect_get_default_nonLL_extents(raw.h, 1, &tlx, &tly, &brx, &bry), 0);
    EXPECT_EQ(std::vector<double>({tlx, tly, brx, bry}), std::vector<double>({10, 20, 90, 95}));
    Header en{image(10, 10, Warp_Triangulated, gcps)};
    ASSERT_EQ(KSMrect_get_default_nonLL_extents(en.h, 1, &tlx, &tly, &brx, &bry), 0);
    EXPECT_EQ(std::vector<double>({tlx, tly, brx, bry}), std::vector<double>({10, 95, 90, 20}));

    // With DoBackGround: the polynomial extents of the linear warp.
    const std::vector<Gcp> rotated = rotated_gcps();
    Header bg{image(400, 300, Warp_Triangulated, rotated, 3)};
    bg.h->rasterinfo.warp_control->DoBackGround = 1;
    ASSERT_EQ(KSMrect_get_default_nonLL_extents(bg.h, 1, &tlx, &tly, &brx, &bry), 0);
    EXPECT_EQ(bg.h->rasterinfo.warp_control->WarpOrder, 3); // restored
    EXPECT_NEAR(tlx, 500000, 1e-3);
    EXPECT_NEAR(brx, 500000 + 30 * (400 * std::cos(kPi / 9) + 300 * std::sin(kPi / 9)), 1e-3);
}

TEST(WarpExtents, RotationAndDatasetSize) {
    // An image of 40 x 20 cells turned by 90 degrees: the output is 20 cells across and 40 lines
    // down. In an EN space of 10 m cells, and in latitude and longitude of 0.001 degree cells,
    // whose extents are degrees (its registration held in radians) and output cells radians.
    struct Turned {
        const char *projection;
        int type;
        double cell, x, y, out_cell;
    } cases[] = {{"NUTM33", CoordSys_EN, 10, 1000, 2000, 10},
                 {"GEODETIC", CoordSys_LL, 0.001, 151, -33, 0.001 * kPi / 180}};
    // The header of a case, its own grid turned by `rotation` (radians).
    auto header_of = [](const Turned &c, double rotation) {
        DatasetHeader *g = nullptr;
        df_raster_dshdr(&g, "/nowhere/r.kss", 40, 20, 1, CellType_IEEE4ByteReal);
        rectify_test::set_space(&g->coordspace, "WGS84", c.projection, c.type,
                                c.type == CoordSys_LL ? "natural" : "METERS");
        g->coordspace.rotation = rotation;
        g->rasterinfo.cellinfo.Xdimension = g->rasterinfo.cellinfo.Ydimension = c.cell;
        const double angle = c.type == CoordSys_LL ? kPi / 180 : 1;
        g->rasterinfo.RegistrationCoord = {c.x * angle, c.y * angle, 0};
        ea_warp_control(&g->rasterinfo.warp_control);
        g->rasterinfo.warp_control->WarpType = Warp_Rotation;
        g->rasterinfo.warp_control->Rotation = 90;
        return g;
    };
    for (const Turned &c : cases) {
        SCOPED_TRACE(c.projection);
        Header turned{header_of(c, 0)};
        DatasetHeader *g = turned.h;
        double tlx, tly, brx, bry;
        ASSERT_EQ(KSMrect_get_default_nonLL_extents(g, 1, &tlx, &tly, &brx, &bry), 0)
            << KSS_error_text();
        EXPECT_NEAR(tlx, c.x + 40 * c.cell, 1e-6 * c.cell);
        EXPECT_NEAR(tly, c.y, 1e-6 * c.cell);
        EXPECT_NEAR(brx, c.x, 1e-6 * c.cell);
        EXPECT_NEAR(bry, c.y - 20 * c.cell, 1e-6 * c.cell);
        int cells, lines, bands;
        double bytes;
        ASSERT_EQ(KSMrect_get_to_dataset_size(g, tlx, tly, brx, bry, c.out_cell, c.out_cell, &cells,
                                              &lines, &bands, &bytes),
                  0);
        EXPECT_EQ(cells, 20);
        EXPECT_EQ(lines, 40);
        EXPECT_EQ(bytes, 4.0 * 20 * 40);
    }
    // A grid already turned: the latitude and longitude one turns as the EN one does.
    double en[4], ll[4];
    for (auto [c, e] : {std::pair{cases[0], en}, std::pair{cases[1], ll}}) {
        Header turned{header_of(c, 0.3)};
        ASSERT_EQ(KSMrect_get_default_nonLL_extents(turned.h, 1, &e[0], &e[1], &e[2], &e[3]), 0)
            << KSS_error_text();
    }
    const double scale = cases[1].cell / cases[0].cell;
    for (int k = 0; k < 4; ++k) {
        const double base_en = k % 2 == 0 ? cases[0].x : cases[0].y;
        const double base_ll = k % 2 == 0 ? cases[1].x : cases[1].y;
        EXPECT_NEAR(ll[k], base_ll + (en[k] - base_en) * scale, 1e-9) << k;
    }

    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, "/nowhere/r.kss", 40, 20, 1, CellType_IEEE4ByteReal);
    Header img{h};
    rectify_test::set_space(&h->coordspace, "WGS84", "NUTM33", CoordSys_EN);
    h->rasterinfo.cellinfo.Xdimension = h->rasterinfo.cellinfo.Ydimension = 10;
    h->rasterinfo.RegistrationCoord = {1000, 2000, 0};
    ea_warp_control(&h->rasterinfo.warp_control);
    WarpControl *w = h->rasterinfo.warp_control;
    w->WarpType = Warp_Rotation;
    double tlx, tly, brx, bry;
    int cells, lines, bands;
    double bytes;

    // Without rotation: halves round away from zero, a cell size of 0 is refused.
    w->Rotation = 0;
    struct Case {
        double width, cell;
        int cells;
    };
    for (const Case &c : {Case{100, 30, 3}, Case{105, 30, 4}, Case{90, 30, 3}}) {
        ASSERT_EQ(KSMrect_get_to_dataset_size(h, 0, 60, c.width, 0, c.cell, c.cell, &cells, &lines,
                                              &bands, &bytes),
                  0);
        EXPECT_EQ(cells, c.cells) << c.width;
        EXPECT_EQ(lines, 2);
    }
    EXPECT_EQ(KSMrect_get_to_dataset_size(h, 0, 60, 100, 0, 0, 30, &cells, &lines, &bands, &bytes),
              182);
    w->WarpType = Warp_KnownPointRegistration;
    EXPECT_EQ(KSMrect_get_default_nonLL_extents(h, 1, &tlx, &tly, &brx, &bry), 192);
    const Dscoord cell{1, 1, 0};
    Dscoord out{};
    EXPECT_EQ(KSMrect_cvt_cell_to_nonLL_coord_approx(h, &cell, &out), 192);
    EXPECT_EQ(KSMrect_cvt_cell_to_nonLL_coord_approx(h, nullptr, &out), 189);
    w->WarpType = Warp_Map;
    EXPECT_EQ(KSMrect_get_default_nonLL_extents(h, 1, &tlx, &tly, &brx, &bry), 181);
    EXPECT_EQ(KSMrect_get_default_nonLL_extents(nullptr, 1, &tlx, &tly, &brx, &bry), 117);
}

TEST(WarpExtents, MapToMapOutline) {
    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, "/nowhere/m.kss", 30, 20, 1, CellType_IEEE4ByteReal);
    Header img{h};
    rectify_test::set_space(&h->coordspace, "WGS84", "NUTM33", CoordSys_EN);
    h->rasterinfo.cellinfo.Xdimension = h->rasterinfo.cellinfo.Ydimension = 25;
    h->rasterinfo.RegistrationCoord = {600000, 4000000, 0};
    ea_warp_control(&h->rasterinfo.warp_control);
    WarpControl *w = h->rasterinfo.warp_control;
    w->WarpType = Warp_Map;
    ea_map_to_map_info(&w->map_to_map_info);
    rectify_test::set_space(&w->map_to_map_info->CoordinateSpace, "WGS84", "NUTM33", CoordSys_EN);
    double tlx, tly, brx, bry;
    ASSERT_EQ(KSMrect_get_default_nonLL_extents(h, 1, &tlx, &tly, &brx, &bry), 0);
    EXPECT_EQ(std::vector<double>({tlx, tly, brx, bry}),
              std::vector<double>({600000, 4000000, 600750, 3999500}));
    const Dscoord cell{2, 4, 0};
    Dscoord out{};
    ASSERT_EQ(KSMrect_cvt_cell_to_nonLL_coord_approx(h, &cell, &out), 0);
    EXPECT_EQ(out.x, 600050);
    EXPECT_EQ(out.y, 3999900);
}

} // namespace
