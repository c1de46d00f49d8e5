#pragma once
// Angles as degrees:minutes:seconds texts.

#include <cstddef>

extern "C" {

// Degrees of a "d:m:s" text; a "-" before any of the parts makes the result negative, missing
// parts count as 0.
double dmsstr_to_d(const char *text);

// Writes degrees as "d:m:s" with the seconds rounded to the given decimals, carrying 60 seconds
// into the minutes and 60 minutes into the degrees, and with trailing zeros of the seconds removed
// down to one decimal, into a buffer of `size` bytes. 40 bytes plus the decimals hold any angle
// below 2^31 degrees; a longer text is cut to the buffer.
void d_to_dmsstr_spec(char *buffer, size_t size, double degrees, int decimals);

// d_to_dmsstr_spec with 9 decimals.
void d_to_dmsstr(char *buffer, size_t size, double degrees);

// Degrees brought into [0, 360) one turn at a time; an angle of more than ten turns first loses
// its whole turns at once, since a turn at a time would never move one whose last digit is worth
// more than a turn. Not a number stays one.
double degrees_within_turn(double degrees);

} // extern "C"
