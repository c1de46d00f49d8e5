#pragma once
// The texts that carry coverage data through vector objects: element texts and the INFO text are
// built by appending formatted pieces, and read back by scanners that advance a position and
// never read past the text's end.
#include "kestrum/arcinfo/arc_cover.h"

#include <string>

namespace arcconv {

// Appends a formatted piece.
void arc_text_printf(std::string &text, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// Scanners over `text` from *at: each skips blanks, reads one value and advances; false (with
// *at unchanged) when there is none.
bool arc_scan_int(const char *text, size_t *at, long *value);
bool arc_scan_double(const char *text, size_t *at, double *value);
// A length n, one separator character, then n characters (n within what is left of the text).
bool arc_scan_string(const char *text, size_t *at, std::string *value);

// The value of item `item` for record k, appended as " %d", " %.*f" or " %d %s".
void arc_text_value(std::string &text, const ArcInfoField &item, int k);
// The same written alone, for a named output field: "%d", "%.*f" or "%s".
void arc_text_field_value(std::string &text, const ArcInfoField &item, int k);
// Reads one value of the item into record k; false when the text holds none.
bool arc_text_read_value(const char *text, size_t *at, ArcInfoField &item, int k);

} // namespace arcconv
