// The triangles of the triangulation warp: the sweep's triangle orders, duplicates, the affine
// map of a triangle and the labels of a block.

#include "tri_engine.h"

#include "kestrum/records/warp_control.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using ksswarp::TriangleRecord;

namespace {

// Triangulates bare positions and returns each triangle as three indices into pts, in the order
// the engine produced them. The control points' other coordinates stay 0, as only the positions
// matter here.
std::vector<std::array<int, 3>> triangles_of(const std::vector<std::pair<double, double>> &pts) {
    std::vector<ControlPoint> points;
    for (auto [x, y] : pts)
        points.push_back(ControlPoint{x, y, 0, 0, 0, nullptr, 1, 0});
    std::vector<TriangleRecord> t;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(ksswarp::delaunay_triangulate(static_cast<int32_t>(points.size()), points.data(), t),
              0);
    std::vector<std::array<int, 3>> out;
    for (size_t k = 0; k < t.size(); ++k) {
        // Numbers start at 1, which leaves 0 free to mean "no triangle" in a label map.
        EXPECT_EQ(t[k].number, static_cast<int>(k + 1));
        out.push_back({t[k].point[0], t[k].point[1], t[k].point[2]});
    }
    return out;
}

using Tris = std::vector<std::array<int, 3>>;

// The order of triangles and of their corners is compared exactly, not just the set. Fewer than
// three points, or points on one line, give no triangle. In the square either diagonal would be a
// valid Delaunay choice; the expected one joins points 0 and 3.
TEST(KsswarpTriangulation, TriangleOrdersOfTheSweep) {
    EXPECT_EQ(triangles_of({}), Tris{});
    EXPECT_EQ(triangles_of({{1, 1}}), Tris{});
    EXPECT_EQ(triangles_of({{1, 1}, {4, 2}}), Tris{});
    EXPECT_EQ(triangles_of({{0, 0}, {10, 0}, {0, 10}}), (Tris{{2, 1, 0}}));
    EXPECT_EQ(triangles_of({{0, 0}, {5, 5}, {10, 10}}), Tris{});
    EXPECT_EQ(triangles_of({{0, 0}, {10, 0}, {0, 10}, {10, 10}}), (Tris{{0, 3, 1}, {2, 3, 0}}));
    EXPECT_EQ(triangles_of({{100, 100}, {900, 120}, {500, 500}, {120, 880}, {880, 900}}),
              (Tris{{2, 1, 0}, {0, 3, 2}, {4, 1, 2}, {3, 4, 2}}));
}

// Points 2 and 4 repeat 0 and 1, and the point with a NaN coordinate is left out. Three positions
// remain, so one triangle, and its corners must carry the first index of each position.
TEST(KsswarpTriangulation, RepeatedPositionsEnterOnceAsTheFirst) {
    const Tris t = triangles_of({{0, 0}, {10, 0}, {0, 0}, {0, 10}, {10, 0}, {NAN, 3}});
    ASSERT_EQ(t.size(), 1u);
    for (int p : t[0])
        EXPECT_TRUE(p == 0 || p == 1 || p == 3) << p;
}

TEST(KsswarpTriangulation, AffineMapOfATriangle) {
    TriangleRecord t{};
    const double out[3][2] = {{0, 0}, {10, 0}, {0, 10}};
    const double src[3][2] = {{5.5, 5.5}, {25.5, 5.5}, {5.5, 25.5}};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 2; ++i) {
            t.output[k][i] = out[k][i];
            t.source[k][i] = src[k][i];
        }
    ksswarp::solve_triangle_affine(t);
    // The a terms give the source x and the b terms the source y. Going from (0, 0) to (10, 0)
    // moves x from 5.5 to 25.5, so a1 = 20 / 10 = 2.
    EXPECT_NEAR(t.a0, 5.5, 1e-12);
    EXPECT_NEAR(t.a1, 2.0, 1e-12);
    EXPECT_NEAR(t.a2, 0.0, 1e-12);
    EXPECT_NEAR(t.b0, 5.5, 1e-12);
    EXPECT_NEAR(t.b1, 0.0, 1e-12);
    EXPECT_NEAR(t.b2, 2.0, 1e-12);
    // Output cell (3, 4): its centre (3.5, 4.5) lands on (12.5, 14.5).
    EXPECT_NEAR((3.5 * t.a1 + 4.5 * t.a2) + t.a0, 12.5, 1e-12);
    EXPECT_NEAR((3.5 * t.b1 + 4.5 * t.b2) + t.b0, 14.5, 1e-12);
}

// Builds a record for labelling only: corners as (column, line) and their bounding box, with the
// source side left at zero.
TriangleRecord placed(int number, std::array<std::array<double, 2>, 3> corners) {
    TriangleRecord t{};
    t.number = number;
    // The box starts from the first corner, since the zeros of t{} would stretch it to the origin.
    t.line_max = t.line_min = corners[0][1];
    t.column_max = t.column_min = corners[0][0];
    for (int k = 0; k < 3; ++k) {
        t.output[k][0] = corners[k][0];
        t.output[k][1] = corners[k][1];
        t.line_max = std::max(t.line_max, corners[k][1]);
        t.line_min = std::min(t.line_min, corners[k][1]);
        t.column_max = std::max(t.column_max, corners[k][0]);
        t.column_min = std::min(t.column_min, corners[k][0]);
    }
    return t;
}

TEST(KsswarpTriangulation, LabelsOfABlock) {
    ksswarp::WarpRun run;
    // The numbers 3 and 7 differ from the positions in the list, so the labels must come from the
    // number field.
    const std::vector<TriangleRecord> t = {placed(3, {{{0, 0}, {10, 0}, {0, 10}}}),
                                           placed(7, {{{10, 0}, {10, 10}, {0, 10}}})};
    std::vector<uint16_t> map(16 * 16, 0);
    ASSERT_EQ(ksswarp::label_triangles(run, t, 16, 0, 16, 0, 16, map.data()), 0);
    // The map is indexed by line * 16 + column, and a cell is judged by its centre: (1.5, 1.5)
    // lies in the first triangle, (8.5, 8.5) in the second.
    EXPECT_EQ(map[1 * 16 + 1], 3);
    EXPECT_EQ(map[8 * 16 + 8], 7);
    EXPECT_EQ(map[5 * 16 + 4], 7); // centre (4.5, 5.5) on the shared edge: the later triangle
    EXPECT_EQ(map[12 * 16 + 2], 0);
    // A triangle of three corners on one line stops the labelling when a centre lies on it.
    const std::vector<TriangleRecord> flat = {placed(1, {{{0.5, 0.5}, {4.5, 4.5}, {8.5, 8.5}}})};
    // The centre of cell (1, 1) is (1.5, 1.5), which lies on this diagonal, so the call returns 1.
    EXPECT_EQ(ksswarp::label_triangles(run, flat, 16, 0, 16, 0, 16, map.data()), 1);
}

} // namespace
