#pragma once
// The fonts vector text may use: the 41 built-in PostScript fonts (each listed twice, once with
// the prefix "PSBitmap:") and the machine's TrueType fonts ("TrueType:<name>"), each with the
// advance widths of its 256 character codes at a size of 1000 units. The list is built once, on
// first use, and kept for the process.

#include <cstdint>

extern "C" {

enum { KSVEC_FONT_PLAIN = 0, KSVEC_FONT_PSBITMAP = 1, KSVEC_FONT_TRUETYPE = 2 };

// The names belong to the list.
int font_name_list(const char *const **names, int *count);
int font_name_from_index(const char **name, int index);
int font_metric_from_name(const int16_t **widths, const char *name);
// Kept by the library; the caller must not free it.
const char *KSVEC_get_vector_default_font_name(void);

} // extern "C"
