#pragma once
// Text helpers shared by the library's sources: printf-style formatting into a std::string and
// handing a string back through a caller's char* that the library owns.
#include "kestrum/platform/memory.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace kestrum::text {

// `ap` is left consumed; the text is empty when the format fails.
inline std::string vformat_text(const char *format, va_list ap) {
    va_list copy;
    va_copy(copy, ap);
    int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0)
        return {};
    std::string s(static_cast<size_t>(n), '\0');
    vsnprintf(s.data(), s.size() + 1, format, ap);
    return s;
}

inline std::string format_text(const char *format, ...) __attribute__((format(printf, 1, 2)));
inline std::string format_text(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string s = vformat_text(format, ap);
    va_end(ap);
    return s;
}

// The text without the white space (as isspace) at its ends.
inline std::string trim_space(const std::string &s) {
    size_t a = 0, b = s.size();
    while (a < b && isspace(static_cast<unsigned char>(s[a])))
        a++;
    while (b > a && isspace(static_cast<unsigned char>(s[b - 1])))
        b--;
    return s.substr(a, b - a);
}

// Whether s[from, to) is not empty and all decimal digits (to must not pass the end of s).
inline bool all_digits(const std::string &s, size_t from, size_t to) {
    if (from >= to)
        return false;
    for (size_t k = from; k < to; ++k)
        if (!isdigit(static_cast<unsigned char>(s[k])))
            return false;
    return true;
}

// Frees what *out holds and puts a copy of value there.
inline void set_out(char **out, const std::string &value) {
    safe_free(*out);
    *out = strsave(value.c_str());
}

} // namespace kestrum::text
