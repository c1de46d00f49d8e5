// Grid datum changes: NTv2 files with their index against PROJ, coefficient grids, the block
// cache and malformed files.

#include "gridshift_files.h"
#include "proj_tools.h"

#include "kestrum/geo/datum.h"
#include "kestrum/geo/tables.h"
#include "kestrum/platform/threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using kestrum_test::Ntv2SubGrid;
using kestrum_test::Point3;

constexpr double sec = M_PI / 180.0 / 3600.0; // one arc-second in radians

// Grid names in a control text are relative to the geodetic data directory; tests write their
// files elsewhere and name them through it.
std::string name_from_data_dir(const std::string &path) {
    const char *dir = gdb_grid_path();
    EXPECT_NE(dir, nullptr);
    std::filesystem::create_directories(dir);
    const auto base = std::filesystem::canonical(dir);
    return std::filesystem::relative(std::filesystem::canonical(path), base).string();
}

// A smooth field of shifts (arc-seconds) over the globe.
void field(double lat_sec, double lon_sec, float *dlat, float *dlon) {
    const double la = lat_sec / 3600.0, lo = lon_sec / 3600.0;
    *dlat = static_cast<float>(0.8 + 0.3 * std::sin(la * 1.7) * std::cos(lo * 0.9));
    *dlon = static_cast<float>(-1.2 + 0.5 * std::cos(la * 1.1) + 0.2 * std::sin(lo * 2.3));
}

// Two top-level sub-grids sharing an edge at 12 N (20 E to 23 E), and a child of the first
// (10.5 N to 11 N, 21 E to 22 E) whose edge nodes carry the parent's interpolated shifts and
// whose inner nodes add a bump, as real grids do.
std::vector<Ntv2SubGrid> test_subgrids() {
    std::vector<Ntv2SubGrid> g;
    auto top = [](const char *name, double s, double n) {
        Ntv2SubGrid t{name, "NONE", s, n, -82800, -72000, 1800, 1800, nullptr};
        t.shift = [s](int r, int c, float *dlat, float *dlon) {
            field(s + r * 1800.0, -82800 + c * 1800.0, dlat, dlon);
        };
        return t;
    };
    g.push_back(top("PARENT01", 36000, 43200));
    g.push_back(top("PARENT02", 43200, 46800));
    Ntv2SubGrid child{"CHILD001", "PARENT01", 37800, 39600, -79200, -75600, 300, 300, nullptr};
    const Ntv2SubGrid parent = g[0];
    child.shift = [parent](int r, int c, float *dlat, float *dlon) {
        const double lat = 37800 + r * 300.0, lon = -79200 + c * 300.0;
        // Bilinear interpolation of the parent's nodes, as both readers do.
        const double fr = (lat - parent.s_lat) / parent.lat_inc;
        const double fc = (lon - parent.e_long) / parent.long_inc;
        const int r0 = int(fr), c0 = int(fc);
        const double y = fr - r0, x = fc - c0;
        float a[2], b[2], cc[2], d[2];
        parent.shift(r0, c0, &a[0], &a[1]);
        parent.shift(r0, c0 + 1, &b[0], &b[1]);
        parent.shift(r0 + 1, c0, &cc[0], &cc[1]);
        parent.shift(r0 + 1, c0 + 1, &d[0], &d[1]);
        double v[2];
        for (int i = 0; i < 2; ++i)
            v[i] = a[i] + (b[i] - a[i]) * x + (cc[i] - a[i]) * y +
                   (a[i] - b[i] - cc[i] + d[i]) * x * y;
        const bool edge = r == 0 || r == 6 || c == 0 || c == 12;
        const double bump = edge ? 0.0 : 0.25 * std::sin(r * 0.9) * std::cos(c * 0.4);
        *dlat = static_cast<float>(v[0] + bump);
        *dlon = static_cast<float>(v[1] - bump);
    };
    g.push_back(child);
    return g;
}

struct Ntv2Fixture {
    kestrum_test::TempDir dir;
    std::string gsb_path;
    std::string control;

