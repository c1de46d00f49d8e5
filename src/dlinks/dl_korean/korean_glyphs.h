#pragma once
// What the Korean annotation link and its initialisation program share: the link arguments, the
// annotation file's records, the glyph index of a character, the extents of the text and the
// drawing of its glyphs from the installed outline font.

#include <cstdint>
#include <string>
#include <vector>

namespace korean {

// Glyphs of the index: the KS X 1001 rows 161 to 172, 176 to 200 and 202 to 254, 94 a row.
constexpr int kGlyphs = 90 * 94;
constexpr size_t kMaxToken = 1279;

// The glyph of a two-byte code (both bytes with the high bit set), or -1 when the index has
// none.
int glyph_of(uint8_t lead, uint8_t trail);
// The full-width glyph of an ASCII character "!" to "~", or -1.
int ascii_glyph(uint8_t c);
// The two-byte code of a glyph index.
void code_of(int glyph, uint8_t *lead, uint8_t *trail);

struct Record {
    double x = 0, y = 0, size = 0;
    std::vector<std::string> lines;
};

// The records of an annotation file's text; false with the reason for input that cannot be
// drawn (a lead byte without its second byte, a number or a line longer than 1279 bytes).
bool parse_annotations(const std::string &text, std::vector<Record> *records, std::string *reason);

// The fifteen link arguments as the two programs read them.
struct Link {
    std::vector<std::string> args; // 0 the program, 1 to 15 unquoted
    double tlx = 0, tly = 0, brx = 0, bry = 0;
    int cw = 0, ch = 0, xdpi = 0, ydpi = 0;
    bool raw = false;
};

// Checks and reads the command line: false with the message (without the program name). For
// "mapinfo" the datum decides the space as both programs report it.
bool read_link(int argc, char **argv, bool drawing, Link *link, std::string *message);

struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// The box the drawn text takes; false without records.
bool extents(const std::vector<Record> &records, bool raw, Box *box);

// The font files' contents.
struct Font {
    std::string index, outlines;
};

// Reads both font files of the installation; false with the path that cannot be opened.
bool load_font(Font *font, std::string *missing);

// Appends the PostScript of the records to `out`; false with the message of a bad outline.
bool draw(const std::vector<Record> &records, const Font &font, const Link &link, std::string *out,
          std::string *message);

} // namespace korean
