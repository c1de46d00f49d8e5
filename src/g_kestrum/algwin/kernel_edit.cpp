// The filter editor's kernel edits that touch no window.
#include "kernel_edit.h"

#include "kestrum/records/kernel.h"
#include "kestrum/util/numbers.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Resamples kernel values around their centre, reads and prints the editor's count and cell texts,
// and builds the path of a user-code library. Both count setters go through one resize step, which
// takes its values from kernel_resize_centred and, except for a User kernel, its scale factor from
// kernel_sum_or_one. Values lie row by row, so cell (r, c) is at r * columns + c. A kernel's Array
// is malloc memory that these functions free and replace.
std::vector<double> kernel_resize_centred(const double *values, int32_t rows, int32_t columns,
                                          int32_t new_rows, int32_t new_columns) {
    std::vector<double> out(static_cast<size_t>(std::max(new_rows, 0)) *
                            static_cast<size_t>(std::max(new_columns, 0)));
    // Without source values the result still has the requested size, filled with zeros.
    if (!values || rows <= 0 || columns <= 0)
        return out;
    for (int32_t r = 0; r < new_rows; r++)
        for (int32_t c = 0; c < new_columns; c++) {
            // Clamping repeats the edges: from 3 to 5 rows, new rows 0 to 4 read old rows 0, 0, 1,
            // 2, 2. From 5 to 3 rows, they read old rows 1, 2, 3.
            const int32_t r0 = std::clamp(r - new_rows / 2 + rows / 2, 0, rows - 1);
            const int32_t c0 = std::clamp(c - new_columns / 2 + columns / 2, 0, columns - 1);
            out[static_cast<size_t>(r) * static_cast<size_t>(new_columns) +
                static_cast<size_t>(c)] =
                values[static_cast<size_t>(r0) * static_cast<size_t>(columns) +
                       static_cast<size_t>(c0)];
        }
    return out;
}

double kernel_sum_or_one(const double *values, int32_t rows, int32_t columns) {
    double sum = 0;
    const size_t n =
        static_cast<size_t>(std::max(rows, 0)) * static_cast<size_t>(std::max(columns, 0));
    for (size_t i = 0; values && i < n; i++)
        sum += values[i];
    // Values such as -1, 2, -1 cancel out to 0 and give 1, so the scale factor taken from here is
    // not zero.
    return sum == 0 ? 1.0 : sum;
}

std::string kernel_cell_text(double value) {
    const double rounded = std::floor(value * 1000000 + 0.5) / 1000000;
    char text[64];
    format_float2_G(text, rounded, 6);
    return text;
}

bool kernel_count_entry(const char *text, int32_t *count) {
    if (!text)
        return false;
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good entry.
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (end == text || errno != 0)
        return false;
    while (*end == ' ' || *end == '\t')
        end++;
    // Trailing blanks pass, but "5x" and "5.5" are refused.
    if (*end)
        return false;
    // Large counts are cut to what a kernel can hold.
    long n = std::min(std::labs(std::max(v, -LONG_MAX)), 999L);
    // Even counts go up by one: 4 and -4 give 5, and 0 gives 1. The limit 999 is odd, so this step
    // cannot pass it.
    if (n % 2 == 0)
        n++;
    *count = static_cast<int32_t>(n);
    return true;
}

namespace {
bool resize(Kernel *k, int32_t rows, int32_t columns) {
    if (!k || rows <= 0 || columns <= 0 || (rows == k->Rows && columns == k->Columns))
        return false;
    if (k->Type == Kernel_User) {
        // Only the count: the values of a user kernel are not its own.
        if (k->Array) {
            std::vector<double> v =
                kernel_resize_centred(k->Array, k->Rows, k->Columns, rows, columns);
            free(k->Array);
            k->Array = static_cast<double *>(malloc(v.size() * sizeof(double)));
            if (k->Array)
                std::copy(v.begin(), v.end(), k->Array);
        }
        k->Rows = rows;
        k->Columns = columns;
        return true;
    }
    std::vector<double> v = kernel_resize_centred(k->Array, k->Rows, k->Columns, rows, columns);
    auto *array = static_cast<double *>(malloc(std::max<size_t>(v.size(), 1) * sizeof(double)));
    // The old array is still in place here, so a failed allocation leaves the kernel as it was.
    if (!array)
        return false;
    std::copy(v.begin(), v.end(), array);
    free(k->Array);
    k->Array = array;
    k->Rows = rows;
    k->Columns = columns;
    // Summed only after the new array is stored, because cropping or repeating edges changes the
    // total.
    k->ScaleFactor = kernel_sum_or_one(k->Array, rows, columns);
    return true;
}
} // namespace

bool kernel_set_rows(Kernel *kernel, int32_t rows) {
    return kernel && resize(kernel, rows, kernel->Columns);
}

bool kernel_set_columns(Kernel *kernel, int32_t columns) {
    return kernel && resize(kernel, kernel->Rows, columns);
}

bool kernel_cell_entry(const char *typed, const char *shown, double *value) {
    std::string t = typed ? std::string(typed).substr(0, 255) : std::string();
    const size_t first = t.find_first_not_of(" \t\r\n");
    const size_t last = t.find_last_not_of(" \t\r\n");
    // A blank entry has no first character and becomes an empty text, which atof reads as 0 unless
    // the cell was empty too.
    t = first == std::string::npos ? std::string() : t.substr(first, last - first + 1);
    // An unchanged text must not be read back: a cell holding 1/3 shows 0.333333, and taking that
    // text would lose the remaining digits.
    if (shown && t == shown)
        return false;
    *value = atof(t.c_str());
    return true;
}

void kernel_default_values(Kernel *k) {
    if (!k || k->Array)
        return;
    k->Array = static_cast<double *>(calloc(9, sizeof(double)));
    if (!k->Array)
        return;
    // Index 4 is row 1, column 1 of the 3 x 3 array, its centre; calloc has zeroed the rest.
    k->Array[4] = 1;
    k->Rows = k->Columns = 3;
    k->ScaleFactor = 1;
    free(k->Description);
    k->Description = strdup("Default Kernel");
    free(k->UserCodeParameters);
    k->UserCodeParameters = nullptr;
}

std::string kernel_usercode_library(const std::string &source, const std::string &machine,
                                    bool no_libdl) {
    const size_t slash = source.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : source.substr(0, slash);
    std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // A dot in first place is part of the name, so ".c" is not cut to nothing. For example,
    // "code/mean.c" with machine "m1" gives "code/m1/mean.so".
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    if (name.empty())
        return "";
    return dir + "/" + machine + "/" + name + (no_libdl ? "" : ".so");
}