    explicit Ntv2Fixture(const std::vector<Ntv2SubGrid> &grids) {
        std::string gsb, ind;
        kestrum_test::build_ntv2(grids, &gsb, &ind);
        gsb_path = dir.file("test.gsb");
        kestrum_test::write_file(gsb_path, gsb);
        kestrum_test::write_file(dir.file("test.ind"), ind);
        control = name_from_data_dir(gsb_path);
    }
};

// A latitude or longitude in radians whose arc-second value, as the reader computes it, is s
// when some double gives exactly s, else the nearest one on the side of s given by `above`.
// Returns whether it is exact.
bool edge_radians(double s, bool west_positive, bool above, double *out) {
    auto to_sec = [&](double r) { return (west_positive ? -r : r) * 180.0 / M_PI * 3600.0; };
    double r = (west_positive ? -s : s) * sec;
    // Step towards larger arc-second values while below s, then back while above it.
    const double up = west_positive ? -INFINITY : INFINITY;
    const double down = -up;
    for (int i = 0; i < 64 && to_sec(r) < s; ++i)
        r = std::nextafter(r, up);
    for (int i = 0; i < 64 && to_sec(r) > s; ++i)
        r = std::nextafter(r, down);
    if (to_sec(r) == s) {
        *out = r;
        return true;
    }
    // r is now just below s.
    *out = above ? std::nextafter(r, up) : r;
    return false;
}

// Releases a grid list at the end of a test, whatever its outcome.
struct ListGuard {
    GridFileList *list;
    ~ListGuard() { grid_access_close(list); }
};

TEST(GridShiftTest, Ntv2MatchesProjIncludingSubGridEdges) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    Ntv2Fixture f(test_subgrids());
    GridFileList *list = grid_access_init(f.control.c_str());
    ASSERT_NE(list, nullptr) << f.control;
    ListGuard guard{list};
    grid_access_set_current_id(list);
    EXPECT_EQ(grid_access_inq_num_coeffs(), 2);
    GdtGridChange change{list, 0, 2};
    const GdtEllipsoid ell{6378137.0, 0.0818191908426215, 0};

    // Points in arc-seconds (latitude, longitude positive west): inside each sub-grid, on the
    // child's four edges and corners, on the shared edge of the two top-level sub-grids, on
    // the outer northern and western edges and at the outer corner.
    std::vector<std::pair<double, double>> pts;
    for (double lat = 36100; lat < 46800; lat += 977)
        for (double lon = -82700; lon < -72000; lon += 1313)
            pts.push_back({lat, lon});
    for (double lat : {37800.0, 38100.0, 38777.0, 39600.0})
        for (double lon : {-79200.0, -78900.0, -77321.0, -75600.0})
            pts.push_back({lat, lon});
    for (double lon : {-82800.0, -80000.0, -76543.0, -72000.0})
        pts.push_back({43200, lon}), pts.push_back({46800, lon}), pts.push_back({36000, lon});
    for (double lat : {36500.0, 40000.0, 45000.0})
        pts.push_back({lat, -72000}), pts.push_back({lat, -82800});

    // Edge values are placed exactly where a double allows it, else just inside the grid.
    auto is_edge = [](double v, std::initializer_list<double> edges) {
        return std::find(edges.begin(), edges.end(), v) != edges.end();
    };
    std::vector<Point3> input;
    std::vector<Point3> ours;
    int exact_edges = 0;
    for (auto [lat_s, lon_s] : pts) {
        double lat = lat_s * sec, lon = -lon_s * sec;
        if (is_edge(lat_s, {36000, 37800, 39600, 43200, 46800}))
            exact_edges += edge_radians(lat_s, false, lat_s == 36000, &lat);
        if (is_edge(lon_s, {-82800, -79200, -75600, -72000}))
            exact_edges += edge_radians(lon_s, true, lon_s == -82800, &lon);
        double lo, la, h;
        ASSERT_EQ(gdt_grid_gd_to_gd(&change, &ell, &ell, lon, lat, 0, &lo, &la, &h), 0)
            << lat_s << " " << lon_s;
        EXPECT_EQ(h, 0);
        input.push_back({lon * 180 / M_PI, lat * 180 / M_PI, 0});
        ours.push_back({lo * 180 / M_PI, la * 180 / M_PI, 0});
    }
    EXPECT_GT(exact_edges, 20);
    const auto proj = kestrum_test::cs2cs(
        // PROJ takes a value holding blanks in double quotes.
        "+proj=longlat +ellps=WGS84 " +
            kestrum_test::shell_quote("+nadgrids=\"" + f.gsb_path + "\""),
        "+proj=longlat +datum=WGS84", input);
    ASSERT_EQ(proj.size(), input.size());
    for (size_t i = 0; i < input.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "point " << pts[i].first << " " << pts[i].second);
        EXPECT_NEAR(ours[i][0] * 3600, proj[i][0] * 3600, 1e-6);
        EXPECT_NEAR(ours[i][1] * 3600, proj[i][1] * 3600, 1e-6);
    }
}

