// Polylines draped over a mesh in mesh positions: the crossings with rows, columns and
// diagonals, in order along each segment.
#include "drape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Drape, SegmentsSplitAtTheMeshLinesTheyCross) {
    struct Case {
        const char *name;
        std::vector<ksm3d_mesh_point> in, out;
    } cases[] = {
        {"a single point", {{2.3, 4.1}}, {{2.3, 4.1}}},
        {"one cell", {{1.2, 1.3}, {1.7, 1.6}}, {{1.2, 1.3}, {1.7, 1.6}}},
        // Across columns 2 and 3, and the diagonal x + y = 4 at x 2.5 (the next one, x + y = 5,
        // meets the end point).
        {"along a row",
         {{1.5, 1.5}, {3.5, 1.5}},
         {{1.5, 1.5}, {2, 1.5}, {2.5, 1.5}, {3, 1.5}, {3.5, 1.5}}},
        // Down a column: rows 1 and 2, each followed by its diagonal x + y = 2.5 + ...
        {"vertical",
         {{0.5, 0.2}, {0.5, 2.7}},
         {{0.5, 0.2}, {0.5, 1}, {0.5, 1.5}, {0.5, 2}, {0.5, 2.5}, {0.5, 2.7}}},
        // Row 1, column 1 and the diagonal x + y = 2 meet at (1, 1); the diagonal the crossing
        // finds next, x + y = 3, lies past the segment's end: not added.
        {"short steep", {{0.9, 0.5}, {1.1, 1.5}}, {{0.9, 0.5}, {1, 1}, {1.1, 1.5}}},
    };
    for (const Case &k : cases) {
        const std::vector<ksm3d_mesh_point> got = ksm3d_drape_mesh_positions(k.in);
        std::string seen;
        for (const ksm3d_mesh_point &p : got)
            seen += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") ";
        ASSERT_EQ(got.size(), k.out.size()) << k.name << ": " << seen;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, k.out[i].x, 1e-9) << k.name << " " << i;
            EXPECT_NEAR(got[i].y, k.out[i].y, 1e-9) << k.name << " " << i;
        }
    }
}

} // namespace
