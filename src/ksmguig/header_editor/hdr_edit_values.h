#pragma once
// The header editor's text rules that need no toolkit: row labels from member keywords, the null
// cell words, the three date patterns a date row accepts, the units of a coordinate space and
// the band menu's blocks. Shared by the editor, its fuzz target and its tests.
#include <cstdint>
#include <string>

namespace hdr_edit {

// The label of a member row: a blank before every capital letter (after the first character)
// that a lower-case letter follows, then ":"; at most 127 characters of the keyword are used.
std::string label_text(const char *keyword);

// What a null cell text means: no null value ("", "NONE"), an infinity, "NaN" (0.0 and the text
// becomes "0.0") or a number (atof: 0.0 when there is none). Words are compared without regard to
// case.
struct NullCell {
    bool present = false;
    double value = 0.0;
    bool rewrite = false; // the item's text becomes "0.0"
};
NullCell parse_null_cell(const char *text);
// The text a null value shows: "None", "Infinity", "-Infinity" or the value (5 decimals).
std::string null_cell_text(bool present, double value);

// A date as typed. Pattern (a): weekday, month, day, hours minutes seconds (joined by ":", "/"
// or nothing), an optional zone name, year ("Thu Jan 26 12:59:46 1995"); (b): weekday, month,
// day, year ("Thu Jan 26 1995"); (c): month and year ("Jan 1995", the first of the month).
struct TypedDate {
    int year = 0, month = 0, day = 0; // month 1 to 12
    int hour = 0, minute = 0, second = 0;
    bool utc = false; // the zone named is GMT, UTC or UT
};
// False when the text matches none of the patterns, or names a day that does not exist or a year
// outside 1970 to 9999.
bool parse_date(const char *text, TypedDate *out);
// The seconds since 1970 (GMT) of a typed date: in local time unless it named universal time; a
// date without a time of day takes `seconds_of_day` (the current local time of day). -1 when the
// result lies outside the times a header can hold.
int64_t date_seconds(const TypedDate &date, int seconds_of_day);
// Pattern (a) in local time: "Thu Jan 26 12:59:46 1995".
std::string date_text(int64_t seconds);

// The entry of the units menu ("Meters" 0 ... "Natural" 7) for a stored unit name, 0 for any
// other name; the stored name of an entry ("" outside 0 to 7).
int units_entry(const char *units);
const char *units_name(int entry);
inline constexpr int kUnitsCount = 8;

// Bands shown in blocks of 200: the number of blocks of a band count (at least 1) and the title
// of block k ("%d - %d").
inline constexpr int kBandBlock = 200;
int band_blocks(int bands);
std::string band_block_title(int block);

} // namespace hdr_edit
