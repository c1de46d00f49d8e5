// Polynomial warps: evaluation, derivatives, Newton inversion and the least-squares fit, which
// is judged against known polynomials and against GDAL's GCP transformer (gdaltransform).

#include "kestrum/platform/error.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/rectify/polywarp.h"
#include "rectify/warp_fit.h"
#include "rectify_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using rectify_test::Gcp;
using rectify_test::Warp;

namespace {

// Terms in their fixed order, in long double for reference values.
void terms(long double x, long double y, long double *t) {
    const long double v[10] = {1,     x,         y,         x * y,     x * x,
                               y * y, x * x * y, x * y * y, x * x * x, y * y * y};
    for (int k = 0; k < 10; ++k)
        t[k] = v[k];
}

long double eval(const long double *c, int m, long double x, long double y) {
    long double t[10], s = 0;
    terms(x, y, t);
    for (int k = 0; k < m; ++k)
        s += c[k] * t[k];
    return s;
}

TEST(WarpEvaluation, TermsDerivativesAndSetSizes) {
    // U = 1 + 2X + 3Y + 4XY + 5X^2 + 6Y^2 + 7X^2Y + 8XY^2 + 9X^3 + 10Y^3, V = -U.
    double c[20];
    for (int k = 0; k < 10; ++k) {
        c[k] = k + 1;
        c[10 + k] = -(k + 1);
    }
    const double x = 1.5, y = -2.25;
    for (int count : {6, 12, 20}) {
        const int m = count / 2;
        std::vector<double> set(c, c + m);
        for (int k = 0; k < m; ++k)
            set.push_back(-(k + 1));
        long double lc[10];
        for (int k = 0; k < 10; ++k)
            lc[k] = k + 1;
        double u, v;
        EXPECT_EQ(warp_xy(set.data(), count, x, y, &u, &v), 0);
        EXPECT_NEAR(u, static_cast<double>(eval(lc, m, x, y)), 1e-12) << count;
        EXPECT_NEAR(v, -static_cast<double>(eval(lc, m, x, y)), 1e-12) << count;

        // Derivatives against central differences.
        const double h = 1e-6;
        double up, vp, um, vm, dudx, dvdx, dudy, dvdy;
        EXPECT_EQ(dfdx_warp(set.data(), count, x, y, &dudx, &dvdx), 0);
        EXPECT_EQ(dfdy_warp(set.data(), count, x, y, &dudy, &dvdy), 0);
        warp_xy(set.data(), count, x + h, y, &up, &vp);
        warp_xy(set.data(), count, x - h, y, &um, &vm);
        EXPECT_NEAR(dudx, (up - um) / (2 * h), 1e-5) << count;
        EXPECT_NEAR(dvdx, (vp - vm) / (2 * h), 1e-5) << count;
        warp_xy(set.data(), count, x, y + h, &up, &vp);
        warp_xy(set.data(), count, x, y - h, &um, &vm);
        EXPECT_NEAR(dudy, (up - um) / (2 * h), 1e-5) << count;
        EXPECT_NEAR(dvdy, (vp - vm) / (2 * h), 1e-5) << count;
    }
}

TEST(WarpInversion, NewtonCases) {
    // u = 2 + 0.5X + 0.1Y - 4, v = 1 - 0.2X + 0.4Y - 3 (root where U and V reach 4 and 3).
    double set[6] = {2 - 4, 0.5, 0.1, 1 - 3, -0.2, 0.4};
    double x = 7, y = 7;
    ASSERT_EQ(invert_warp(set, 6, 0, 0, &x, &y, 50, 1e-8), 0);
    EXPECT_NEAR(2 + 0.5 * x + 0.1 * y, 4, 1e-4);
    EXPECT_NEAR(1 - 0.2 * x + 0.4 * y, 3, 1e-4);

    // No iterations allowed: failure with zero outputs, without evaluating.
    x = y = 7;
    EXPECT_EQ(invert_warp(set, 6, 1, 1, &x, &y, 0, 1e-8), 1);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);

