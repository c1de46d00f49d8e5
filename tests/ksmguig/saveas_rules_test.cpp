// The save-as dialog's rules without the toolkit: null values per cell type, the size estimate
// and its text, the other dimension that follows the extents' shape, cells on paper.
#include "saveas_rules.h"

#include "kestrum/records/rasterinfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

// One row of the table below. typed goes in and shown is the text expected back, since
// check_null_value rewrites the string it is given; value is the number expected in the NullValue.
struct NullCase {
    int32_t type;
    const char *typed;
    const char *shown;
    double value;
};

// The fraction is cut off first, then a whole number beyond the type wraps around its range: 300 -
// 256 = 44 for an unsigned byte, 200 - 256 = -56 and -129 + 256 = 127 for a signed one. Unsigned
// types drop the sign, so -3.7 gives 3 and not 253. 1e300 ends as 0 for a 32-bit type. Real types
// keep the number and only the text is tidied.
TEST(SaveAsRules, NumbersBecomeNullValuesOfTheCellType) {
    const NullCase cases[] = {
        {CellType_Unsigned8BitInteger, "-3.7", "3", 3},
        {CellType_Unsigned8BitInteger, "300", "44", 44},
        {CellType_Unsigned8BitInteger, "255.9", "255", 255},
        {CellType_Unsigned16BitInteger, "65537", "1", 1},
        {CellType_Unsigned16BitInteger, "-2", "2", 2},
        {CellType_Unsigned32BitInteger, "4294967297", "1", 1},
        {CellType_Unsigned32BitInteger, "4000000000", "4000000000", 4000000000.0},
        {CellType_Signed8BitInteger, "200", "-56", -56},
        {CellType_Signed8BitInteger, "-129", "127", 127},
        {CellType_Signed16BitInteger, "32768", "-32768", -32768},
        {CellType_Signed16BitInteger, "-7.9", "-7", -7},
        {CellType_Signed32BitInteger, "2147483648", "-2147483648", -2147483648.0},
        {CellType_Signed32BitInteger, "1e300", "0", 0},
        {CellType_IEEE4ByteReal, "1.5", "1.5", 1.5},
        {CellType_IEEE8ByteReal, "-1e-30", "-1E-30", -1e-30},
        {CellType_IEEE8ByteReal, " 12 ", "12", 12},
    };
    for (const NullCase &c : cases) {
        std::string text = c.typed;
        // A new NullValue for each row, so that no row can fall back on the value of the row
        // before it.
        saveas::NullValue null;
        saveas::check_null_value(c.type, text, null);
        EXPECT_EQ(text, c.shown) << c.typed << " type " << c.type;
        EXPECT_EQ(null.value, c.value) << c.typed << " type " << c.type;
        EXPECT_EQ(null.set, 1) << c.typed;
    }
}

TEST(SaveAsRules, WordsBringBackTheLastGoodNullValueOrClearIt) {
    // A good value, then a word: the value comes back; then an empty text clears it.
    std::string text = "17";
    // The same text and NullValue go through the calls below, so their order matters: each call
    // starts from what the one before it left.
    saveas::NullValue null;
    saveas::check_null_value(CellType_Unsigned8BitInteger, text, null);
    text = "abc";
    saveas::check_null_value(CellType_Unsigned8BitInteger, text, null);
    EXPECT_EQ(text, "17");
    EXPECT_EQ(null.value, 17);
    EXPECT_EQ(null.set, 1);
    text = "  ";
    // Blanks count as an empty text. Clearing resets the number as well as the flag, so a later
    // word finds nothing to bring back.
    saveas::check_null_value(CellType_Unsigned8BitInteger, text, null);
    EXPECT_EQ(text, "");
    EXPECT_EQ(null.set, 0);
    EXPECT_EQ(null.value, 0);
    // Without a null value a word is emptied.
    text = "abc";
    saveas::check_null_value(CellType_IEEE8ByteReal, text, null);
    EXPECT_EQ(text, "");
    EXPECT_EQ(null.set, 0);
}

// The words match in either case, with or without a sign, in the short or the long form, and are
// shown as INF or -INF. "nan" is refused even by a real type, and integer types treat the infinity
// words like any other word: the stored value comes back.
TEST(SaveAsRules, InfinityWordsAreKeptOnlyByRealTypes) {
    struct Case {
        int32_t type;
        const char *word;
        const char *shown;
        double value;
    } cases[] = {
        {CellType_IEEE8ByteReal, "INF", "INF", HUGE_VAL},
        {CellType_IEEE8ByteReal, "+infinity", "INF", HUGE_VAL},
        {CellType_IEEE4ByteReal, "-Inf", "-INF", -HUGE_VAL},
        {CellType_IEEE4ByteReal, "nan", "2.5", 2.5},
        {CellType_Signed16BitInteger, "INF", "2", 2},
        {CellType_Unsigned8BitInteger, "-INFINITY", "2", 2},
    };
    for (const auto &c : cases) {
        // Starts with a value already set, so that a refused word shows up as 2.5 coming back.
        saveas::NullValue null{2.5, 1};
        // An integer type cannot hold 2.5, so those rows start from 2, the value they expect back.
        if (c.type != CellType_IEEE4ByteReal && c.type != CellType_IEEE8ByteReal)
            null.value = 2;
        std::string text = c.word;
        saveas::check_null_value(c.type, text, null);
        EXPECT_EQ(text, c.shown) << c.word;
        EXPECT_EQ(null.value, c.value) << c.word;
    }
    // An infinite stored value shown for an integer type becomes 0.
    saveas::NullValue null{HUGE_VAL, 1};
    std::string text = "word";
    saveas::check_null_value(CellType_Signed8BitInteger, text, null);
    EXPECT_EQ(text, "0");
    EXPECT_EQ(null.value, 0);
}

