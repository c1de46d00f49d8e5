// The header editor's text rules: row labels, null cell words, the three date patterns, units of
// a coordinate space and the band menu's blocks.
#include "hdr_edit_values.h"

#include "kestrum/util/dates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

namespace {

// The cases fix the edges of the rule: a first capital gets no space before it, the final X of
// PadCellX stays with its word, and an empty keyword still yields the colon.
TEST(HeaderEditValues, LabelsSpaceTheWordsOfAKeyword) {
    struct Case {
        const char *keyword, *label;
    } cases[] = {{"NrOfCellsPerLine", "Nr Of Cells Per Line:"},
                 {"PadCellX", "Pad CellX:"},
                 {"Xdimension", "Xdimension:"},
                 {"DataFile", "Data File:"},
                 {"SensorPlatformType", "Sensor Platform Type:"},
                 {"", ":"}};
    for (const Case &c : cases)
        EXPECT_EQ(hdr_edit::label_text(c.keyword), c.label) << c.keyword;
    // At most 127 characters of a keyword are used.
    EXPECT_EQ(hdr_edit::label_text(std::string(300, 'a').c_str()), std::string(127, 'a') + ":");
}

TEST(HeaderEditValues, NullCellWords) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *text;
        bool present;
        double value;
        // True only for the NaN spellings, whose value is replaced by 0. Trailing text alone does
        // not set it: "12abc" is read as 12 and "abc" as 0, both present and without a rewrite.
        bool rewrite;
        const char *shown;
    } cases[] = {{"", false, 0, false, "None"},
                 {"none", false, 0, false, "None"},
                 {"NONE", false, 0, false, "None"},
                 {"inf", true, inf, false, "Infinity"},
                 {"+Infinity", true, inf, false, "Infinity"},
                 {"-inf", true, -inf, false, "-Infinity"},
                 {"-INFINITY", true, -inf, false, "-Infinity"},
                 {"NaN", true, 0.0, true, "0.00000"},
                 {"nan(1)", true, 0.0, true, "0.00000"},
                 {"-9999", true, -9999, false, "-9999.00000"},
                 {"12abc", true, 12, false, "12.00000"},
                 {"abc", true, 0, false, "0.00000"}};
    for (const Case &c : cases) {
        const hdr_edit::NullCell n = hdr_edit::parse_null_cell(c.text);
        EXPECT_EQ(n.present, c.present) << c.text;
        // For an absent null value the table sets no expectation on the number, so only the flag
        // and the shown word count.
        if (c.present)
            EXPECT_EQ(n.value, c.value) << c.text;
        EXPECT_EQ(n.rewrite, c.rewrite) << c.text;
        // Formats what was just parsed, so each case runs from typed text to value and back to the
        // cell's text.
        EXPECT_EQ(hdr_edit::null_cell_text(n.present, n.value), c.shown) << c.text;
    }
}