    // A mirrored image (negative determinant) inverts like any other.
    double mirror[6] = {10 - 4, -0.5, 0.0, 1 - 3, 0.0, 0.5};
    ASSERT_EQ(invert_warp(mirror, 6, 0, 0, &x, &y, 50, 1e-12), 0);
    EXPECT_NEAR(x, 12.0, 1e-6);
    EXPECT_NEAR(y, 4.0, 1e-6);

    // A quadratic warp converges from a start nearby.
    double quad[12] = {-5, 1, 0, 0.01, 0.02, 0, -3, 0, 1, 0, 0, 0.03};
    ASSERT_EQ(invert_warp(quad, 12, 0, 0, &x, &y, 50, 1e-16), 0);
    double u, v;
    warp_xy(quad, 12, x, y, &u, &v);
    EXPECT_LE(u * u + v * v, 1e-16);

    // Without a root the iteration gives up.
    double none[6] = {1, 0, 0, 1, 0, 0};
    EXPECT_EQ(invert_warp(none, 6, 0, 0, &x, &y, 50, 1e-8), 1);
}

// A known polynomial in centred coordinates X' = (X - X0) / 1000, Y' = (Y - Y0) / 1000 over a
// UTM-sized area, Y being the negated northing. Coefficient sets hold the polynomial in map
// coordinates, where the cubic's constant term is its value extrapolated to the origin (here
// about 10^9 cells): its last bit, 2^-53 of that, bounds the agreement any cubic set can reach
// (1.2e-7 cells for this one).
constexpr long double X0 = 500000, Y0 = -5000000;
struct Truth {
    int order;
    long double u[10], v[10];
};
const Truth kTruths[] = {
    {1, {500, 33.3, 5}, {500, -4, 33.3}},
    {2, {500, 33.3, 5, 0.8, 1.5, -0.7}, {500, -4, 33.3, -0.6, 0.9, 1.2}},
    {3,
     {500, 33.3, 5, 0.8, 1.5, -0.7, 0.012, -0.008, 0.005, 0.01},
     {500, -4, 33.3, -0.6, 0.9, 1.2, 0.003, 0.015, -0.005, -0.012}},
};

long double truth_u(const Truth &t, long double x, long double y) {
    return eval(t.u, 10, (x - X0) / 1000, (y - Y0) / 1000);
}
long double truth_v(const Truth &t, long double x, long double y) {
    return eval(t.v, 10, (x - X0) / 1000, (y - Y0) / 1000);
}

// Coefficients in the fitting space of a centred polynomial, from its values: the polynomial
// is sampled and the exact system solved in long double (an independent route to the raw
// coefficients).
std::vector<long double> raw_coefficients(const long double *centred, int m) {
    const int sx[10] = {0, 1, 0, 1, 2, 0, 2, 1, 3, 0}, sy[10] = {0, 0, 1, 1, 0, 2, 1, 2, 0, 3};
    std::vector<long double> raw(static_cast<size_t>(m), 0);
    for (int k = 0; k < m; ++k) {
        // c * ((X - X0)/1000)^a ((Y - Y0)/1000)^b expanded with binomial coefficients.
        for (int i = 0; i <= sx[k]; ++i)
            for (int j = 0; j <= sy[k]; ++j) {
                long double f = centred[k] / std::pow(1000.0L, sx[k] + sy[k]);
                const long double bin[4][4] = {{1}, {1, 1}, {1, 2, 1}, {1, 3, 3, 1}};
                f *= bin[sx[k]][i] * bin[sy[k]][j] * std::pow(-X0, sx[k] - i) *
                     std::pow(-Y0, sy[k] - j);
                for (int t = 0; t < m; ++t)
                    if (sx[t] == i && sy[t] == j)
                        raw[static_cast<size_t>(t)] += f;
            }
    }
    return raw;
}

std::vector<Gcp> grid_points(const Truth &t, double noise, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-noise, noise);
    std::vector<Gcp> points;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            const long double x = X0 + (i * 2000 - 5000) + 37 * j;
            const long double y = Y0 + (j * 2000 - 5000) - 23 * i;
            points.push_back({static_cast<double>(truth_u(t, x, y)) + d(gen),
                              static_cast<double>(truth_v(t, x, y)) + d(gen),
                              static_cast<double>(x), static_cast<double>(-y), 100.0});
        }
    return points;
}

