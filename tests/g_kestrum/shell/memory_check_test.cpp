// The start-up's swap recommendation: free memory is judged in the range of 32-bit numbers, and
// more than that counts as plenty instead of wrapping round.
#include "startup.h"

#include <gtest/gtest.h>

namespace {

TEST(MemoryCheck, FreeMemoryIsJudgedWithoutWrappingRound) {
    constexpr uint64_t mb = 1048576, gb = 1024 * mb;
    struct Case {
        uint64_t available, working;
        bool short_of_swap;
    } const cases[] = {
        {31 * mb, 1, true},           // below the 32 MB floor
        {32 * mb + 2, 1, false},      // just enough
        {100 * mb, 40 * mb, true},    // twice the working set and 32 MB is 112 MB
        {4 * gb + 10 * mb, 1, false}, // wrapped round, this was 10 MB
        {20 * gb, 1, false},          // a large machine
        {20 * gb, 3 * gb, true},      // counted as 4 GB, short of 6 GB and 32 MB
    };
    for (const Case &c : cases)
        EXPECT_EQ(memory_short_of_swap(c.available, c.working), c.short_of_swap)
            << c.available << " bytes free, working set " << c.working;
}

} // namespace
