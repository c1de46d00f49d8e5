#pragma once
// printf-style formatting into 16-bit text: %s takes a 16-bit string, %c a 16-bit character;
// numbers are formatted as the C library formats them. The result is cut to capacity - 1
// characters and always terminated.

#include <cstdarg>
#include <cstddef>

namespace kestrum_ng {
void format16(char16_t *out, size_t capacity, const char16_t *format, va_list ap);
}
