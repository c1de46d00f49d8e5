#pragma once
// Text forms of times: the header date ("Thu Jan  1 00:00:00 GMT 1970", the day padded
// by a blank as asctime pads it), the compact tape date ("%04d%02d%02d%02d%02d%02d" with a month
// index counted from 0). Times are 64-bit counts of seconds since 1970-01-01 00:00:00 GMT, so
// that every date with a four-digit year can be held; nothing here looks at the local time zone.

#include <cstdint>

extern "C" {

// The last second that a header date can name: 9999-12-31 23:59:59 GMT.
constexpr int64_t KSM_LAST_HEADER_TIME = 253402300799;

// Writes the header date text of t into buffer (at least 29 bytes) and returns buffer.
// A time before 1970 or after KSM_LAST_HEADER_TIME cannot be converted and gives "Invalid Date".
char *wdate(int64_t t, char *buffer);

// The time of a header date text; 0 for years before 1970. Malformed text gives a meaningless
// time, not an error: check it with is_valid_date first.
int64_t rdate(const char *text);

// 1 with message set to "" when text is a valid header date, else 0 with the reason in message
// (at least 160 bytes).
int is_valid_date(const char *text, char *message);

// Writes the tape date text of t into buffer (at least 15 bytes) and returns buffer.
char *cct_wdate(int64_t t, char *buffer);

// The time of a tape date text, whose fields are taken from the right: seconds, minutes, hours,
// day (2 characters each), month index 00..11 (2), year (4). 0 for years before 1970.
int64_t cct_rdate(const char *text);

} // extern "C"
