#include "kestrum/util/dates.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string header_date(int64_t t) {
    char buf[64];
    memset(buf, 'x', sizeof buf);
    wdate(t, buf);
    return buf;
}

std::string tape_date(int64_t t) {
    char buf[64];
    cct_wdate(t, buf);
    return buf;
}

// The C library's own GMT conversion serves as the independent reference.
std::string reference_header_date(int64_t t) {
    time_t tt = static_cast<time_t>(t);
    struct tm tm;
    gmtime_r(&tt, &tm);
    char buf[64];
    strftime(buf, sizeof buf, "%a %b %e %H:%M:%S GMT %Y", &tm);
    return buf;
}

TEST(HeaderDate, KnownTimesBothWays) {
    struct Case {
        int64_t t;
        const char *text;
    } cases[] = {
        {0, "Thu Jan  1 00:00:00 GMT 1970"},
        {86399, "Thu Jan  1 23:59:59 GMT 1970"},
        {951782400, "Tue Feb 29 00:00:00 GMT 2000"},
        {1078012800, "Sun Feb 29 00:00:00 GMT 2004"},
        {978307199, "Sun Dec 31 23:59:59 GMT 2000"},
        {2147483647, "Tue Jan 19 03:14:07 GMT 2038"},
        // Past the 32-bit range: times are 64-bit, up to the last four-digit year.
        {2147483648LL, "Tue Jan 19 03:14:08 GMT 2038"},
        {4294967296LL, "Sun Feb  7 06:28:16 GMT 2106"},
        {4417977600LL, "Wed Jan  1 00:00:00 GMT 2110"},
        {KSM_LAST_HEADER_TIME, "Fri Dec 31 23:59:59 GMT 9999"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(header_date(c.t), c.text);
        EXPECT_EQ(rdate(c.text), c.t) << c.text;
    }
}

TEST(HeaderDate, MatchesTheCLibraryAndRoundTrips) {
    for (int64_t t = 0; t <= KSM_LAST_HEADER_TIME; t += t < INT32_MAX ? 1000003 : 100000007) {
        int64_t v = t;
        std::string text = header_date(v);
        ASSERT_EQ(text, reference_header_date(v));
        ASSERT_EQ(rdate(text.c_str()), v) << text;
        char msg[160];
        ASSERT_EQ(is_valid_date(text.c_str(), msg), 1) << text << ": " << msg;
        ASSERT_STREQ(msg, "");
    }
}

TEST(HeaderDate, InvalidAndLooseInput) {
    EXPECT_EQ(header_date(-1), "Invalid Date");
    EXPECT_EQ(header_date(INT32_MIN), "Invalid Date");
    EXPECT_EQ(header_date(KSM_LAST_HEADER_TIME + 1), "Invalid Date"); // a five-digit year
    EXPECT_EQ(rdate("Invalid Date"), 0);
    EXPECT_EQ(rdate(""), 0);
    EXPECT_EQ(rdate("Wed Dec 31 23:59:59 GMT 1969"), 0);
    // Month words count on their first three letters in any case; an unknown month is January.
    EXPECT_EQ(rdate("Sun MARCH 1 00:00:00 GMT 1970"), 59 * 86400);
    EXPECT_EQ(rdate("  xxx Foo 02 00:00:00 UTC 1970"), 86400);
    // The weekday is not checked by the reader, nor the separators between the clock fields.
    EXPECT_EQ(rdate("Mon Jan 01 00 00 01 GMT 1970"), 1);
}

TEST(HeaderDate, ValidityMessages) {
    struct Case {
        const char *text;
        int ok;
        const char *message;
    } cases[] = {
        {"Thu Jan 01 00:00:00 GMT 1970", 1, ""},
        {"thu JANUARY 01 00:00:00 gmt 1970", 1, ""},
        {"Thu\tJan 1 0:0:0 GMT 1970", 1, ""},
        {"Thursday Jan 01 00:00:00 GMT 1970", 0, "Bad day: \"Thursday\""},
        {"Thu Ja 01 00:00:00 GMT 1970", 0, "Bad month: \"Ja\""},
        {"Thu Jun 01 24:00:00 GMT 1970", 0, "Bad hour: \"24\""},
        {"Thu Jun 01 23:60:00 GMT 1970", 0, "Bad minutes: \"60\""},
        {"Thu Jun 01 23:59:6x GMT 1970", 0, "Bad seconds: \"6x\""},
        {"Thu Jun 01 23:59:59 UTC 1970", 0, "Timezone not GMT"},
        {"Thu Jun 01 23:59:59 GMT 1899", 0, "Year < 1900"},
        {"Thu Feb 29 00:00:00 GMT 1900", 0, "Bad day of month"},
        {"Tue Feb 29 00:00:00 GMT 2000", 1, ""},
        {"Tue Feb 29 00:00:00 GMT 2001", 0, "Bad day of month"},
        {"Tue Apr 31 00:00:00 GMT 2001", 0, "Bad day of month"},
        {"Tue Apr 00 00:00:00 GMT 2001", 1, ""},
        {"Thu Jan 01 00:00 GMT 1970", 0, "Bad syntax"},
        {"Thu Jan 01 00:00:00 GMT", 0, "Bad syntax"},
        {"Thu Jan", 0, "Bad syntax"},
        {"", 0, "Bad syntax"},
        {"Invalid Date", 0, "Bad day: \"Invalid\""},
    };
    for (const Case &c : cases) {
        char msg[160] = "junk";
        EXPECT_EQ(is_valid_date(c.text, msg), c.ok) << c.text;
        EXPECT_STREQ(msg, c.message) << c.text;
    }
    std::string long_text = "Thu Jan 01 00:00:00 GMT 1970" + std::string(101, ' ');
    char msg[160];
    EXPECT_EQ(is_valid_date(long_text.c_str(), msg), 0);
    EXPECT_STREQ(msg, "Date string too long");
    EXPECT_EQ(is_valid_date(long_text.substr(0, 128).c_str(), msg), 1);
}

TEST(TapeDate, MonthIndexCountsFromZero) {
    EXPECT_EQ(tape_date(0), "19700001000000");
    EXPECT_EQ(cct_rdate("19700001000000"), 0);
    EXPECT_EQ(tape_date(951782400 + 3723), "20000129010203"); // 29 February 2000, 01:02:03
    EXPECT_EQ(cct_rdate("20000129010203"), 951782400 + 3723);
    EXPECT_EQ(tape_date(978307199), "20001131235959");
    EXPECT_EQ(cct_rdate("19691131235959"), 0);
    // Fields are taken from the right, so a longer text keeps its last 14 characters.
    EXPECT_EQ(cct_rdate("xx20000129010203"), 951782400 + 3723);
    for (int64_t t = 0; t <= KSM_LAST_HEADER_TIME; t += t < INT32_MAX ? 1000003 : 100000007) {
        int64_t v = t;
        std::string text = tape_date(v);
        ASSERT_EQ(text.size(), 14u);
        ASSERT_EQ(cct_rdate(text.c_str()), v) << text;
    }
}

} // namespace
