#pragma once
// What the link programs share: their own check of the sixteen command-line entries with one
// level of double quotes stripped from each, the extents line that answers "mapinfo", PostScript
// string escaping, and the role a program plays by the name it was started under.

#include <string>
#include <string_view>
#include <vector>

namespace dlinks {

// The number of command-line entries of a link, the program's name included.
constexpr int kLinkArgc = 16;

// The file-name part of a program's path (what a program installed under several names
// chooses its role by).
std::string role_of(const char *argv0);

// The word with one level of double quotes removed: a leading quote is dropped and the word
// ends at the next quote. A word without a leading quote is left as it is.
std::string strip_quotes(std::string_view word);

// A link's command line checked and unquoted: exactly sixteen entries, each with one level of
// quotes stripped. false after "<program>: Wrong number of arguments, expected 16, received N."
// on standard error.
bool link_arguments(int argc, char **argv, std::vector<std::string> *args);

// The canvas width and height and the two resolutions (entries 11 to 14), whole numbers written
// as reals, truncated. false after "<name>: Argument N is out of range: <entry>" (and a line feed)
// on standard error for an entry beyond the integers, or "nan".
bool canvas_arguments(const std::vector<std::string> &args, const std::string &name, int out[4]);

// Text for the inside of a PostScript string "( )": backslash and parentheses escaped, bytes
// below 32 and above 126 written as three-digit octal escapes.
std::string ps_escape(std::string_view text);

// The extents line: `fields` are the command, datum, projection, coordinate type, units,
// rotation, the four corners and any further fields; every field is written in double quotes
// (a double quote inside a field cannot be written and becomes a blank).
std::string extents_line(const std::vector<std::string> &fields);

// A real as the links write it: "%.17G".
std::string real_text(double value);

// Writes the whole text to a descriptor; false when a write fails.
bool write_all(int fd, std::string_view text);

// Case-insensitive equality of two words.
bool same_word(std::string_view a, std::string_view b);

// A page position as the integer a link writes: truncated toward zero, and cut to the integer
// range, so that a point far off the canvas stays far off it (0 for one that is not a number).
int page_int(double v);

} // namespace dlinks
