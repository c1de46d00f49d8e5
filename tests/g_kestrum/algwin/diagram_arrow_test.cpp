// The process diagram's arrows: a straight line through the middle of a low item, connectors
// whose turns are quarter circles of half the arrow size joining straight pieces, and a size that
// only positive values change.
#include "diagram_arrow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(DiagramArrow, LowItemsAreStraightThroughTheirMiddle) {
    diagram_arrow_set_size(40);
    for (int h : {30, 31, 79}) {
        const auto path = diagram_arrow_path(5, 10, 60, h, 0);
        ASSERT_EQ(path.size(), 2u) << h;
        EXPECT_EQ(path[0].y, 10 + h / 2) << h;
        EXPECT_EQ(path[1].y, 10 + h / 2) << h;
        EXPECT_EQ(path[0].x, 5);
        EXPECT_EQ(path[1].x, 65); // the tip at the right edge
    }
}

TEST(DiagramArrow, ConnectorsTurnOnCirclesOfHalfTheSize) {
    diagram_arrow_set_size(40);
    for (int direction : {0, 1}) {
        const auto path = diagram_arrow_path(0, 0, 100, 120, direction);
        ASSERT_EQ(path.size(), 5u);
        // Direction 0 runs from the top-left to the bottom-right, 1 from the bottom-left up.
        EXPECT_EQ(path.front().x, 0);
        EXPECT_EQ(path.front().y, direction == 0 ? 100 : 20);
        EXPECT_EQ(path.back().x, 100);
        EXPECT_EQ(path.back().y, direction == 0 ? 20 : 100);
        for (size_t i = 1; i < path.size(); i++) {
            if (!path[i].turn)
                continue;
            const auto &p = path[i], &q = path[i - 1];
            EXPECT_DOUBLE_EQ(std::hypot(p.x - p.cx, p.y - p.cy), 20) << direction << " " << i;
            EXPECT_DOUBLE_EQ(std::hypot(q.x - p.cx, q.y - p.cy), 20) << direction << " " << i;
        }
    }
}

TEST(DiagramArrow, SizesOfZeroOrLessAreIgnored) {
    diagram_arrow_set_size(40);
    diagram_arrow_set_size(0);
    diagram_arrow_set_size(-3);
    EXPECT_EQ(diagram_arrow_size(), 40);
    // Still turns at radius 20: an item 80 high is a connector, 79 a straight line.
    EXPECT_EQ(diagram_arrow_path(0, 0, 100, 80, 0).size(), 5u);
    EXPECT_EQ(diagram_arrow_path(0, 0, 100, 79, 0).size(), 2u);
    diagram_arrow_set_size(30);
    EXPECT_EQ(diagram_arrow_path(0, 0, 100, 60, 0).back().y, 15);
    diagram_arrow_set_size(40);
}

} // namespace
