// Sweep-line triangulation: agreement with scipy's Delaunay triangulation, determinism, merged
// duplicates and the degenerate inputs.

#include "kestrum/platform/error.h"
#include "rectify/tin_sweep.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs one triangulation over a flat x, y, z list and owns the resulting array until it goes out
// of scope. The counts and the result start at -1, so an output the call never wrote can't pass
// for a 0.
struct Tin {
    TinTriangle *triangles = nullptr;
    int32_t count = -1, in_runs = -1;
    int result = -1;
    explicit Tin(const std::vector<double> &xyz) {
        // The point count is the list's length over 3: nine numbers make three points.
        result = kestrum::rectify::triangulate_points(
            xyz.data(), static_cast<int32_t>(xyz.size() / 3), &triangles, &count, &in_runs);
    }
    ~Tin() { std::free(triangles); }
    Tin(const Tin &) = delete;
    Tin &operator=(const Tin &) = delete;
};

using Triple = std::array<int, 3>;

// The triangles as sorted index triples of the points they join.
std::set<Triple> index_triples(const Tin &tin, const std::vector<double> &xyz) {
    // Keyed by the exact x and y, so the lookup works only while the triangulation hands
    // coordinates back bit for bit; at() throws on a position that was not in the input. If a
    // position repeats, its last index wins.
    std::map<std::pair<double, double>, int> index;
    for (size_t i = 0; i < xyz.size() / 3; ++i)
        index[{xyz[3 * i], xyz[3 * i + 1]}] = static_cast<int>(i);
    std::set<Triple> out;
    for (int32_t t = 0; t < tin.count; ++t) {
        const TinTriangle &r = tin.triangles[t];
        Triple tri = {index.at({r.x1, r.y1}), index.at({r.x2, r.y2}), index.at({r.x3, r.y3})};
        // Sorting drops the corner order, so triangles compare equal whichever corner they start
        // from and whichever way they wind.
        std::sort(tri.begin(), tri.end());
        out.insert(tri);
    }
    return out;
}

// Heights run from 0 to 1000, x and y over 10000 units from a large offset. Each draw is a
// statement of its own, which fixes the order x, y, z and makes a seed repeat the same points.
std::vector<double> random_points(int n, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> d(0.0, 10000.0);
    std::vector<double> xyz;
    for (int i = 0; i < n; ++i) {
        xyz.push_back(500000 + d(gen));
        xyz.push_back(4000000 + d(gen));
        xyz.push_back(d(gen) / 10);
    }
    return xyz;
}

TEST(Triangulation, SameTrianglesAsScipyDelaunay) {
    const std::vector<double> xyz = random_points(20000, 20240611);
    Tin tin(xyz);
    ASSERT_EQ(tin.result, 0);
    // No point was merged, so each index stands for one position and the lookup in index_triples
    // is unambiguous.
    EXPECT_EQ(tin.in_runs, 0);

    kestrum_test::TempDir dir;
    std::ostringstream text;
    // 17 significant digits bring a double back unchanged from text, so both triangulations see
    // identical points.
    text.precision(17);
    for (size_t i = 0; i < xyz.size() / 3; ++i)
        text << xyz[3 * i] << ' ' << xyz[3 * i + 1] << '\n';
    kestrum_test::write_file(dir.file("points.txt"), text.str());
    int status = 0;
    const std::string out = kestrum_test::command_output(
        "/usr/bin/python3 " +
            kestrum_test::shell_quote(kestrum_test::data_path("rectify/delaunay.py")) + " " +
            kestrum_test::shell_quote(dir.file("points.txt")),
        status);
    ASSERT_EQ(status, 0) << out;
    std::set<Triple> scipy;
    std::istringstream in(out);
    Triple t;
    // Triples are kept as printed, not sorted here, so the script has to print each one in
    // ascending order to match index_triples.
    while (in >> t[0] >> t[1] >> t[2])
        scipy.insert(t);
    // Guards against output that is empty or cut short. A triangulation of n points with h on the
    // hull has 2n - 2 - h triangles, here 39998 - h, so a complete list clears 39000 easily.
    ASSERT_GT(scipy.size(), 39000u);

    const std::set<Triple> ours = index_triples(tin, xyz);
    // The set folds repeats, so a triangle listed twice would leave it smaller than the count.
    EXPECT_EQ(static_cast<size_t>(tin.count), ours.size()); // no triangle twice
    EXPECT_TRUE(ours == scipy) << "ours " << ours.size() << ", scipy " << scipy.size();
}

