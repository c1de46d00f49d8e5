#pragma once
// The texts the preference store and the start-up keep: rectangles with their screen size, the
// last-path table and 32-bit integers (window geometry strings: ksmguig/prefs.h). No toolkit here.
#include "rovuzu/vbase.h"

#include <string>
#include <utility>
#include <vector>

namespace ksmguig {

// "w,h,x,y,W,H": the rectangle's width, height, x and y, then the screen's width and height.
std::string pref_format_rect(const vrect &rect, int screen_w, int screen_h);
// Reads the six numbers into *rect and scales x and width (y and height) from the stored screen
// size to the current one, truncating; a field of -1 stays -1. False (rect untouched) unless
// the text holds six numbers.
bool pref_parse_rect(const char *text, vrect *rect, int screen_w, int screen_h);

// The integer of a stored text: the decimal value taken modulo 2^32 as a signed 32-bit number,
// so the unsigned form of a negative value comes back as that value.
int pref_parse_int(const char *text);

// The last-path table: pairs {extension, path} in order.
using LastPathTable = std::vector<std::pair<std::string, std::string>>;
// Lines taken two by two (runs of line feeds count as one; a lone last line is dropped).
LastPathTable lastdir_parse(const char *text);
// Each pair as extension, line feed, path, line feed.
std::string lastdir_format(const LastPathTable &table);

} // namespace ksmguig