TEST(GridShiftTest, Ntv2InverseAndPointsOutsideTheGrid) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    Ntv2Fixture f(test_subgrids());
    GridFileList *list = grid_access_init(f.control.c_str());
    ASSERT_NE(list, nullptr);
    const GdtEllipsoid ell{6378137.0, 0.08, 0};
    ListGuard guard{list};
    GdtGridChange fwd{list, 0, 2}, inv{list, 1, 2};
    const double lon = 21.3 * M_PI / 180, lat = 10.7 * M_PI / 180;
    double lo1, la1, h1, lo2, la2, h2;
    ASSERT_EQ(gdt_grid_gd_to_gd(&fwd, &ell, &ell, lon, lat, 5, &lo1, &la1, &h1), 0);
    ASSERT_EQ(gdt_grid_gd_to_gd(&inv, &ell, &ell, lon, lat, 5, &lo2, &la2, &h2), 0);
    // The inverse applies the shift at the given point with the opposite sign.
    EXPECT_NEAR(lo1 - lon, lon - lo2, 1e-15);
    EXPECT_NEAR(la1 - lat, lat - la2, 1e-15);
    EXPECT_EQ(h1, 5);
    EXPECT_EQ(h2, 5);
    EXPECT_GT(std::fabs(la1 - lat), 0.1 * sec);

    // Outside every sub-grid: failure, outputs equal to the inputs.
    for (auto [plon, plat] :
         {std::pair{19.9, 10.5}, std::pair{21.0, 13.01}, std::pair{-21.0, 11.0}}) {
        double lo = 0, la = 0, h = 0;
        EXPECT_EQ(gdt_grid_gd_to_gd(&fwd, &ell, &ell, plon * M_PI / 180, plat * M_PI / 180, 7, &lo,
                                    &la, &h),
                  -1);
        EXPECT_EQ(lo, plon * M_PI / 180);
        EXPECT_EQ(la, plat * M_PI / 180);
        EXPECT_EQ(h, 7);
    }
    grid_access_close(guard.list);
    guard.list = nullptr;
    EXPECT_EQ(grid_access_inq_num_coeffs(), -1);
}

TEST(GridShiftTest, Ntv2SubGridsOfOneClassThatOverlapFailTheSearch) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    auto grids = test_subgrids();
    grids[1].s_lat = 42000; // now overlapping PARENT01
    grids[1].shift = [](int, int, float *a, float *b) { *a = 1, *b = 1; };
    Ntv2Fixture f(grids);
    GridFileList *list = grid_access_init(f.control.c_str());
    ASSERT_NE(list, nullptr);
    grid_access_set_current_id(list);
    double dlat, dlon;
    EXPECT_EQ(gdt_ntv2_shift(21.5 * M_PI / 180, 11.8 * M_PI / 180, &dlat, &dlon), -1);
    EXPECT_EQ(gdt_ntv2_shift(21.5 * M_PI / 180, 10.2 * M_PI / 180, &dlat, &dlon), 0);
    grid_access_close(list);
}