void prepare(Warp &w, int order) {
    rectify_test::set_space(&w->CoordinateSpace, "WGS84", "SUTM33", CoordSys_EN);
    w->WarpOrder = order;
    w->WarpType = Warp_Polynomial;
}

TEST(WarpFit, RecoversKnownPolynomialsOnUtmCoordinates) {
    for (const Truth &t : kTruths) {
        Warp w;
        prepare(w, t.order);
        rectify_test::set_points(w.get(), grid_points(t, 0.0, 1));
        ASSERT_EQ(kestrum::rectify::fit_warp_polynomials(w.get()), 0) << t.order;
        ASSERT_EQ(kestrum::rectify::usable_order(w.get()), t.order);
        const int m = t.order == 1 ? 3 : (t.order == 2 ? 6 : 10);
        const double *set = kestrum::rectify::coefficient_set(w.get(), t.order);

        // Each coefficient within a part in 10^9 of its value (a coefficient whose true value
        // is 0 within what one cell over the area allows).
        const std::vector<long double> ru = raw_coefficients(t.u, m);
        const std::vector<long double> rv = raw_coefficients(t.v, m);
        for (int k = 0; k < m; ++k) {
            const long double bu = ru[static_cast<size_t>(k)], bv = rv[static_cast<size_t>(k)];
            EXPECT_NEAR(set[k], static_cast<double>(bu), std::fabs(static_cast<double>(bu)) * 1e-9)
                << "order " << t.order << " U term " << k;
            EXPECT_NEAR(set[m + k], static_cast<double>(bv),
                        std::fabs(static_cast<double>(bv)) * 1e-9)
                << "order " << t.order << " V term " << k;
        }
        // Check points between the control points map to the true cells.
        std::mt19937 gen(5);
        std::uniform_real_distribution<double> d(-5000, 5000);
        for (int i = 0; i < 50; ++i) {
            const double x = static_cast<double>(X0) + d(gen);
            const double y = static_cast<double>(Y0) + d(gen);
            double u, v;
            warp_xy(set, 2 * m, x, y, &u, &v);
            EXPECT_NEAR(u, static_cast<double>(truth_u(t, x, y)), 1e-6) << t.order;
            EXPECT_NEAR(v, static_cast<double>(truth_v(t, x, y)), 1e-6) << t.order;
        }
        // The lower orders are fitted too, the higher ones stay zero.
        for (int order = 1; order <= 3; ++order) {
            const double *s = kestrum::rectify::coefficient_set(w.get(), order);
            bool zero = true;
            for (int k = 0; k < kestrum::rectify::coefficient_count(order); ++k)
                zero = zero && s[k] == 0.0;
            EXPECT_FALSE(zero) << order; // 36 points allow every order
        }
    }
}

// gdaltransform -i -order N with the same control points gives the cells of the check points.
std::vector<std::pair<double, double>> gdal_cells(const std::vector<Gcp> &points, int order,
                                                  const std::vector<std::pair<double, double>> &geo,
                                                  const std::string &dir) {
    std::ostringstream cmd;
    cmd.precision(17);
    cmd << "gdaltransform -i -order " << order;
    for (const Gcp &p : points)
        cmd << " -gcp " << p.cell_x << ' ' << p.cell_y << ' ' << p.to_x << ' ' << p.to_y;
    std::ostringstream input;
    input.precision(17);
    for (const auto &g : geo)
        input << g.first << ' ' << g.second << '\n';
    kestrum_test::write_file(dir + "/check.txt", input.str());
    cmd << " < " << kestrum_test::shell_quote(dir + "/check.txt");
    int status = 0;
    const std::string out = kestrum_test::command_output(cmd.str(), status);
    EXPECT_EQ(status, 0) << out;
    std::istringstream in(out);
    std::vector<std::pair<double, double>> cells;
    double a, b, z;
    while (in >> a >> b >> z)
        cells.emplace_back(a, b);
    return cells;
}

