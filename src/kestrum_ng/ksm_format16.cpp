/*
 * Formats printf-style text into a 16-bit buffer. The format is walked once: plain characters go
 * straight to the sink, while a directive is parsed into flags, width, precision and length and
 * rebuilt as a narrow directive in step. Numbers and pointers are then printed by snprintf from
 * that directive and widened, whereas strings and characters are padded by hand, because the C
 * library has no 16-bit counterpart for them. Arguments must match the format in type and order,
 * as with printf.
 */
#include "ksm_format16.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace kestrum_ng {
namespace {

// Bounded writer over the caller's buffer, which it does not own. One place is held back for the
// terminator, so used_ never passes room_ and finish() stays inside the buffer, provided that
// capacity is at least 1.
class Sink {
  public:
    Sink(char16_t *out, size_t capacity) : out_(out), room_(capacity > 0 ? capacity - 1 : 0) {}
    void put(char16_t c) {
        // Characters beyond the room are dropped silently while the formatting runs on to its end.
        if (used_ < room_)
            out_[used_++] = c;
    }
    void put_narrow(const char *text) {
        // The step through unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9, not
        // 0xFFE9.
        for (; *text != '\0'; ++text)
            put(static_cast<char16_t>(static_cast<unsigned char>(*text)));
    }
    void pad(int count, char16_t c) {
        for (int i = 0; i < count; ++i)
            put(c);
    }
    void finish() { out_[used_] = 0; }

  private:
    char16_t *out_;
    size_t room_;
    size_t used_ = 0;
};

bool is_flag(char16_t c) {
    return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0';
}

bool is_digit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// The length modifier as parsed. It decides which type is taken from the argument list, so a wrong
// entry would shift the arguments after it.
enum class Length { none, hh, h, l, ll, j, z, t, L };

} // namespace

