// The attribute dialog's rules that need no window: the kind of each selected object's row and
// the growth of the row array.
#include "annot_attrib.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(AnnotAttrib, RowKindsByAnnotationAndObjectType) {
    struct Case {
        int annotation, type, kind;
    };
    const Case cases[] = {
        {0, 0, ATTRIB_VECTOR},    {0, 4, ATTRIB_VECTOR},    {0, 9, ATTRIB_VECTOR},
        {0, 10, ATTRIB_MAP_COMP}, {0, 11, ATTRIB_MAP_COMP}, {0, 16, ATTRIB_VECTOR},
        {0, 17, ATTRIB_NO_ROW},   {1, 0, ATTRIB_REGION},    {1, 10, ATTRIB_REGION},
        {1, 17, ATTRIB_NO_ROW},   {2, 12, ATTRIB_ARC_INFO}, {2, 13, ATTRIB_ARC_INFO},
        {2, 16, ATTRIB_ARC_INFO}, {2, 40, ATTRIB_NO_ROW},
    };
    for (const Case &c : cases)
        EXPECT_EQ(annot_attrib_row_kind(c.annotation, c.type), c.kind)
            << c.annotation << " " << c.type;
}

TEST(AnnotAttrib, RowArrayGrowsWhenTwoSlotsAreLeft) {
    // Capacity before adding each row, for the first twenty rows.
    int capacity = 0;
    std::vector<int> grown_at;
    for (int count = 0; count < 20; count++) {
        const int next = annot_attrib_grown_capacity(count, capacity);
        if (next != capacity)
            grown_at.push_back(count + 1);
        capacity = next;
        ASSERT_LT(count, capacity + 2) << "row " << count + 1 << " has no room";
    }
    // The first row makes room for 8, the seventh doubles it to 16, the fifteenth to 32.
    EXPECT_EQ(grown_at, (std::vector<int>{1, 7, 15}));
    EXPECT_EQ(capacity, 32);
}

} // namespace
