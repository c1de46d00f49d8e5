#pragma once
// The report of what an open virtual dataset processed: the part of each dataset it read, the
// cells of each class of a classification and the time taken, as two parallel texts of lines
// (labels and values) for a two-column display.

#include <cstdint>

struct pe_context;

extern "C" {

// *labels and *values get new strings (freed by the caller) with one line each per entry. The
// times are counts of microseconds; the time reported is (end1 - start1) + (end2 - start2).
void get_procinfo(char **labels, char **values, pe_context *context, int64_t start1, int64_t end1,
                  int64_t start2, int64_t end2);

} // extern "C"