void format16(char16_t *out, size_t capacity, const char16_t *format, va_list ap) {
    Sink sink(out, capacity);
    // With no room even for a terminator, finish() must not run.
    if (capacity == 0)
        return;
    va_list args;
    // Work on a copy leaves the caller's list where it was; it needs the va_end at the bottom, so
    // the loop is left by break and not by return.
    va_copy(args, ap);
    const char16_t *p = format;
    while (*p != 0) {
        if (*p != u'%') {
            sink.put(*p++);
            continue;
        }
        const char16_t *start = p++;
        // Collects what snprintf will see. The caller's length modifier is not copied: "%-8hd"
        // becomes "%-8lld", and the value is widened to match.
        std::string directive = "%";
        bool left = false;
        while (is_flag(*p)) {
            left = left || *p == u'-';
            directive.push_back(static_cast<char>(*p++));
        }
        int width = -1;
        if (*p == u'*') {
            width = va_arg(args, int);
            // A negative width from the argument means left alignment: -8 acts like the flag '-'
            // with width 8.
            if (width < 0) {
                left = true;
                directive.push_back('-');
                width = -width;
            }
            ++p;
        } else if (is_digit(*p)) {
            width = 0;
            while (is_digit(*p)) {
                // The value stops growing once it reaches 100000, which prevents overflow, but the
                // remaining digits are still consumed: "1234567" gives 123456.
                width = width < 100000 ? width * 10 + (*p - u'0') : width;
                ++p;
            }
        }
        if (width >= 0)
            directive += std::to_string(width);
        // -1 stands for no precision. A '.' without digits means 0, and a negative value from '*'
        // counts as none, so no '.' is added to the directive.
        int precision = -1;
        if (*p == u'.') {
            ++p;
            precision = 0;
            if (*p == u'*') {
                precision = va_arg(args, int);
                ++p;
            } else {
                while (is_digit(*p)) {
                    precision = precision < 100000 ? precision * 10 + (*p - u'0') : precision;
                    ++p;
                }
            }
            if (precision >= 0) {
                directive += '.';
                directive += std::to_string(precision);
            }
        }
        Length length = Length::none;
        if (*p == u'h') {
            ++p;
            length = Length::h;
            if (*p == u'h') {
                ++p;
                length = Length::hh;
            }
        } else if (*p == u'l') {
            ++p;
            length = Length::l;
            if (*p == u'l') {
                ++p;
                length = Length::ll;
            }
        } else if (*p == u'j' || *p == u'z' || *p == u't' || *p == u'L') {
            length = *p == u'j'   ? Length::j
                     : *p == u'z' ? Length::z
                     : *p == u't' ? Length::t
                                  : Length::L;
            ++p;
        }
        // The end of the format is tested before p moves on; otherwise the loop would read past
        // the terminator.
        const char16_t conversion = *p;
        if (conversion == 0) {
            // A lone '%' at the end is copied as it stands.
            for (const char16_t *q = start; q < p; ++q)
                sink.put(*q);
            break;
        }
        ++p;
        // Large enough for an ordinary "%f" of the greatest double, with its 309 digits before the
        // point. A number is cut to 511 characters, even when its width asks for more; %s and %c
        // do not pass through here.
        char text[512];
        text[0] = '\0';
        switch (conversion) {
        case u'%':
            sink.put(u'%');
            break;
        case u's': {
            const char16_t *s = va_arg(args, const char16_t *);
            static const char16_t null_text[] = u"(null)";
            if (s == nullptr)
                s = null_text;
            size_t n = 0;
            // The precision is tested before the next character would count, so a string with a
            // precision need not be terminated if it has that many characters. The null text is
            // cut as well: "%.3s" then gives "(nu".
            while (s[n] != 0 && (precision < 0 || n < static_cast<size_t>(precision)))
                ++n;
            // Width 8 with "abc" gives 5 spaces, in front or behind depending on `left`. Padding
            // uses spaces even with the flag '0'.
            const int fill = width > static_cast<int>(n) ? width - static_cast<int>(n) : 0;
            if (!left)
                sink.pad(fill, u' ');
            for (size_t i = 0; i < n; ++i)
                sink.put(s[i]);
            if (left)
                sink.pad(fill, u' ');
            break;
        }
        case u'c': {
            const auto c = static_cast<char16_t>(va_arg(args, int));
            const int fill = width > 1 ? width - 1 : 0;
            if (!left)
                sink.pad(fill, u' ');
            sink.put(c);
            if (left)
                sink.pad(fill, u' ');
            break;
        }
        case u'd':
        case u'i': {
            // All signed lengths are widened to long long, so this one conversion prints them.
            directive += "lld";
            long long v;
            switch (length) {
            case Length::l:
                v = va_arg(args, long);
                break;
            case Length::ll:
                v = va_arg(args, long long);
                break;
            case Length::j:
                v = va_arg(args, intmax_t);
                break;
            case Length::z:
                v = static_cast<long long>(va_arg(args, size_t));
                break;
            case Length::t:
                v = va_arg(args, ptrdiff_t);
                break;
            case Length::hh:
                // Small types arrive promoted to int and are narrowed here, as the C library does:
                // 300 with "%hhd" prints 44.
                v = static_cast<signed char>(va_arg(args, int));
                break;
            case Length::h:
                v = static_cast<short>(va_arg(args, int));
                break;
            default:
                v = va_arg(args, int);
                break;
            }
            std::snprintf(text, sizeof text, directive.c_str(), v);
            sink.put_narrow(text);
            break;
        }
        case u'u':
        case u'o':
        case u'x':
        case u'X': {
            // As for signed values, with unsigned long long as the common type; 0x1FF with "%hhx"
            // prints "ff".
            directive += "ll";
            directive.push_back(static_cast<char>(conversion));
            unsigned long long v;
            switch (length) {
            case Length::l:
                v = va_arg(args, unsigned long);
                break;
            case Length::ll:
                v = va_arg(args, unsigned long long);
                break;
            case Length::j:
                v = va_arg(args, uintmax_t);
                break;
            case Length::z:
                v = va_arg(args, size_t);
                break;
            case Length::t:
                v = static_cast<unsigned long long>(va_arg(args, ptrdiff_t));
                break;
            case Length::hh:
                v = static_cast<unsigned char>(va_arg(args, unsigned));
                break;
            case Length::h:
                v = static_cast<unsigned short>(va_arg(args, unsigned));
                break;
            default:
                v = va_arg(args, unsigned);
                break;
            }
            std::snprintf(text, sizeof text, directive.c_str(), v);
            sink.put_narrow(text);
            break;
        }
        case u'e':
        case u'E':
        case u'f':
        case u'F':
        case u'g':
        case u'G':
        case u'a':
        case u'A': {
            // long double is a type of its own in the argument list and must be taken as such; a
            // float has already been promoted to double.
            if (length == Length::L) {
                directive.push_back('L');
                directive.push_back(static_cast<char>(conversion));
                std::snprintf(text, sizeof text, directive.c_str(), va_arg(args, long double));
            } else {
                directive.push_back(static_cast<char>(conversion));
                std::snprintf(text, sizeof text, directive.c_str(), va_arg(args, double));
            }
            sink.put_narrow(text);
            break;
        }
        case u'p':
            directive += "p";
            std::snprintf(text, sizeof text, directive.c_str(), va_arg(args, void *));
            sink.put_narrow(text);
            break;
        case u'n':
            // Counts are never written back; the argument is taken so that the rest lines up.
            (void)va_arg(args, void *);
            break;
        default:
            // An unknown conversion is copied as it stands and takes no argument.
            for (const char16_t *q = start; q < p; ++q)
                sink.put(*q);
            break;
        }
    }
    va_end(args);
    sink.finish();
}

} // namespace kestrum_ng