TEST(WarpFit, AgreesWithGdalGcpTransformer) {
    kestrum_test::TempDir dir;
    for (const Truth &t : kTruths) {
        // Noisy control points: the least-squares solution is not an exact fit.
        const std::vector<Gcp> points = grid_points(t, 0.4, 17u + static_cast<unsigned>(t.order));
        Warp w;
        prepare(w, t.order);
        rectify_test::set_points(w.get(), points);
        ASSERT_EQ(kestrum::rectify::fit_warp_polynomials(w.get()), 0);
        const double *set = kestrum::rectify::coefficient_set(w.get(), t.order);
        std::vector<std::pair<double, double>> geo;
        std::mt19937 gen(9);
        std::uniform_real_distribution<double> d(-4500, 4500);
        for (int i = 0; i < 25; ++i)
            geo.emplace_back(static_cast<double>(X0) + d(gen), -static_cast<double>(Y0) + d(gen));
        const auto cells = gdal_cells(points, t.order, geo, dir.path());
        ASSERT_EQ(cells.size(), geo.size());
        for (size_t i = 0; i < geo.size(); ++i) {
            double u, v;
            warp_xy(set, kestrum::rectify::coefficient_count(t.order), geo[i].first, -geo[i].second,
                    &u, &v);
            EXPECT_NEAR(u, cells[i].first, 1e-6) << "order " << t.order << " point " << i;
            EXPECT_NEAR(v, cells[i].second, 1e-6) << "order " << t.order << " point " << i;
        }
    }
}

TEST(WarpFit, RawSpaceIsNotNegatedAndGeographicXIsNormalised) {
    // RAW: Y = y. u = 2x, v = 3y + 1.
    Warp raw;
    rectify_test::set_space(&raw->CoordinateSpace, "RAW", "RAW", CoordSys_RAW);
    raw->WarpOrder = 1;
    rectify_test::set_points(raw.get(), {{0, 1, 0, 0, 0}, {2, 1, 1, 0, 0}, {0, 4, 0, 1, 0}});
    ASSERT_EQ(kestrum::rectify::fit_warp_polynomials(raw.get()), 0);
    const double *set = raw->WarpPolynomialLinear;
    EXPECT_NEAR(set[1], 2, 1e-12);
    EXPECT_NEAR(set[3], 1, 1e-12);
    EXPECT_NEAR(set[5], 3, 1e-12);

    // Longitudes are brought into (-pi, pi] and degrees of a GEODETIC EN space into
    // (-180, 180], for every control point, enabled or not.
    struct Case {
        int type;
        const char *projection;
        double x, want;
    };
    const double pi = 3.141592653589793;
    const Case cases[] = {
        {CoordSys_EN, "geodetic", 190, -170}, {CoordSys_EN, "GEODETIC", -180, 180},
        {CoordSys_EN, "GEODETIC", 540, 180},  {CoordSys_LL, "GEODETIC", 1.5 * pi, -0.5 * pi},
        {CoordSys_LL, "NUTM11", -pi, pi},     {CoordSys_EN, "NUTM11", 190, 190},
    };
    for (const Case &c : cases) {
        Warp w;
        rectify_test::set_space(&w->CoordinateSpace, "WGS84", c.projection, c.type);
        w->WarpOrder = 1;
        rectify_test::set_points(
            w.get(), {{0, 0, 0, 0, 0}, {1, 0, 1, 0, 0}, {0, 1, 0, 1, 0}, {5, 5, c.x, 0, 0, false}});
        ASSERT_EQ(kestrum::rectify::fit_warp_polynomials(w.get()), 0);
        EXPECT_NEAR(w->ControlPoints[3].ToX, c.want, 1e-12) << c.x;
    }
}