TEST(GridShiftTest, MalformedNtv2FilesAreRefused) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    std::string gsb, ind;
    kestrum_test::build_ntv2(test_subgrids(), &gsb, &ind);
    kestrum_test::TempDir dir;
    const std::string path = dir.file("bad.gsb");
    kestrum_test::write_file(path, gsb);
    const std::string control = name_from_data_dir(path);

    // No index file.
    EXPECT_EQ(grid_access_init(control.c_str()), nullptr);

    // A short index record.
    kestrum_test::write_file(dir.file("bad.ind"), ind.substr(0, ind.size() - 1));
    EXPECT_EQ(kestrum_test::capture_library_output(
                  [&] { EXPECT_EQ(grid_access_init(control.c_str()), nullptr); }),
              "DEBUG: Could not read entire record from NTv2 index file\n");

    // Increments of zero, and a sub-grid count beyond the index.
    std::string zero_inc = ind;
    std::memset(&zero_inc[35 + 8 * 4], 0, 8);
    kestrum_test::write_file(dir.file("bad.ind"), zero_inc);
    EXPECT_EQ(grid_access_init(control.c_str()), nullptr);
    std::string many = gsb;
    many[40] = 100;
    kestrum_test::write_file(path, many);
    kestrum_test::write_file(dir.file("bad.ind"), ind);
    kestrum_test::capture_library_output(
        [&] { EXPECT_EQ(grid_access_init(control.c_str()), nullptr); });

    // A shift file cut short: the list opens, the shift of a point fails.
    kestrum_test::write_file(path, gsb.substr(0, 400));
    GridFileList *list = grid_access_init(control.c_str());
    ASSERT_NE(list, nullptr);
    grid_access_set_current_id(list);
    double dlat, dlon;
    EXPECT_EQ(gdt_ntv2_shift(22.9 * M_PI / 180, 11.9 * M_PI / 180, &dlat, &dlon), -1);
    grid_access_close(list);

    EXPECT_EQ(grid_access_init("no_such_grid.gsb"), nullptr);
}

// Coefficient grids of both kinds: forward polynomials, the iterated inverse, heights, file
// lists and the block cache.
struct CoefficientFixture {
    kestrum_test::TempDir dir;
    std::string control18, control8, control_other8;
    static constexpr double x0 = 0.2, y0 = 0.5, dx = 0.01, dy = 0.02;
    static constexpr int nx = 20, ny = 10;

    static void coeffs(int c, int r, double *k) {
        // A near-identity change that differs from cell to cell.
        const double s = 1e-6 * (1 + c + 3 * r);
        k[0] = 2 * s, k[1] = 1 + s, k[2] = -s, k[3] = 4 * s, k[4] = s * s, k[5] = 2 * s;
        k[6] = -3 * s, k[7] = s, k[8] = 1 - s, k[9] = -2 * s, k[10] = s, k[11] = -s;
        k[12] = 30 + c, k[13] = 2, k[14] = -1, k[15] = 0.5, k[16] = 0.25, k[17] = 0.125;
    }
    static void coeffs8(int c, int r, double *k) {
        double k18[18];
        coeffs(c, r, k18);
        k[0] = k18[0], k[1] = k18[1], k[2] = k18[2], k[3] = k18[3];
        k[4] = k18[6], k[5] = k18[7], k[6] = k18[8], k[7] = k18[9];
    }

    CoefficientFixture() {
        kestrum_test::write_file(dir.file("k18.grd"), kestrum_test::build_coefficient_grid(
                                                          0, x0, y0, dx, dy, nx, ny, coeffs));
        kestrum_test::write_file(dir.file("k8.grd"), kestrum_test::build_coefficient_grid(
                                                         1, x0, y0, dx, dy, nx, ny, coeffs8));
        kestrum_test::write_file(dir.file("k8b.grd"), kestrum_test::build_coefficient_grid(
                                                          1, 0.3, 0.5, 0.5, 0.5, 2, 2, coeffs8));
        control18 = name_from_data_dir(dir.file("k18.grd"));
        control8 = name_from_data_dir(dir.file("k8.grd"));
        control_other8 = name_from_data_dir(dir.file("k8b.grd"));
    }
};

