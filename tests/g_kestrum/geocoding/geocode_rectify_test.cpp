// The Rectify page's size text: the unit is chosen from the byte count, the number from the
// count cut to a whole number, and a count beyond 64 bits is shown as the largest one.
#include "geocode_rectify.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(GeocodeSizeText, UnitFromTheCountNumberFromTheWholeCount) {
    struct Case {
        double bytes;
        unsigned ratio;
        const char *text;
    };
    const Case cases[] = {
        {0, 0, "0.00  Bytes"},
        {1024, 0, "1024.00  Bytes"},
        {1024.5, 0, "1024.00  KB"}, // the unit sees 1024.5, the number its whole 1024
        {1025, 0, "1.00  KB"},
        {1048576.5, 0, "1024.00  MB"},
        {3 * 1073741824.0, 0, "3.00  GB"},
        {40 * 1048576.0, 20, "2.00  MB"},    // divided by the .kwv ratio
        {20 * 1048576.0, 20, "1024.00  KB"}, // exactly 1048576 is not above it
        {20 * 1048576.0, 0, "20.00  MB"},
        // Cells and lines at the largest int, 8-byte cells: far beyond what 64 bits hold.
        {8.0 * 2147483647.0 * 2147483647.0, 0, "8589934592.00  GB"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(geocode_size_text(c.bytes, c.ratio), c.text) << c.bytes;
}

} // namespace
