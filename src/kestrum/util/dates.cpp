// Header dates and tape dates.
#include "kestrum/util/dates.h"
#include "leading_int.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

using kestrum::leading_int;

namespace {

const char *const weekday_names[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const month_names[12] = {"january",   "february", "march",    "april",
                                     "may",       "june",     "july",     "august",
                                     "september", "october",  "november", "december"};
const int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool is_leap(int64_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int days_in_month(int64_t year, int month) {
    return month == 1 && is_leap(year) ? 29 : month_days[month];
}

int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Leap days in the years 1 .. year-1 of the proleptic Gregorian calendar.
int64_t leap_days_before(int64_t year) {
    int64_t y = year - 1;
    return floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400);
}

// Days from 1970-01-01 to the first day of the given month (index 0..11) of year.
int64_t days_to_month(int64_t year, int month) {
    int64_t days = (year - 1970) * 365 + leap_days_before(year) - leap_days_before(1970);
    for (int m = 0; m < month; ++m)
        days += days_in_month(year, m);
    return days;
}

struct BrokenDown {
    int64_t year;
    int month; // 0..11
    int day;   // 1..31
    int hour, minute, second;
    int weekday; // 0 = Sunday
};

BrokenDown break_down(int64_t t) {
    BrokenDown b{};
    int64_t days = floor_div(t, 86400);
    int64_t secs = t - days * 86400;
    b.hour = static_cast<int>(secs / 3600);
    b.minute = static_cast<int>(secs / 60 % 60);
    b.second = static_cast<int>(secs % 60);
    b.weekday = static_cast<int>((days % 7 + 11) % 7); // 1970-01-01 was a Thursday
    int64_t year = 1970 + floor_div(days, 365);
    // The estimate can only overshoot (leap days): step back until the year starts at or before.
    while (days_to_month(year, 0) > days)
        --year;
    while (days_to_month(year + 1, 0) <= days)
        ++year;
    int64_t rest = days - days_to_month(year, 0);
    int month = 0;
    while (rest >= days_in_month(year, month))
        rest -= days_in_month(year, month++);
    b.year = year;
    b.month = month;
    b.day = static_cast<int>(rest) + 1;
    return b;
}

// Seconds from 1970 to the moment given; 0 for years before 1970. Out-of-range months are
// carried into the year so that malformed input still gives a defined (if meaningless) time.
int64_t compose(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                int64_t second) {
    year += floor_div(month, 12);
    month -= floor_div(month, 12) * 12;
    if (year < 1970)
        return 0;
    int64_t days = days_to_month(year, static_cast<int>(month)) + day - 1;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

int month_of(const std::string &word) {
    if (word.size() < 3)
        return -1;
    for (int m = 0; m < 12; ++m)
        if (strncasecmp(word.c_str(), month_names[m], 3) == 0)
            return m;
    return -1;
}

bool is_separator(char c, const char *separators) {
    return c != '\0' && strchr(separators, c);
}

std::vector<std::string> split(const char *text, const char *separators) {
    std::vector<std::string> words;
    const char *p = text;
    for (;;) {
        while (is_separator(*p, separators))
            ++p;
        if (!*p)
            break;
        const char *start = p;
        while (*p && !is_separator(*p, separators))
            ++p;
        words.emplace_back(start, p);
    }
    return words;
}

// The value of a word made only of decimal digits, else -1 (out of every range checked).
int64_t whole_number(const std::string &word) {
    if (word.empty() || word.size() > 9)
        return -1;
    for (char c : word)
        if (!isdigit(static_cast<unsigned char>(c)))
            return -1;
    return atoi(word.c_str());
}

} // namespace

extern "C" {

char *wdate(int64_t t, char *buffer) {
    if (t < 0 || t > KSM_LAST_HEADER_TIME) {
        strcpy(buffer, "Invalid Date");
        return buffer;
    }
    BrokenDown b = break_down(t);
    char month[4] = {static_cast<char>(toupper(month_names[b.month][0])), month_names[b.month][1],
                     month_names[b.month][2], '\0'};
    snprintf(buffer, 29, "%.3s %.3s %2d %02d:%02d:%02d GMT %d", weekday_names[b.weekday], month,
             b.day, b.hour, b.minute, b.second, static_cast<int>(b.year));
    return buffer;
}

int64_t rdate(const char *text) {
    if (!text)
        return 0;
    std::vector<std::string> words = split(text, " \t:");
    auto word = [&](size_t i) -> const char * { return i < words.size() ? words[i].c_str() : ""; };
    int month = month_of(word(1));
    if (month < 0)
        month = 0;
    return compose(leading_int(word(7)), month, leading_int(word(2)), leading_int(word(3)),
                   leading_int(word(4)), leading_int(word(5)));
}

int is_valid_date(const char *text, char *message) {
    message[0] = '\0';
    if (!text) {
        strcpy(message, "Bad syntax");
        return 0;
    }
    if (strlen(text) > 128) {
        strcpy(message, "Date string too long");
        return 0;
    }
    std::vector<std::string> words = split(text, " \t");
    std::vector<std::string> clock =
        words.size() > 3 ? split(words[3].c_str(), ":") : std::vector<std::string>{};
    auto fail = [&](const char *format, const std::string &word) {
        snprintf(message, 160, format, word.c_str());
        return 0;
    };
    if (words.size() < 1)
        return fail("Bad syntax", "");
    bool weekday_ok = false;
    for (const char *name : weekday_names)
        weekday_ok = weekday_ok || strcasecmp(words[0].c_str(), name) == 0;
    if (!weekday_ok)
        return fail("Bad day: \"%s\"", words[0]);
    if (words.size() < 2)
        return fail("Bad syntax", "");
    int month = month_of(words[1]);
    if (month < 0)
        return fail("Bad month: \"%s\"", words[1]);
    if (words.size() < 4 || clock.size() < 3)
        return fail("Bad syntax", "");
    int64_t day = whole_number(words[2]);
    int64_t hour = whole_number(clock[0]);
    if (hour < 0 || hour > 23)
        return fail("Bad hour: \"%s\"", clock[0]);
    int64_t minute = whole_number(clock[1]);
    if (minute < 0 || minute > 59)
        return fail("Bad minutes: \"%s\"", clock[1]);
    int64_t second = whole_number(clock[2]);
    if (second < 0 || second > 59)
        return fail("Bad seconds: \"%s\"", clock[2]);
    if (words.size() < 5)
        return fail("Bad syntax", "");
    if (strcasecmp(words[4].c_str(), "GMT") != 0)
        return fail("Timezone not GMT", "");
    if (words.size() < 6)
        return fail("Bad syntax", "");
    int64_t year = whole_number(words[5]);
    if (year < 1900)
        return fail("Year < 1900", "");
    if (day < 0 || day > days_in_month(year, month))
        return fail("Bad day of month", "");
    return 1;
}

char *cct_wdate(int64_t t, char *buffer) {
    BrokenDown b = break_down(t);
    snprintf(buffer, 15, "%04d%02d%02d%02d%02d%02d", static_cast<int>(b.year), b.month, b.day,
             b.hour, b.minute, b.second);
    return buffer;
}

int64_t cct_rdate(const char *text) {
    if (!text)
        return 0;
    size_t end = strlen(text);
    // Fields from the right; a field that runs past the start of a short text is cut (or empty).
    auto field = [&](size_t width) -> int64_t {
        size_t start = end >= width ? end - width : 0;
        std::string f(text + start, end - start);
        end = start;
        return leading_int(f.c_str());
    };
    int64_t second = field(2);
    int64_t minute = field(2);
    int64_t hour = field(2);
    int64_t day = field(2);
    int64_t month = field(2);
    int64_t year = field(4);
    return compose(year, month, day, hour, minute, second);
}

} // extern "C"
