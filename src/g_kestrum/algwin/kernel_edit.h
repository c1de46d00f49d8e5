#pragma once
// The kernel edits of the filter editor that touch no window: the centred resize of the values
// and the sum that becomes the new scale factor, the rows and columns entries, the cell texts and
// cell entries, and the compiled library of a user-code kernel's C source.
#include <cstdint>
#include <string>
#include <vector>

struct Kernel;

// A new array of new_rows x new_columns values: the old centre on the new centre, edge rows and
// columns repeated outward, cropped around the centre when smaller.
std::vector<double> kernel_resize_centred(const double *values, int32_t rows, int32_t columns,
                                          int32_t new_rows, int32_t new_columns);
// The plain sum of the values; exactly 0 gives 1.
double kernel_sum_or_one(const double *values, int32_t rows, int32_t columns);
// The cell text of a value: rounded to 6 decimals, printed with 6 significant digits.
std::string kernel_cell_text(double value);
// A rows or columns entry: false for a text that is not a whole number; otherwise the count
// made positive and odd.
bool kernel_count_entry(const char *text, int32_t *count);
// Sets the kernel's rows (columns) to an odd positive count: the values are resized around the
// centre and the scale factor becomes their sum (a User kernel keeps its values). True when the
// count changed.
bool kernel_set_rows(Kernel *kernel, int32_t rows);
bool kernel_set_columns(Kernel *kernel, int32_t columns);
// A cell entry: blanks stripped at both ends, the text read as the C library's atof does. False
// when the text equals the cell's text; otherwise *value is the entry's value.
bool kernel_cell_entry(const char *typed, const char *shown, double *value);
// The 3 x 3 identity kernel with description "Default Kernel" when the kernel has no values.
void kernel_default_values(Kernel *kernel);
// The compiled library of a C source D/N.c: D/<machine>/N.so, without extension when
// `no_libdl`. Empty for a path without a file name.
std::string kernel_usercode_library(const std::string &source, const std::string &machine,
                                    bool no_libdl);