// TZ belongs to the whole process, so the fixture pins it to UTC for each test and puts the
// caller's setting back afterwards.
class Dates : public testing::Test {
  protected:
    void SetUp() override {
        const char *tz = std::getenv("TZ");
        // Copied at once, because the setenv below may invalidate the pointer from getenv. had_
        // keeps an unset TZ apart from an empty one.
        saved_ = tz ? tz : "";
        had_ = tz != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // Runs even when an ASSERT ends the test early, so a zone set inside a test body does not leak
    // into the next one.
    void TearDown() override {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::string saved_;
    bool had_ = false;
};

TEST_F(Dates, ThreePatternsAreAccepted) {
    struct Case {
        const char *text;
        // Parts the text leaves out have fixed defaults: "Feb 2000" means day 1 at 0:00:00. A zone
        // word does not shift the fields, so the EST case still reads 12:59:46.
        int year, month, day, hour, minute, second;
    } cases[] = {
        {"Thu Jan 26 12:59:46 1995", 1995, 1, 26, 12, 59, 46},
        {"  thu   JAN 26   12/59/46   1995 ", 1995, 1, 26, 12, 59, 46},
        {"Thursday January 26 125946 1995", 1995, 1, 26, 12, 59, 46},
        {"Thu Jan 26 12:59:46 EST 1995", 1995, 1, 26, 12, 59, 46},
        {"Thu Jan 26 1995", 1995, 1, 26, 0, 0, 0},
        {"Feb 2000", 2000, 2, 1, 0, 0, 0},
        {"Thu Feb 29 2000", 2000, 2, 29, 0, 0, 0},
    };
    for (const Case &c : cases) {
        hdr_edit::TypedDate d;
        ASSERT_TRUE(hdr_edit::parse_date(c.text, &d)) << c.text;
        EXPECT_EQ(d.year, c.year) << c.text;
        EXPECT_EQ(d.month, c.month) << c.text;
        EXPECT_EQ(d.day, c.day) << c.text;
        EXPECT_EQ(d.hour, c.hour) << c.text;
        EXPECT_EQ(d.minute, c.minute) << c.text;
        EXPECT_EQ(d.second, c.second) << c.text;
    }
    // Among the refusals are Feb 29 in 1999, which is no leap year while 2000 is, a year before
    // 1970, a time without seconds, a zone word with a digit, a two-letter weekday and surplus
    // words.
    for (const char *text :
         {"26/01/1995", "1995-01-26", "Thu Jan 1995", "Thu Foo 26 1995", "Jan 26 1995",
          "Thu Jan 32 1995", "Thu Feb 29 1999", "Thu Jan 26 1969", "Thu Jan 26 25:00:00 1995",
          "Thu Jan 26 12:59 1995", "Thu Jan 26 12:59:46 E5T 1995", "", "Th Jan 26 1995",
          "Thu Jan 26 12:59:46 GMT 1995 extra words here"}) {
        hdr_edit::TypedDate d;
        EXPECT_FALSE(hdr_edit::parse_date(text, &d)) << text;
    }
}

TEST_F(Dates, TimesFollowTheZoneAndTakeTheTimeOfDayWhenNoneIsGiven) {
    hdr_edit::TypedDate d;
    // A date the header writer wrote reads back as the same time.
    char written[64];
    wdate(791125186, written);
    ASSERT_TRUE(hdr_edit::parse_date(written, &d)) << written;
    EXPECT_EQ(hdr_edit::date_seconds(d, 0), 791125186);
    ASSERT_TRUE(hdr_edit::parse_date("Thu Jan 26 1995", &d));
    // The second argument is a time of day in seconds, used because the text has none: midnight is
    // 791078400, and 3:04:05 adds 11045.
    EXPECT_EQ(hdr_edit::date_seconds(d, 3 * 3600 + 4 * 60 + 5), 791089445);
    EXPECT_EQ(hdr_edit::date_text(791089445), "Thu Jan 26 03:04:05 1995");
    // Under another zone a date without one is local time.
    setenv("TZ", "EST5", 1);
    tzset();
    ASSERT_TRUE(hdr_edit::parse_date("Thu Jan 26 12:00:00 1995", &d));
    // EST5 lies five hours behind UTC, so local noon is 17:00 UTC, 18000 seconds later than the
    // same text read under UTC.
    EXPECT_EQ(hdr_edit::date_seconds(d, 0), 791121600 + 5 * 3600);
    // A zone named in the text wins over TZ, so this noon is noon UTC although EST5 is still set.
    ASSERT_TRUE(hdr_edit::parse_date("Thu Jan 26 12:00:00 GMT 1995", &d));
    EXPECT_EQ(hdr_edit::date_seconds(d, 0), 791121600);
    // The last second a header can name, and one past it.
    setenv("TZ", "UTC", 1);
    tzset();
    ASSERT_TRUE(hdr_edit::parse_date("Fri Dec 31 23:59:59 9999", &d));
    // This time is far beyond the range of a signed 32-bit count, which ends in 2038, so the
    // seconds must be carried in a wider type.
    EXPECT_EQ(hdr_edit::date_seconds(d, 0), KSM_LAST_HEADER_TIME);
}

TEST(HeaderEditValues, UnitsAndBandBlocks) {
    struct Unit {
        const char *stored;
        int entry;
    } units[] = {{"METRES", 0},  {"meters", 0},   {"feet", 1},  {"Yards", 2},
                 {"links", 3},   {"CHAINS", 4},   {"roods", 5}, {"korvel units", 6},
                 {"natural", 7}, {"furlongs", 0}, {nullptr, 0}};
    // Case is ignored and both spellings of metres map to entry 0. An unknown unit or a null
    // pointer also falls back to 0.
    for (const Unit &u : units)
        EXPECT_EQ(hdr_edit::units_entry(u.stored), u.entry) << (u.stored ? u.stored : "null");
    EXPECT_STREQ(hdr_edit::units_name(6), "Korvel Units");
    // Entries run from 0 to 7, and an index on either side gives an empty string, not null.
    EXPECT_STREQ(hdr_edit::units_name(8), "");
    EXPECT_STREQ(hdr_edit::units_name(-1), "");
    struct Blocks {
        int bands, blocks;
    } blocks[] = {{-5, 1}, {0, 1}, {1, 1}, {199, 1}, {200, 1}, {201, 2}, {450, 3}, {600, 3}};
    // Blocks hold 200 bands, rounded up and never fewer than one: 200 bands fit in 1 block, 201
    // need 2, 450 need 3, and zero or negative counts still give 1.
    for (const Blocks &b : blocks)
        EXPECT_EQ(hdr_edit::band_blocks(b.bands), b.blocks) << b.bands;
    EXPECT_EQ(hdr_edit::band_block_title(0), "0 - 199");
    // Block k starts at band 200 * k, counted from 0. The title is given no band count, so it
    // names the full block even if the dataset ends inside it.
    EXPECT_EQ(hdr_edit::band_block_title(2), "400 - 599");
}

} // namespace