// A unit gives way to the next only strictly above its bound: 1024 still reads in bytes, while
// 1025 / 1024 = 1.001 reads 1.00 Kb. An estimate of 0 stands for unknown, not for an empty file.
TEST(SaveAsRules, FileSizeTextPicksTheUnitAboveEachBound) {
    struct Case {
        int64_t estimate;
        const char *text;
    } cases[] = {
        {0, "File Size: Unknown"},
        {1, "File Size:1.00 bytes"},
        {1024, "File Size:1024.00 bytes"},
        {1025, "File Size:1.00 Kb"},
        {1000LL * 500, "File Size:488.28 Kb"},
        {1048576, "File Size:1024.00 Kb"},
        {1048577, "File Size:1.00 MB"},
        {1073741824LL, "File Size:1024.00 MB"},
        {3LL * 1073741824LL, "File Size:3.00 GB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(saveas::file_size_text(c.estimate), c.text) << c.estimate;
}

TEST(SaveAsRules, OwnFormatEstimateCountsBandsAndBytesIn64Bits) {
    EXPECT_EQ(saveas::own_format_estimate(1000, 500, 1, 1), 500000);
    EXPECT_EQ(saveas::own_format_estimate(100000, 100000, 3, 8), 240000000000LL);
    EXPECT_EQ(saveas::own_format_estimate(1000, 500, 0, 1), 0); // band count unknown
    // The true product is near 2 to the power 96, so the result stops at the largest 64-bit number
    // instead of wrapping to a small or negative size.
    EXPECT_EQ(saveas::own_format_estimate(INT32_MAX, INT32_MAX, INT32_MAX, 8), INT64_MAX);
    // Pairs of cell type and bytes. A type that is not known, such as 42, counts as one byte, so
    // it does not turn the estimate into 0.
    const int32_t bytes[][2] = {{CellType_Unsigned8BitInteger, 1},
                                {CellType_Signed8BitInteger, 1},
                                {CellType_Unsigned16BitInteger, 2},
                                {CellType_Signed16BitInteger, 2},
                                {CellType_Unsigned32BitInteger, 4},
                                {CellType_Signed32BitInteger, 4},
                                {CellType_IEEE4ByteReal, 4},
                                {CellType_IEEE8ByteReal, 8},
                                {CellType_Unknown, 1},
                                {42, 1}};
    for (const auto &b : bytes)
        EXPECT_EQ(saveas::bytes_per_cell(b[0]), b[1]) << b[0];
}

// Refusal starts at exactly 2 to the power 32 bytes; one byte less passes. The format name is
// compared without regard to case, and a null name has no limit.
TEST(SaveAsRules, OnlyGeoTiffRefusesMoreThanFourGigabytes) {
    EXPECT_TRUE(saveas::exceeds_format_limit("GeoTIFF/TIFF", 4294967296LL));
    EXPECT_TRUE(saveas::exceeds_format_limit("geotiff/tiff", 4294967296LL));
    EXPECT_FALSE(saveas::exceeds_format_limit("GeoTIFF/TIFF", 4294967295LL));
    EXPECT_FALSE(saveas::exceeds_format_limit("ERDAS Imagine", 4294967296LL));
    EXPECT_FALSE(saveas::exceeds_format_limit(nullptr, 4294967296LL));
}

TEST(SaveAsRules, SizesFollowTheExtentsAndThePaper) {
    // Extents twice as wide as high: height from width, halves away from zero.
    EXPECT_EQ(saveas::follow_extent(1000, 1.0, 2.0), 500);
    EXPECT_EQ(saveas::follow_extent(3, 1.0, 2.0), 2);
    EXPECT_EQ(saveas::follow_extent(500, 2.0, 1.0), 1000);
    // An extent of zero, or a result beyond 32 bits as in the next line, gives 0 rather than a
    // clamped count.
    EXPECT_EQ(saveas::follow_extent(10, 1.0, 0.0), 0);
    EXPECT_EQ(saveas::follow_extent(INT32_MAX, 4.0, 1.0), 0);
    EXPECT_EQ(saveas::cells_from_inches(300, 2.5), 750);
    EXPECT_EQ(saveas::cells_from_inches(300, 2.54 / 2.54), 300);
    EXPECT_EQ(saveas::cells_from_inches(600, 2.0), 1200);
    // 96 * 1.999 = 191.9 is cut to 191: cells on paper are truncated, whereas follow_extent rounds
    // 1.5 up to 2.
    EXPECT_EQ(saveas::cells_from_inches(96, 1.999), 191);
    EXPECT_EQ(saveas::cells_from_inches(600, 1e12), 0);
}

} // namespace