TEST(WarpFit, FailuresLeaveNoCoefficients) {
    // Two enabled points among twenty: 176, the sets unchanged.
    Warp few;
    prepare(few, 3);
    std::vector<Gcp> pts;
    for (int i = 0; i < 20; ++i)
        pts.push_back({double(i), double(i * i), 1000.0 * i, 2000.0 * i * i, 0, i < 2});
    rectify_test::set_points(few.get(), pts);
    few->WarpPolynomialLinear[0] = 42;
    EXPECT_EQ(kestrum::rectify::fit_warp_polynomials(few.get()), 176);
    EXPECT_EQ(KSS_error.code, 176);
    EXPECT_EQ(few->WarpPolynomialLinear[0], 42);

    // Four collinear points: a singular fit is an error, with all-zero coefficients.
    Warp line;
    prepare(line, 1);
    rectify_test::set_points(line.get(), {{0, 0, 500000, 5000000, 0},
                                          {10, 10, 500300, 4999700, 0},
                                          {20, 20, 500600, 4999400, 0},
                                          {30, 30, 500900, 4999100, 0}});
    EXPECT_EQ(kestrum::rectify::fit_warp_polynomials(line.get()), 180);
    EXPECT_EQ(KSS_error.code, 180);
    for (double c : line->WarpPolynomialLinear)
        EXPECT_EQ(c, 0.0);

    // Six points on one conic: order 2 is singular. With WarpOrder 1 the quadratic set just
    // stays zero; with WarpOrder 2 the fit fails.
    std::vector<Gcp> conic;
    for (int i = 0; i < 6; ++i) {
        const double a = i * 1.0471975511965976;
        conic.push_back({100 + 50 * std::cos(a), 100 + 50 * std::sin(a),
                         500000 + 1500 * std::cos(a), 5000000 + 1500 * std::sin(a), 0});
    }
    Warp c1;
    prepare(c1, 1);
    rectify_test::set_points(c1.get(), conic);
    EXPECT_EQ(kestrum::rectify::fit_warp_polynomials(c1.get()), 0);
    for (double c : c1->WarpPolynomialQuadratic)
        EXPECT_EQ(c, 0.0);
    EXPECT_NEAR(c1->WarpPolynomialLinear[1], 50.0 / 1500, 1e-12);
    Warp c2;
    prepare(c2, 2);
    rectify_test::set_points(c2.get(), conic);
    EXPECT_EQ(kestrum::rectify::fit_warp_polynomials(c2.get()), 180);
}

TEST(WarpFit, PointsTurnedOffTakeNoPartInTheFit) {
    // Points that are off, with coordinates far beyond the others (the largest and smallest of
    // the list, first, between and last) and one not finite, change no coefficient of any
    // order by a single bit: they enter neither the centre, nor the scale, nor the sums.
    const std::vector<Gcp> on = grid_points(kTruths[2], 0.25, 7);
    std::vector<Gcp> mixed;
    const Gcp far[4] = {{-9e5, 9e5, 9e9, -9e9, 0, false},
                        {9e5, -9e5, -9e9, 9e9, 0, false},
                        {0, 0, HUGE_VAL, 0, 0, false},
                        {1e6, 1e6, 1e12, 1e12, 0, false}};
    for (size_t i = 0; i < on.size(); ++i) {
        if (i % 12 == 0)
            mixed.push_back(far[(i / 12) % 4]);
        mixed.push_back(on[i]);
    }
    mixed.push_back(far[3]);
    Warp a, b;
    prepare(a, 3);
    prepare(b, 3);
    rectify_test::set_points(a.get(), on);
    rectify_test::set_points(b.get(), mixed);
    ASSERT_EQ(kestrum::rectify::fit_warp_polynomials(a.get()), 0);
    ASSERT_EQ(kestrum::rectify::fit_warp_polynomials(b.get()), 0);
    for (int order = 1; order <= 3; ++order) {
        const double *sa = kestrum::rectify::coefficient_set(a.get(), order);
        const double *sb = kestrum::rectify::coefficient_set(b.get(), order);
        for (int k = 0; k < kestrum::rectify::coefficient_count(order); ++k)
            EXPECT_EQ(std::memcmp(&sa[k], &sb[k], sizeof(double)), 0) << order << " " << k;
    }
}

