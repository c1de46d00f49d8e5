#pragma once
// What the link programs share: their own check of the sixteen command-line entries with one
// level of double quotes stripped from each, the extents line that answers "mapinfo", PostScript
// string escaping, and the role a program plays by the name it was started under.

#include <string>
#include <string_view>
#include <vector>

struct dlinkargs;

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

// A file link's arguments read (ksm_initdlinkargs) with a parameter string that names a file;
// false after "Filespec is null " on standard error when it names none.
bool file_link_arguments(int argc, char **argv, dlinkargs *args);

// The canvas width and height and the two resolutions (entries 11 to 14), whole numbers written
// as reals, truncated. false after "<name>: Argument N is out of range: <entry>" (and a line feed)
// on standard error for an entry beyond the integers, or "nan".
bool canvas_arguments(const std::vector<std::string> &args, const std::string &name, int out[4]);

// A word that can stand in PostScript as a name: printable, no white space or delimiter, at most
// 127 characters.
bool is_ps_name(const std::string &word);

// Text for the inside of a PostScript string "( )": backslash and parentheses escaped, bytes
// below 32 and above 126 written as three-digit octal escapes.
std::string ps_escape(std::string_view text);

// The extents line: `fields` are the command, datum, projection, coordinate type, units,
// rotation, the four corners and any further fields; every field is written in double quotes
// (a double quote inside a field cannot be written and becomes a blank).
std::string extents_line(const std::vector<std::string> &fields);

// An initialisation link's answer to a layer's set-up: the given datum and projection (a raw space
// reported as AGD66 / TMAMG54) as easting/northing in metres, the given rotation (or 0 when
// `given_rotation` is false), the corners and the resolution, multi-extent. `fallback_name` names
// the program when argv[0] does not. 1 when the arguments are wrong or the output fails.
int answer_en_metres(int argc, char **argv, const char *fallback_name, bool given_rotation);

// A real as the links write it: "%.17G".
std::string real_text(double value);

// The words as a child's argument vector, ended by a null pointer; the words must outlive it.
std::vector<char *> argument_vector(std::vector<std::string> &words);

// Writes the whole text to a descriptor; false when a write fails.
bool write_all(int fd, std::string_view text);

// Case-insensitive equality of two words.
bool same_word(std::string_view a, std::string_view b);

// A page position as the integer a link writes: truncated toward zero, and cut to the integer
// range, so that a point far off the canvas stays far off it (0 for one that is not a number).
int page_int(double v);

} // namespace dlinks
