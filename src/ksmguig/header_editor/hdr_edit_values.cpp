// The header editor's text rules that need no toolkit (see hdr_edit_values.h).
#include "hdr_edit_values.h"

#include "kestrum/platform/text.h"
#include "kestrum/util/dates.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <strings.h>
#include <vector>

namespace hdr_edit {

// Splits a keyword into words by putting a space before a capital that is followed by a small
// letter. Runs of capitals stay together: "NrOfBands" gives "Nr Of Bands:" and "IEEEReal" gives
// "IEEE Real:". At most 127 characters are used, and a null keyword gives just ":".
std::string label_text(const char *keyword) {
    std::string out;
    if (!keyword)
        return ":";
    const size_t n = strnlen(keyword, 127);
    for (size_t k = 0; k < n; ++k) {
        const unsigned char c = static_cast<unsigned char>(keyword[k]);
        const unsigned char next = k + 1 < n ? static_cast<unsigned char>(keyword[k + 1]) : 0;
        if (k > 0 && std::isupper(c) && std::islower(next))
            out += ' ';
        out += static_cast<char>(c);
    }
    return out + ":";
}

// Reads the null cell field: an empty text or "None" means no null value, and anything else sets
// one. Words match in any case but must fill the whole text. Text that does not start with a
// number reads as 0.0 through atof.
NullCell parse_null_cell(const char *text) {
    NullCell r;
    const char *t = text ? text : "";
    auto is = [t](const char *word) { return strcasecmp(t, word) == 0; };
    if (!*t || is("NONE"))
        return r;
    r.present = true;
    if (is("INF") || is("INFINITY") || is("+INF") || is("+INFINITY")) {
        r.value = std::numeric_limits<double>::infinity();
    } else if (is("-INF") || is("-INFINITY")) {
        r.value = -std::numeric_limits<double>::infinity();
    } else if (is("NAN")) {
        r.value = 0.0;
        r.rewrite = true;
    } else {
        r.value = std::atof(t);
        // atof reads "nan(...)" and "infinity" spellings that are not the words above: a null
        // value that is not a number can never match a cell, so it counts as 0.0 as "NaN" does.
        if (std::isnan(r.value)) {
            r.value = 0.0;
            r.rewrite = true;
        }
    }
    return r;
}

// Writes the words that parse_null_cell reads back, so "None" and the infinities survive a round
// trip; finite values are cut to five decimals.
std::string null_cell_text(bool present, double value) {
    if (!present)
        return "None";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    // The largest double has 309 digits before the point; with sign, point, five decimals and
    // terminator that makes 317 characters, so 400 holds them all.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.5f", value);
    return buf;
}

namespace {

const char *const kWeekdays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
const char *const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                               "jul", "aug", "sep", "oct", "nov", "dec"};

// A name of the table: its first three letters or more of the full English name, any case.
int name_index(const std::string &word, const char *const *table, int count) {
    static const char *const full_days[] = {"sunday",   "monday", "tuesday", "wednesday",
                                            "thursday", "friday", "saturday"};
    static const char *const full_months[] = {"january",   "february", "march",    "april",
                                              "may",       "june",     "july",     "august",
                                              "september", "october",  "november", "december"};
    // The count alone picks the list of full names, so a table of 7 must be the weekdays, and both
    // lists must keep the same order.
    const char *const *full = count == 7 ? full_days : full_months;
    if (word.size() < 3)
        return -1;
    for (int k = 0; k < count; ++k) {
        if (strncasecmp(word.c_str(), table[k], 3) != 0)
            continue;
        // The word must be a prefix of the full name: "Sept" is accepted for september, while
        // "Sepp" is refused although its first three letters match.
        if (word.size() <= std::strlen(full[k]) &&
            strncasecmp(word.c_str(), full[k], word.size()) == 0)
            return k;
    }
    return -1;
}

using kestrum::text::all_digits;

// Accepts digits only, with no sign or spaces. The callers allow at most four digits, so atoi
// cannot overflow.
bool number(const std::string &s, int digits_max, int *out) {
    if (s.empty() || s.size() > size_t(digits_max) || !all_digits(s, 0, s.size()))
        return false;
    *out = std::atoi(s.c_str());
    return true;
}

// Hours, minutes and seconds joined by ":" or "/" (each one or two digits), or six digits.
bool time_of_day(const std::string &s, TypedDate *d) {
    int parts[3];
    if (s.size() == 6 && all_digits(s, 0, 6)) {
        parts[0] = (s[0] - '0') * 10 + (s[1] - '0');
        parts[1] = (s[2] - '0') * 10 + (s[3] - '0');
        parts[2] = (s[4] - '0') * 10 + (s[5] - '0');
    } else {
        size_t at = 0;
        for (int k = 0; k < 3; ++k) {
            size_t end = at;
            while (end < s.size() && s[end] != ':' && s[end] != '/')
                ++end;
            if (!number(s.substr(at, end - at), 2, &parts[k]))
                return false;
            // The first two parts must be followed by a separator, so "12:59" is refused. This
            // also keeps the next start within the string, where substr cannot throw.
            if (k < 2 && end >= s.size())
                return false;
            at = end + 1;
            if (k == 2 && end != s.size())
                return false;
        }
    }
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 60)
        return false;
    d->hour = parts[0];
    d->minute = parts[1];
    // A leap second is accepted but stored as 59, so 23:59:60 becomes 23:59:59.
    d->second = parts[2] == 60 ? 59 : parts[2];
    return true;
}

