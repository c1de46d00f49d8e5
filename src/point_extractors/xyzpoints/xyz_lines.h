#pragma once
// Lines of x y height text: tokens cut at blanks, commas and tabs, x and y first, then one
// height per column ("band", from 1). A token is a number when one can be read from its start;
// what follows the number is ignored.

#include <cstdio>
#include <string>

namespace xyzpoints {

inline constexpr int kLineSize = 2048; // a longer line goes on as the next line

enum class LineResult { ok, missing, not_a_number };

// x, y and the height of the band from one line; a band below 1 finds no height.
LineResult parse_line(const char *line, int band, double &x, double &y, double &z);
// The number of height columns of a line whose every token is a number.
LineResult count_columns(const char *line, int &columns);
// Records the failure's text (code 175) and returns the code.
int record_failure(LineResult result);
// A line that holds no point by its nature: a comment ("#" first) or nothing but blanks.
bool is_comment_or_blank(const char *line);
// The line without its line end.
std::string without_line_end(const char *line);
// Reads the next line into buffer (kLineSize bytes); false at the end of the stream.
bool next_line(FILE *file, char *buffer);

} // namespace xyzpoints
