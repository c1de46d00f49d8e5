#pragma once
// The font names of text objects and the kit fonts they are drawn with (GUI thread only).
#include <string>
#include <vector>

struct vfont;

// Fills the table once: the vector library's font names matched to the kit's families.
void annot_font_table_init();
// The kit font name of a font name: -1 when the table is empty, else 0 with the name (null when
// the table does not hold it).
int annot_font_lookup(const char **kit_name, const char *font_name);
// The kit font name to draw a font name with (null: "Courier"'s); a name the table did not hold
// is added and matched. The text belongs to the table.
const char *annot_font_kit_name(const char *font_name);
// One matching of the whole table (verify: prefer TrueType fonts of the right family).
void annot_font_match(int verify);
// Whether the kit finds a TrueType font of the candidate's family for it.
bool annot_font_check_kit(const char *candidate);
bool annot_font_is_truetype(const vfont *font);
// The file a kit font draws with (null when none is known).
const char *annot_font_native_handle(const vfont *font);
void annot_font_open_screen_dc();
void annot_font_close_screen_dc();
// "font name|kit font name|file" for every entry, for the test probe.
std::vector<std::string> annot_font_table_rows();