// Any word of one to six letters passes as a zone, but only GMT, UTC and UT set the flag. With
// another name, such as EST, the time is taken as local.
bool zone_name(const std::string &s, bool *utc) {
    if (s.empty() || s.size() > 6)
        return false;
    for (char c : s)
        if (!std::isalpha(static_cast<unsigned char>(c)))
            return false;
    *utc = strcasecmp(s.c_str(), "GMT") == 0 || strcasecmp(s.c_str(), "UTC") == 0 ||
           strcasecmp(s.c_str(), "UT") == 0;
    return true;
}

// Checks the date against the calendar. Two-digit years fail here: 95 is below 1970. February 29
// passes in 1996 and 2000 but not in 2100.
bool days_fit(const TypedDate &d) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d.year < 1970 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1)
        return false;
    const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    return d.day <= days[d.month - 1] + (d.month == 2 && leap ? 1 : 0);
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t y, int m, int d) {
    // Years are counted from March, which puts the leap day at the end. For 1970-01-01 y becomes
    // 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

} // namespace

// Splits the text at white space and tries the forms by word count. *out is written only on
// success. The weekday must be a valid name but is not compared with the date. Forms without a
// time rely on date_seconds to supply one.
bool parse_date(const char *text, TypedDate *out) {
    std::vector<std::string> words;
    for (const char *p = text ? text : ""; *p;) {
        while (*p && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        const char *start = p;
        while (*p && !std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (p > start)
            words.emplace_back(start, p);
        if (words.size() > 6)
            return false;
    }
    TypedDate d;
    bool ok = false;
    if ((words.size() == 5 || words.size() == 6) && name_index(words[0], kWeekdays, 7) >= 0) {
        // (a) weekday month day time [zone] year
        int month = name_index(words[1], kMonths, 12);
        ok = month >= 0 && number(words[2], 2, &d.day) && time_of_day(words[3], &d) &&
             (words.size() == 5 || zone_name(words[4], &d.utc)) && number(words.back(), 4, &d.year);
        d.month = month + 1;
    } else if (words.size() == 4 && name_index(words[0], kWeekdays, 7) >= 0) {
        // (b) weekday month day year
        int month = name_index(words[1], kMonths, 12);
        ok = month >= 0 && number(words[2], 2, &d.day) && number(words[3], 4, &d.year);
        d.month = month + 1;
    } else if (words.size() == 2) {
        // (c) month year
        int month = name_index(words[0], kMonths, 12);
        d.day = 1;
        ok = month >= 0 && number(words[1], 4, &d.year);
        // A month that was not found gives 0 here, which does no harm because ok is already false.
        d.month = month + 1;
    }
    if (!ok || !days_fit(d))
        return false;
    *out = d;
    return true;
}

// Returns seconds since 1970, or -1 if the date cannot be converted or lies outside 0 to
// KSM_LAST_HEADER_TIME. A time of 0:00:00 counts as not given and is replaced by seconds_of_day:
// 45296 becomes 12:34:56.
int64_t date_seconds(const TypedDate &date, int seconds_of_day) {
    int hour = date.hour, minute = date.minute, second = date.second;
    if (hour == 0 && minute == 0 && second == 0) {
        hour = seconds_of_day / 3600 % 24;
        minute = seconds_of_day / 60 % 60;
        second = seconds_of_day % 60;
    }
    int64_t t;
    if (date.utc) {
        t = days_from_civil(date.year, date.month, date.day) * 86400 + hour * 3600 + minute * 60 +
            second;
    } else {
        std::tm tm{};
        tm.tm_year = date.year - 1900;
        tm.tm_mon = date.month - 1;
        tm.tm_mday = date.day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_sec = second;
        // A negative value lets mktime decide whether daylight saving time applies on that date.
        tm.tm_isdst = -1;
        const std::time_t local = std::mktime(&tm);
        if (local == static_cast<std::time_t>(-1))
            return -1;
        t = static_cast<int64_t>(local);
    }
    return t >= 0 && t <= KSM_LAST_HEADER_TIME ? t : -1;
}

// Formats in local time without a zone, so a date typed in GMT comes back converted. With English
// names the result has the five-word form parse_date accepts; the padding that %e puts before a
// one-digit day is skipped there as white space.
std::string date_text(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return "";
    char buf[64];
    if (std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y", &tm) == 0)
        return "";
    return buf;
}

namespace {
const char *const kUnits[kUnitsCount] = {"Meters", "Feet",  "Yards",        "Links",
                                         "Chains", "Roods", "Korvel Units", "Natural"};
} // namespace

// Case is ignored, and a null or unknown name falls back to entry 0, Meters. The position in
// kUnits is the entry number, so reordering the table changes what units_name returns.
int units_entry(const char *units) {
    if (!units)
        return 0;
    if (strcasecmp(units, "metres") == 0)
        return 0;
    for (int k = 0; k < kUnitsCount; ++k)
        if (strcasecmp(units, kUnits[k]) == 0)
            return k;
    return 0;
}

const char *units_name(int entry) {
    return entry >= 0 && entry < kUnitsCount ? kUnits[entry] : "";
}

// Rounds up, so exactly kBandBlock bands fill one block and one more opens a second. No bands
// still count as one block.
int band_blocks(int bands) {
    return bands <= 0 ? 1 : (bands - 1) / kBandBlock + 1;
}

// Bands are numbered from 0, so block 0 is "0 - 199". The end is not cut to the real band count,
// and its fixed 199 has to change together with kBandBlock.
std::string band_block_title(int block) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d - %d", block * kBandBlock, block * kBandBlock + 199);
    return buf;
}

} // namespace hdr_edit
