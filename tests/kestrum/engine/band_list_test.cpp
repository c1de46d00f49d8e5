// Band lists as users give them.

#include "kestrum/engine/band_list.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Parses `text` against a header that has nothing set but its band count, and returns the
// zero-based indexes. `count` starts at -7, a value no parse yields, so a refused list can be
// shown to leave it alone.
std::vector<int32_t> indexes(const char *text, int bands, bool *ok) {
    DatasetHeader header{};
    header.rasterinfo.NrOfBands = bands;
    int32_t *array = nullptr;
    int32_t count = -7;
    *ok = bandlist_to_bindex_array(text, &header, &array, &count);
    std::vector<int32_t> out;
    if (*ok)
        out.assign(array, array + count);
    else
        EXPECT_EQ(count, -7) << text; // untouched
    safe_free(array);
    return out;
}

TEST(BandList, ItemsRangesAndAll) {
    using V = std::vector<int32_t>;
    // `text` numbers bands from 1 and `want` from 0: "1,3,5-7" gives 0, 2, 4, 5, 6. A list with
    // one bad item is refused as a whole.
    struct Case {
        const char *text;
        int bands;
        bool ok;
        V want;
    } cases[] = {
        {"1,3,5-7", 7, true, {0, 2, 4, 5, 6}},
        {" 2 , 1 ", 3, true, {0, 1}},  // ascending, blanks ignored
        {"3,1-3", 3, true, {0, 1, 2}}, // repeats once
        {"", 3, true, {0, 1, 2}},
        {"all", 2, true, {0, 1}},
        {"ALL", 2, true, {0, 1}},
        {",", 2, true, {0, 1}}, // selects nothing: every band
        {"0", 3, false, {}},
        {"4", 3, false, {}},
        {"3-2", 3, false, {}},
        {"1-", 3, false, {}},
        {"a", 3, false, {}},
        {"1.5", 3, false, {}},
        {"-1", 3, false, {}},
        {"99999999999", 3, false, {}},
    };
    for (const Case &c : cases) {
        // Starts as the opposite of what is expected, so only a value set by the call can match.
        bool ok = !c.ok;
        EXPECT_EQ(indexes(c.text, c.bands, &ok), c.want) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

} // namespace