TEST(GridShiftTest, CoefficientGridsForwardAndInverse) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    CoefficientFixture f;
    const GdtEllipsoid src{6378137, 0.08, 0}, tgt{6378388, 0.082, 0};
    struct Case {
        const std::string *control;
        int ncoef;
    };
    for (const Case &c : {Case{&f.control18, 18}, Case{&f.control8, 8}}) {
        SCOPED_TRACE(c.ncoef);
        GridFileList *list = grid_access_init(c.control->c_str());
        ASSERT_NE(list, nullptr);
        ListGuard guard{list};
        grid_access_set_current_id(list);
        EXPECT_EQ(grid_access_inq_num_coeffs(), c.ncoef);
        GdtGridChange fwd{list, 0, c.ncoef}, inv{list, 1, c.ncoef};
        // Cell centres, so that the inverse's solution stays in the cell of its point.
        for (int col : {0, 7, 19}) {
            for (int row : {0, 4, 9}) {
                const double lam = f.x0 + (col + 0.5) * f.dx, phi = f.y0 + (row + 0.5) * f.dy;
                double k[18];
                CoefficientFixture::coeffs(col, row, k);
                double lo, la, h;
                ASSERT_EQ(gdt_grid_gd_to_gd(&fwd, &src, &tgt, lam, phi, 3, &lo, &la, &h), 0);
                const double lp = lam * phi;
                double el = k[0] + k[1] * lam + k[2] * phi + k[3] * lp;
                double ep = k[6] + k[7] * lam + k[8] * phi + k[9] * lp;
                double eh = 3;
                if (c.ncoef == 18) {
                    el += k[4] * lam * lam + k[5] * phi * phi;
                    ep += k[10] * lam * lam + k[11] * phi * phi;
                    eh = k[12] + k[13] * lam + k[14] * phi + k[15] * lp + k[16] * lam * lam +
                         k[17] * phi * phi;
                }
                EXPECT_DOUBLE_EQ(lo, el);
                EXPECT_DOUBLE_EQ(la, ep);
                EXPECT_DOUBLE_EQ(h, eh);
                // The inverse solves the forward equations of the cell holding its point.
                double il, ip, ih;
                ASSERT_EQ(gdt_grid_gd_to_gd(&inv, &src, &tgt, lam, phi, 3, &il, &ip, &ih), 0);
                double rl, rp, rh;
                ASSERT_EQ(gdt_grid_gd_to_gd(&fwd, &src, &tgt, il, ip, 3, &rl, &rp, &rh), 0);
                EXPECT_NEAR(rl, lam, 1.7444444444444445e-9);
                EXPECT_NEAR(rp, phi, 1.7444444444444445e-9);
                // The inverse's height is the forward's at its solution (for 8 coefficients both
                // pass the height through).
                EXPECT_NEAR(ih, rh, 1e-6);
            }
        }
        // Outside the grid: -1 and the inputs back.
        double lo, la, h;
        EXPECT_EQ(gdt_grid_gd_to_gd(&fwd, &src, &tgt, 0.4, 0.6, 1, &lo, &la, &h), -1);
        EXPECT_EQ(lo, 0.4);
        EXPECT_EQ(h, 1);
        EXPECT_EQ(gdt_grid_gd_to_gd(&inv, &src, &tgt, 0.3, 0.7, 1, &lo, &la, &h), -1);
    }
}

