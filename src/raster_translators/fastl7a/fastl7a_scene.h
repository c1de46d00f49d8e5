#pragma once
// Landsat 7 Fast-L7A scene headers: the keyword look-ups of the header text, the kinds of header
// a directory holds, the band slots of a scene and the names under which a band's file is
// looked for.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fastl7a {

constexpr int kMaxSlots = 9;
constexpr size_t kMaxHeaderBytes = size_t{1} << 20;

// The token after the `occurrence`-th (from 1) token equal to `keyword` (case ignored), after
// `skip` further tokens; empty when there is none. Tokens are cut at blanks, "=", double quotes,
// tabs, line feeds and "/"; with `band_delimiters` also at "_" and ".".
std::string keyword_value(std::string_view text, std::string_view keyword, int occurrence, int skip,
                          bool band_delimiters);
// The same read as a number (0 when empty or not a number).
double keyword_number(std::string_view text, std::string_view keyword, int occurrence, int skip,
                      bool band_delimiters);

enum HeaderKind { kNoHeader = -1, kReflective = 0, kThermal = 1, kPan = 2 };
// The kind of header a file name marks when a directory is examined: the name is cut at "_" and
// "."; a fourth part "ref", "thm" or "pan" or a third part "HRF", "HTM" or "HPN" (case ignored).
// Names without an extension or with ".kss" mark none.
HeaderKind kind_of_name(std::string_view name);

// A band of the scene, in the slot its position gives it.
struct Slot {
    char band = 0;                  // its character: "1" to "8", "L" or "H"
    int cells = 0, lines = 0;       // of its header
    int factor = 1;                 // cells of the scene's grid per band cell
    std::string name;               // "BAND1 0.45 - 0.52 (30m)"
    std::vector<std::string> files; // names tried in order for its file
};

// Adds the bands of one header's text to the slots (at most kMaxSlots in all).
void add_header_bands(std::string_view text, std::vector<Slot> *slots);
// Sets the slots' factors relative to the finest band present.
void set_factors(std::vector<Slot> *slots);

// The georeferencing of a thermal header.
struct Georef {
    std::string projection; // as read ("UTM", ...)
    int zone = 0;           // absolute value
    bool south = false;
    std::string datum;
    double easting = 0, northing = 0;
    double angle = 0; // degrees
};
Georef read_georef(std::string_view text);
// The cell size of a pan header.
double read_cell_size(std::string_view text);

} // namespace fastl7a