TEST(WarpFit, UsableOrderFollowsPointsAndWarpOrder) {
    struct Case {
        int points, warp_order, usable;
    };
    const Case cases[] = {{3, 3, 1},  {5, 3, 1},  {6, 3, 2},  {9, 3, 2}, {10, 3, 3},
                          {10, 1, 1}, {10, 2, 2}, {10, 0, 0}, {2, 3, 0}};
    for (const Case &c : cases) {
        Warp w;
        prepare(w, c.warp_order);
        std::vector<Gcp> pts;
        for (int i = 0; i < c.points; ++i)
            pts.push_back({double(i), double(i % 3), 10.0 * i, 7.0 * (i % 3) + i * i, 0});
        rectify_test::set_points(w.get(), pts);
        EXPECT_EQ(kestrum::rectify::usable_order(w.get()), c.usable) << c.points;
        if (c.points >= 3 && c.points < 10) {
            ASSERT_EQ(kestrum::rectify::fit_warp_polynomials(w.get()), 0) << c.points;
            for (double v : w->WarpPolynomialCubic)
                EXPECT_EQ(v, 0.0);
            if (c.points < 6)
                for (double v : w->WarpPolynomialQuadratic)
                    EXPECT_EQ(v, 0.0);
        }
    }
}

// A header whose warp control holds the given points.
struct WarpHeader {
    DatasetHeader *h = nullptr;
    WarpHeader(const std::vector<Gcp> &points, int order, int type = CoordSys_EN) {
        df_raster_dshdr(&h, "/nowhere/x.kss", 100, 100, 1, CellType_Unsigned8BitInteger);
        ea_warp_control(&h->rasterinfo.warp_control);
        WarpControl *w = h->rasterinfo.warp_control;
        if (type == CoordSys_RAW)
            rectify_test::set_space(&w->CoordinateSpace, "RAW", "RAW", CoordSys_RAW);
        else
            rectify_test::set_space(&w->CoordinateSpace, "WGS84",
                                    type == CoordSys_LL ? "GEODETIC" : "NUTM33", type);
        w->WarpType = Warp_Polynomial;
        w->WarpOrder = order;
        rectify_test::set_points(w, points);
    }
    ~WarpHeader() { ef_dshdr(h); }
    WarpControl *w() const { return h->rasterinfo.warp_control; }
};

TEST(WarpHeader, UsableOrderDrivesTheConversions) {
    // u = 0.1X + 3, v = 0.2Y + 4, X = x, Y = -y.
    auto point = [](double x, double y) { return Gcp{0.1 * x + 3, 0.2 * -y + 4, x, y, 0}; };
    WarpHeader three({point(10, -20), point(500, -40), point(60, -700)}, 3);
    ASSERT_EQ(KSMpoly_calc_coeffs(three.h), 0);
    for (double c : three.w()->WarpPolynomialQuadratic)
        EXPECT_EQ(c, 0.0);
    for (double c : three.w()->WarpPolynomialCubic)
        EXPECT_EQ(c, 0.0);
    const Dscoord c1{300, -200, 0};
    double cx, cy;
    ASSERT_EQ(KSMpoly_cvt_coord_to_cell(three.h, &c1, &cx, &cy), 0);
    EXPECT_NEAR(cx, 33, 1e-9);
    EXPECT_NEAR(cy, 44, 1e-9);
    // Back from a control point's cell to its coordinate (an exact fit: one Newton step).
    double x, y;
    ASSERT_EQ(KSMpoly_cvt_cell_to_coord_approx(three.h, 0, 0, 0, 0, 53, 12, &x, &y), 0);
    EXPECT_NEAR(0.1 * x + 3, 53, 1e-4);
    EXPECT_NEAR(0.2 * -y + 4, 12, 1e-4);
    EXPECT_NEAR(x, 500, 1e-3);
    EXPECT_NEAR(y, -40, 1e-3);

    // Seven points: the quadratic set is used (a curved v shows it).
    std::vector<Gcp> seven;
    for (auto [a, b] : std::vector<std::pair<double, double>>{
             {0, 0}, {100, 0}, {0, 100}, {100, 100}, {50, 20}, {20, 70}, {80, 40}})
        seven.push_back({a + 1, b + 0.001 * a * a, a, -b, 0});
    WarpHeader quad(seven, 3);
    ASSERT_EQ(KSMpoly_calc_coeffs(quad.h), 0);
    const Dscoord c2{60, -30, 0};
    ASSERT_EQ(KSMpoly_cvt_coord_to_cell(quad.h, &c2, &cx, &cy), 0);
    EXPECT_NEAR(cx, 61, 1e-9);
    EXPECT_NEAR(cy, 30 + 3.6, 1e-9);
    for (double c : quad.w()->WarpPolynomialCubic)
        EXPECT_EQ(c, 0.0);

    // Refusals.
    EXPECT_EQ(KSMpoly_calc_coeffs(nullptr), 117);
    DatasetHeader *bare = nullptr;
    df_raster_dshdr(&bare, "/nowhere/y.kss", 1, 1, 1, CellType_Unsigned8BitInteger);
    EXPECT_EQ(KSMpoly_cvt_coord_to_cell(bare, &c1, &cx, &cy), 191);
    ef_dshdr(bare);
    quad.w()->WarpOrder = 0;
    EXPECT_EQ(KSMpoly_cvt_coord_to_cell(quad.h, &c1, &cx, &cy), 176);
    EXPECT_EQ(KSMpoly_cvt_cell_to_coord_approx(quad.h, 0, 0, 0, 0, 1, 1, &x, &y), 176);
    quad.w()->WarpOrder = 1;
    quad.w()->WarpType = Warp_Rotation;
    EXPECT_EQ(KSMpoly_cvt_coord_to_cell(quad.h, &c1, &cx, &cy), 192);
}

