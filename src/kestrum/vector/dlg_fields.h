#pragma once
// Fixed-column fields of DLG records and the reader's messages.

#include <cstdint>

namespace kestrum::vector {

// The integer in columns [column, column + width) of a record; false when the columns are blank,
// lie past the record's end or hold no number.
bool dlg_int(const char *record, int column, int width, int32_t *value);
// The real in those columns, with a Fortran exponent (0.5D+02) applied.
bool dlg_real(const char *record, int column, int width, double *value);
// Messages on the library's standard output (the verbose stream of import programs) and error
// stream.
void dlg_verbose(const char *format, ...) __attribute__((format(printf, 1, 2)));
void dlg_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace kestrum::vector
