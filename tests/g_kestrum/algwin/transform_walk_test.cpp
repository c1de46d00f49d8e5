// The walk through a layer's transforms that the editors' previous and next buttons take: the
// input chains from the last input back to the first, then the layer's own chain; an empty chain
// is its own start and end. And the points a click inserts and a drag moves in the curve view.
#include "trans_edit.h"
#include "transform.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/records/transform.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Inputs I1 (a1, a2), I2 (empty), I3 (c1); the layer's own chain o1, o2.
struct Layer {
    Transform a1{}, a2{}, c1{}, o1{}, o2{};
    StreamInput i1{}, i2{}, i3{};
    Stream layer{};
    Layer() {
        a1.next = &a2, a2.prev = &a1;
        o1.next = &o2, o2.prev = &o1;
        i1.transforms = &a1;
        i3.transforms = &c1;
        i1.next = &i2, i2.previous = &i1, i2.next = &i3, i3.previous = &i2;
        layer.inputs = &i1;
        layer.transforms = &o1;
    }
};

struct Step {
    const char *name;
    Transform *from;
    StreamInput *from_input;
    bool found;
    Transform *to;
    StreamInput *to_input;
};

TEST(TransformWalk, PreviousGoesBackThroughTheInputsFromTheFirst) {
    Layer l;
    const Step steps[] = {
        {"o2 to o1", &l.o2, nullptr, true, &l.o1, nullptr},
        {"o1 to the first input's last", &l.o1, nullptr, true, &l.a2, &l.i1},
        {"a1 to the empty I2", &l.a1, &l.i1, true, nullptr, &l.i2},
        {"empty I2 to I3's last", nullptr, &l.i2, true, &l.c1, &l.i3},
        {"I3 is the end", &l.c1, &l.i3, false, nullptr, nullptr},
    };
    for (const Step &s : steps) {
        Transform *t = nullptr;
        StreamInput *in = nullptr;
        EXPECT_EQ(transform_prev(&l.layer, s.from_input, s.from, &t, &in), s.found) << s.name;
        if (s.found) {
            EXPECT_EQ(t, s.to) << s.name;
            EXPECT_EQ(in, s.to_input) << s.name;
        }
    }
}

TEST(TransformWalk, NextComesForwardToTheOwnChain) {
    Layer l;
    const Step steps[] = {
        {"c1 to the empty I2", &l.c1, &l.i3, true, nullptr, &l.i2},
        {"empty I2 to I1's first", nullptr, &l.i2, true, &l.a1, &l.i1},
        {"a1 to a2", &l.a1, &l.i1, true, &l.a2, &l.i1},
        {"the first input's end to o1", &l.a2, &l.i1, true, &l.o1, nullptr},
        {"o2 is the end", &l.o2, nullptr, false, nullptr, nullptr},
    };
    for (const Step &s : steps) {
        Transform *t = nullptr;
        StreamInput *in = nullptr;
        EXPECT_EQ(transform_next(&l.layer, s.from_input, s.from, &t, &in), s.found) << s.name;
        if (s.found) {
            EXPECT_EQ(t, s.to) << s.name;
            EXPECT_EQ(in, s.to_input) << s.name;
        }
    }
    Stream bare{};
    Transform *t = nullptr;
    StreamInput *in = nullptr;
    EXPECT_FALSE(transform_prev(&bare, nullptr, nullptr, &t, &in)) << "no inputs, no transforms";
}

TEST(TransformCurveEdit, AClickBeyondANeighbourStaysBetweenThem) {
    std::vector<TransformPoint> p{{0, 0}, {0.5, 0.5}, {1, 1}};
    // 0.505 lies within 0.01 of the first interval's end: inserted there, but not beyond 0.5.
    EXPECT_EQ(trans_edit_insert(p, 0.505, 0.2), 1);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[1].x, 0.5);
    EXPECT_EQ(p[1].y, 0.2);
    EXPECT_EQ(trans_edit_insert_index(p, 1.02), -1) << "beyond the last point";
}

TEST(TransformCurveEdit, EndPointsKeepTheirXAndPassedPointsGoOnRelease) {
    TransDrag d;
    d.start = {{0, 0}, {0.3, 0.3}, {0.5, 0.5}, {0.7, 0.7}, {1, 1}};
    d.dragged = 0;
    std::vector<TransformPoint> p = trans_edit_drag(d, 0.4, 0.25);
    EXPECT_EQ(p[0].x, 0);
    EXPECT_EQ(p[0].y, 0.25);
    d = TransDrag{};
    d.start = {{0, 0}, {0.3, 0.3}, {0.5, 0.5}, {0.7, 0.7}, {1, 1}};
    d.dragged = 1;
    p = trans_edit_drag(d, 0.8, 0.8);
    EXPECT_EQ(p[3].x, 0.8) << "the second neighbour is pushed";
    p = trans_edit_drag(d, 0.6, 0.6);
    EXPECT_EQ(p[3].x, 0.7) << "and comes back";
    p = trans_edit_finish(d, p);
    ASSERT_EQ(p.size(), 4u) << "the first neighbour was passed";
    EXPECT_EQ(p[1].x, 0.6);
    EXPECT_EQ(p[2].x, 0.7);
}

} // namespace