TEST(WarpHeader, RawYAndGeographicAnswers) {
    // A RAW warp fits on y as it is; its caller passes y negated to the conversion.
    WarpHeader raw({{3, 4, 0, 0, 0}, {13, 4, 100, 0, 0}, {3, 24, 0, 100, 0}}, 1, CoordSys_RAW);
    ASSERT_EQ(KSMpoly_calc_coeffs(raw.h), 0);
    const Dscoord p{50, -50, 0};
    double cx, cy;
    ASSERT_EQ(KSMpoly_cvt_coord_to_cell(raw.h, &p, &cx, &cy), 0);
    EXPECT_NEAR(cx, 8, 1e-9);
    EXPECT_NEAR(cy, 14, 1e-9);
    double x, y;
    ASSERT_EQ(KSMpoly_cvt_cell_to_coord_approx(raw.h, 0, 0, 0, 0, 8, 14, &x, &y), 0);
    EXPECT_NEAR(x, 50, 1e-3);
    EXPECT_NEAR(y, 50, 1e-3);

    // A geographic warp answers in radians, or in the EN form of its space with non_ll set:
    // a cell of the point (15, 45) degrees, judged by cs2cs.
    const double d = 3.141592653589793 / 180;
    WarpHeader ll(
        {{0, 0, 14 * d, 46 * d, 0}, {100, 0, 16 * d, 46 * d, 0}, {0, 100, 14 * d, 44 * d, 0}}, 1,
        CoordSys_LL);
    rectify_test::set_space(&ll.w()->CoordinateSpace, "WGS84", "NUTM33", CoordSys_LL);
    ASSERT_EQ(KSMpoly_calc_coeffs(ll.h), 0);
    ASSERT_EQ(KSMpoly_cvt_cell_to_coord_approx(ll.h, 0, 0, 0, 0, 50, 50, &x, &y), 0);
    EXPECT_NEAR(x, 15 * d, 1e-9);
    EXPECT_NEAR(y, 45 * d, 1e-9);
    ASSERT_EQ(KSMpoly_cvt_cell_to_coord_approx(ll.h, 0, 0, 0, 1, 50, 50, &x, &y), 0);
    int status = 0;
    std::istringstream cs2cs(kestrum_test::command_output(
        "echo '15 45' | cs2cs -f %.6f +proj=longlat +datum=WGS84 +to +proj=utm +zone=33 "
        "+datum=WGS84",
        status));
    double ex, ey;
    cs2cs >> ex >> ey;
    EXPECT_NEAR(x, ex, 1e-2);
    EXPECT_NEAR(y, ey, 1e-2);

    DatasetHeader *dummy = nullptr;
    ASSERT_EQ(setup_p_dummy_to_dshdr(ll.h, &dummy), 0);
    EXPECT_EQ(dummy->DataType, DataType_Raster);
    EXPECT_EQ(dummy->rasterinfo.cellinfo.Xdimension, 1.0);
    EXPECT_STREQ(dummy->coordspace.units, "natural");
    EXPECT_STREQ(dummy->coordspace.projection, "NUTM33");
    ef_dshdr(dummy);
}

} // namespace