TEST(GridShiftTest, InverseThatDoesNotConvergeFails) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    kestrum_test::TempDir dir;
    // |k2/k1| > 1: the fixed-point iteration diverges.
    kestrum_test::write_file(
        dir.file("div.grd"),
        kestrum_test::build_coefficient_grid(1, -1, -1, 2, 2, 1, 1, [](int, int, double *k) {
            k[1] = 1, k[2] = 3, k[5] = 3, k[6] = 1;
        }));
    GridFileList *list = grid_access_init(name_from_data_dir(dir.file("div.grd")).c_str());
    ASSERT_NE(list, nullptr);
    GdtGridChange inv{list, 1, 8};
    const GdtEllipsoid ell{1, 0, 0};
    double lo, la, h;
    EXPECT_EQ(gdt_grid_gd_to_gd(&inv, &ell, &ell, 0.1, 0.2, 0, &lo, &la, &h), -1);
    EXPECT_EQ(lo, 0.1);
    EXPECT_EQ(la, 0.2);
    grid_access_close(list);
}

TEST(GridShiftTest, ListsAndBlockCache) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    CoefficientFixture f;
    // A list takes files of one kind only; the first file containing a point serves it.
    EXPECT_EQ(grid_access_init((f.control18 + " " + f.control8).c_str()), nullptr);
    GridFileList *list = grid_access_init((f.control_other8 + "  " + f.control8).c_str());
    ASSERT_NE(list, nullptr);
    grid_access_set_current_id(list);
    double k[18], e[8];
    ASSERT_EQ(grid_access_get_block(0.35, 0.55, k), 0); // in both: the first file's cell (0, 0)
    CoefficientFixture::coeffs8(0, 0, e);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(k[i], e[i]);
    ASSERT_EQ(grid_access_get_block(0.255, 0.55, k), 0); // only in the second: cell (5, 2)
    CoefficientFixture::coeffs8(5, 2, e);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(k[i], e[i]);
    grid_access_close(list);

    // 101 distinct blocks keep 100 in the cache, the least recently used one is dropped. The
    // file is then rewritten: a cached block keeps its old values, a dropped one is read anew.
    list = grid_access_init(f.control18.c_str());
    ASSERT_NE(list, nullptr);
    grid_access_set_current_id(list);
    EXPECT_EQ(grid_access_cached_blocks(), 0);
    auto cell_point = [&](int i, double *lam, double *phi) {
        *lam = f.x0 + (i % f.nx + 0.5) * f.dx;
        *phi = f.y0 + (i / f.nx + 0.5) * f.dy;
    };
    double lam, phi;
    for (int i : {1, 0}) { // block 1 becomes the least recently used
        cell_point(i, &lam, &phi);
        ASSERT_EQ(grid_access_get_block(lam, phi, k), 0);
    }
    for (int i = 2; i <= 100; ++i) {
        cell_point(i, &lam, &phi);
        ASSERT_EQ(grid_access_get_block(lam, phi, k), 0);
        double e18[18];
        CoefficientFixture::coeffs(i % f.nx, i / f.nx, e18);
        EXPECT_EQ(k[0], e18[0]) << i;
        EXPECT_EQ(grid_access_cached_blocks(), std::min(i + 1, 100));
    }
    kestrum_test::write_file(f.dir.file("k18.grd"), kestrum_test::build_coefficient_grid(
                                                        0, f.x0, f.y0, f.dx, f.dy, f.nx, f.ny,
                                                        [](int, int, double *kk) { kk[0] = 123; }));
    cell_point(0, &lam, &phi);
    ASSERT_EQ(grid_access_get_block(lam, phi, k), 0);
    double e18[18];
    CoefficientFixture::coeffs(0, 0, e18);
    EXPECT_EQ(k[0], e18[0]);
    cell_point(1, &lam, &phi);
    ASSERT_EQ(grid_access_get_block(lam, phi, k), 0);
    EXPECT_EQ(k[0], 123);
    EXPECT_EQ(grid_access_get_block(f.x0 + f.nx * f.dx, phi, k), -1);
    grid_access_close(list);
    EXPECT_EQ(grid_access_cached_blocks(), 0);
    EXPECT_EQ(grid_access_get_block(lam, phi, k), -1);
}

} // namespace
