// Lists of numbers and ranges ("1-3,7,12").

#include "kestrum/algorithms/mapped_dataset.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

extern "C" {

// Reads numbers and ranges separated by commas, sorts them and writes at most size of them to
// buffer, returning how many were written. Duplicates stay, so "2,1-3" gives 1, 2, 2, 3. An item
// that does not start with a number is passed over up to the next comma, and null arguments or a
// zero size give 0.
int parse_range_list(int32_t *buffer, size_t size, const char *text) {
    if (buffer == nullptr || size == 0 || text == nullptr)
        return 0;
    // Only the smallest `size` numbers are kept, so a huge range costs no more than the buffer.
    std::vector<int64_t> numbers;
    const char *p = text;
    while (*p != '\0') {
        char *end = nullptr;
        errno = 0;
        long first = std::strtol(p, &end, 10);
        if (end == p || errno != 0) {
            while (*p != '\0' && *p != ',')
                ++p;
        } else {
            long last = first;
            p = end;
            while (*p == ' ' || *p == '\t')
                ++p;
            // After the first number a minus is the range sign, so "-5--2" runs from -5 to -2.
            // When no number follows, as in "7-", the item stands for 7 alone.
            if (*p == '-') {
                const char *q = p + 1;
                long second = std::strtol(q, &end, 10);
                if (end != q && errno == 0) {
                    last = second;
                    p = end;
                }
            }
            if (first > last)
                std::swap(first, last);
            for (int64_t n = first; n <= last && static_cast<size_t>(n - first) < size; ++n)
                numbers.push_back(n);
            while (*p != '\0' && *p != ',')
                ++p;
        }
        if (*p == ',')
            ++p;
    }
    std::sort(numbers.begin(), numbers.end());
    const size_t count = std::min(size, numbers.size());
    for (size_t i = 0; i < count; ++i)
        buffer[i] = static_cast<int32_t>(
            std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, numbers[i])));
    return static_cast<int>(count);
}

} // extern "C"