TEST(Triangulation, SameListInOrderOnEveryRun) {
    const std::vector<double> xyz = random_points(5000, 7);
    Tin a(xyz), b(xyz);
    ASSERT_EQ(a.result, 0);
    ASSERT_EQ(a.count, b.count);
    for (int32_t i = 0; i < a.count; ++i) {
        // The number is the place in the list, counted from 0.
        EXPECT_EQ(a.triangles[i].number, i);
        // Compares whole records byte by byte, heights and any padding included, so every byte of
        // a record has to be set the same way on each run.
        EXPECT_EQ(std::memcmp(&a.triangles[i], &b.triangles[i], sizeof(TinTriangle)), 0) << i;
    }
}

TEST(Triangulation, SmallCases) {
    {
        // Three points: one triangle, number 0, in the order of its circle event: the arc of
        // (0, 0) closes between those of (4, 8) and (10, 1), giving left, right, middle.
        Tin tin({0, 0, 1, 10, 1, 2, 4, 8, 3});
        ASSERT_EQ(tin.result, 0);
        ASSERT_EQ(tin.count, 1);
        const TinTriangle &t = tin.triangles[0];
        EXPECT_EQ(t.number, 0);
        EXPECT_EQ(std::vector<double>({t.x1, t.y1, t.z1, t.x2, t.y2, t.z2, t.x3, t.y3, t.z3}),
                  std::vector<double>({4, 8, 3, 10, 1, 2, 0, 0, 1}));
    }
    {
        // A 3 x 3 grid: every square's corners are cocircular and circle events tie in the
        // queue. The tie-breaks fix the split of each square and the order of the triangles.
        std::vector<double> grid;
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                grid.insert(grid.end(), {10.0 * i, 10.0 * j, 0.0});
        // Each row holds x and y of the three corners in their stored order; four squares with two
        // triangles each make the 8 rows.
        const double want[8][6] = {{0, 0, 10, 10, 10, 0},    {0, 10, 10, 10, 0, 0},
                                   {10, 0, 20, 10, 20, 0},   {10, 10, 20, 10, 10, 0},
                                   {0, 10, 10, 20, 10, 10},  {0, 20, 10, 20, 0, 10},
                                   {10, 10, 20, 20, 20, 10}, {10, 20, 20, 20, 10, 10}};
        for (int run = 0; run < 2; ++run) {
            Tin tin(grid);
            ASSERT_EQ(tin.count, 8);
            for (int i = 0; i < 8; ++i) {
                const TinTriangle &t = tin.triangles[i];
                EXPECT_EQ(std::vector<double>({t.x1, t.y1, t.x2, t.y2, t.x3, t.y3}),
                          std::vector<double>(want[i], want[i] + 6))
                    << i;
            }
        }
    }
    {
        // Two points at (0, 0) are merged with their mean height.
        Tin tin({0, 0, 10, 10, 0, 0, 0, 0, 20, 0, 10, 0});
        ASSERT_EQ(tin.result, 0);
        ASSERT_EQ(tin.count, 1);
        // Both points sharing the position are counted, not just the one that is dropped: 2, not
        // 1.
        EXPECT_EQ(tin.in_runs, 2);
        const TinTriangle &t = tin.triangles[0];
        // Finds the merged corner by position, since the corner order is not what this case
        // checks; heights 10 and 20 give 15.
        for (auto [x, y, z] :
             {std::array<double, 3>{t.x1, t.y1, t.z1}, std::array<double, 3>{t.x2, t.y2, t.z2},
              std::array<double, 3>{t.x3, t.y3, t.z3}})
            if (x == 0 && y == 0)
                EXPECT_EQ(z, 15.0);
    }
}

TEST(Triangulation, DegenerateInputsGiveNoTriangles) {
    const std::vector<std::vector<double>> cases = {
        {},
        {1, 2, 3},
        {1, 1, 0, 1, 1, 5, 2, 2, 0},                   // two distinct positions
        {0, 0, 0, 1, 1, 0, 2, 2, 0, 3, 3, 0, 7, 7, 0}, // one line
        {0, 5, 0, 1, 5, 0, 2, 5, 0, 9, 5, 0},          // equal y: deltay is 0
        {5, 0, 0, 5, 1, 0, 5, 2, 0, 5, 9, 0},          // equal x: deltax is 0
        {3, 3, 1, 3, 3, 2, 3, 3, 3},                   // one position
    };
    // Too few or collinear positions are not an error: the call returns 0 and must write a count
    // of 0 over the initial -1.
    for (const auto &xyz : cases) {
        Tin tin(xyz);
        EXPECT_EQ(tin.result, 0) << xyz.size();
        EXPECT_EQ(tin.count, 0) << xyz.size();
    }
    // Positions that are not finite are left out.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Five points go in; the one with a NaN x and the one with an infinite y are dropped, and the
    // other three make the single triangle.
    Tin tin(
        {0, 0, 0, nan, 1, 0, 10, 0, 0, 0, 10, 0, 1, std::numeric_limits<double>::infinity(), 0});
    EXPECT_EQ(tin.result, 0);
    EXPECT_EQ(tin.count, 1);
}

} // namespace
