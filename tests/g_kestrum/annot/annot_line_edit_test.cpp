// The geometry of line editing: which ends join and the joined points, the distance to a segment
// and the place a new vertex takes on lines, polygons and arcs.
#include "annot_line_edit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Pts = std::vector<KSVDPoint>;

bool same(const Pts &a, const Pts &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return false;
    return true;
}

TEST(AnnotLineEdit, MergeJoinsTheNearestEndsKeepingBoth) {
    struct Case {
        Pts a, b;
        int merge_case;
        Pts joined;
    } cases[] = {
        // Last of A on first of B (3 + 4 points, the shared point twice).
        {{{0, 0}, {1, 0}, {2, 0}},
         {{2, 0}, {3, 0}, {4, 0}, {5, 0}},
         4,
         {{0, 0}, {1, 0}, {2, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
        // Four equal distances: the first case, A reversed then B.
        {{{0, 0}, {0, 2}}, {{1, 1}, {-1, 1}}, 1, {{0, 2}, {0, 0}, {1, 1}, {-1, 1}}},
        // Last ends nearest: A, then B reversed.
        {{{0, 0}, {5, 0}}, {{100, 0}, {6, 0}}, 2, {{0, 0}, {5, 0}, {6, 0}, {100, 0}}},
        // First of A nearest to last of B: both reversed.
        {{{0, 0}, {-50, 0}}, {{60, 0}, {1, 0}}, 3, {{-50, 0}, {0, 0}, {1, 0}, {60, 0}}},
    };
    for (const Case &c : cases) {
        const int mc = annot_merge_case(c.a.front(), c.a.back(), c.b.front(), c.b.back());
        EXPECT_EQ(mc, c.merge_case);
        const Pts v = annot_merge_points(c.a.data(), static_cast<int>(c.a.size()), c.b.data(),
                                         static_cast<int>(c.b.size()), mc);
        EXPECT_TRUE(same(v, c.joined)) << "case " << c.merge_case;
    }
}

TEST(AnnotLineEdit, InsertionPlacesOnLinesPolygonsAndArcs) {
    const Pts straight = {{0, 0}, {10, 0}, {20, 0}};
    const Pts triangle = {{0, 0}, {10, 0}, {10, 10}};
    const Pts two = {{0, 0}, {10, 0}}; // before, between and after its vertices
    struct Case {
        const Pts *line;
        int shape;
        KSVDPoint p;
        int place;
    } cases[] = {
        {&straight, 0, {5, 3}, 0},  {&straight, 0, {15, -2}, 1}, {&straight, 0, {-4, 1}, -1},
        {&straight, 0, {25, 0}, 3}, {&straight, 2, {5, 3}, 1},   {&straight, 2, {15, -2}, 2},
        {&straight, 2, {-4, 1}, 0}, {&straight, 2, {25, 0}, 3},  {&triangle, 1, {3, 6}, 2},
        {&two, 2, {-4, 1}, 0},      {&two, 2, {5, 3}, 1},        {&two, 2, {14, 1}, 2},
        {&two, 0, {-4, 1}, -1},     {&two, 0, {5, 3}, 0},        {&two, 0, {14, 1}, 2},
        {&straight, 0, {10, 0}, 0}, // on a vertex: the earlier segment
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            annot_insert_place(c.line->data(), static_cast<int>(c.line->size()), c.p, c.shape),
            c.place)
            << "shape " << c.shape << " at " << c.p.x << " " << c.p.y;
    const KSVDPoint one = {1, 1};
    EXPECT_EQ(annot_insert_place(&one, 1, {0, 0}, 0), -2);
}

TEST(AnnotLineEdit, SegmentDistances) {
    struct Case {
        KSVDPoint p, a, b;
        double d;
    } cases[] = {
        {{5, 3}, {0, 0}, {10, 0}, 3},  // horizontal: the y difference
        {{2, 5}, {0, 0}, {0, 10}, 2},  // vertical: the x difference
        {{3, 4}, {0, 0}, {0, 0}, 5},   // zero length: to the first vertex
        {{13, 4}, {0, 0}, {10, 0}, 5}, // beyond b
        {{0, 0}, {0, 0}, {10, 0}, 0},  // on a vertex
        {{0, 2}, {0, 0}, {2, 2}, std::sqrt(2.0)},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(annot_segment_distance(c.p, c.a, c.b), c.d, 1e-12);
}

} // namespace
