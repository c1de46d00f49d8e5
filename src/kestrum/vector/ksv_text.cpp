// Locale-independent numbers of the vector text records.

#include "ksv_text.h"

#include "kestrum/vector/vector_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace kestrum::vector {

namespace {

// Reads and writes the numbers of vector records with from_chars and to_chars, so the decimal
// point is the same in every locale. FieldScanner walks a comma-separated list, stepping over one
// comma before each field but the first and counting the fields that parse; the record readers
// judge a record by that count. A failed field leaves the caller's variable unchanged, so defaults
// survive. ksm_strtod is a separate, simpler parser without exponents.
bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

const char *skip_space(const char *p) {
    while (is_space(*p))
        ++p;
    return p;
}

// A decimal real as strtod reads it in the C locale (sign, digits, point, exponent, "inf",
// "nan"); null when none starts here.
const char *parse_real(const char *p, double &value) {
    p = skip_space(p);
    const char *start = p;
    bool negative = false;
    // from_chars takes neither leading spaces nor a plus sign, so both are handled here. It does
    // accept a minus, which is why a second sign is refused, or +-5 would pass.
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (*p == '-' || *p == '+')
        return nullptr;
    const char *end = p + strnlen(p, 4096);
    auto [ptr, ec] = std::from_chars(p, end, value, std::chars_format::general);
    // from_chars leaves the value alone in this case but still returns the end of the number. The
    // sign of the exponent decides: 1e999 gives infinity and 1e-999 gives 0.
    if (ec == std::errc::result_out_of_range) {
        // strtod's answer: an infinity for an overflow, zero for an underflow.
        const char *q = p;
        while (q < end && (std::isdigit(static_cast<unsigned char>(*q)) || *q == '.'))
            ++q;
        bool big = false;
        if (q < end && (*q == 'e' || *q == 'E'))
            big = q[1] != '-';
        value = big ? HUGE_VAL : 0.0;
    } else if (ec != std::errc()) {
        (void)start;
        return nullptr;
    }
    if (negative)
        value = -value;
    return ptr;
}

const char *parse_long(const char *p, long long &value) {
    p = skip_space(p);
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return nullptr;
    unsigned long long v = 0;
    // Digits are consumed even after the value has stopped growing, so the scanner still ends up
    // behind the number. A fraction is not: 12.5 gives 12 and stops at the point, where the next
    // field finds no comma.
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        if (v < (1ULL << 62))
            v = v * 10 + static_cast<unsigned>(*p - '0');
        ++p;
    }
    value = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
    return p;
}

} // namespace

void append_coord(std::string &out, double value, int decimals) {
    double scale = std::pow(10.0, decimals);
    // Halves round upwards, towards positive infinity: with one decimal 1.25 becomes 1.3 and -1.25
    // becomes -1.2.
    double rounded = std::floor(value * scale + 0.5) / scale;
    if (rounded == 0)
        rounded = 0; // no "-0"
    char buffer[512];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, decimals);
    if (ec != std::errc()) {
        out += "0";
        return;
    }
    // Zeros are stripped only behind a decimal point, so 12.500 becomes 12.5 and 3.000 becomes 3,
    // while 100 written without decimals keeps its zeros.
    if (decimals > 0 && memchr(buffer, '.', static_cast<size_t>(end - buffer))) {
        while (end > buffer && end[-1] == '0')
            --end;
        if (end > buffer && end[-1] == '.')
            --end;
    }
    out.append(buffer, end);
}

void append_general(std::string &out, double value) {
    char buffer[64];
    // Six significant digits, as %g prints them: 1234567 becomes 1.23457e+06.
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (ec == std::errc())
        out.append(buffer, end);
    else
        out += "0";
}

void append_int(std::string &out, long value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    out.append(buffer, end);
}

bool FieldScanner::separator() {
    if (!started_) {
        started_ = true;
        return true;
    }
    if (*p_ != ',')
        return false;
    // The comma is gone even if the field behind it then fails, so a failed scan cannot be
    // repeated from the same place; read_text starts a new scanner instead.
    ++p_;
    return true;
}

bool FieldScanner::real(double &value) {
    if (!separator())
        return false;
    double v;
    const char *end = parse_real(p_, v);
    if (!end)
        return false;
    p_ = end;
    value = v;
    ++count_;
    return true;
}

bool FieldScanner::real(float &value) {
    double v;
    if (!real(v))
        return false;
    value = static_cast<float>(v);
    return true;
}

bool FieldScanner::integer(int32_t &value) {
    if (!separator())
        return false;
    long long v;
    const char *end = parse_long(p_, v);
    if (!end)
        return false;
    p_ = end;
    value = static_cast<int32_t>(v);
    ++count_;
    return true;
}

bool FieldScanner::short_int(int16_t &value) {
    int32_t v;
    if (!integer(v))
        return false;
    value = static_cast<int16_t>(v);
    return true;
}

bool FieldScanner::word(std::string &value, size_t max_length) {
    if (!separator())
        return false;
    const char *end = strchr(p_, ',');
    if (!end)
        end = p_ + strlen(p_);
    // An empty field counts as a failure. A word that is too long is cut, but the scanner still
    // moves to its comma so that the next field lines up.
    if (end == p_)
        return false;
    value.assign(p_, std::min(static_cast<size_t>(end - p_), max_length));
    p_ = end;
    ++count_;
    return true;
}

} // namespace kestrum::vector

extern "C" {

double ksm_strtod(const char *text, char **end) {
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = *p == '-';
    if (negative)
        ++p;
    const char *digits = p;
    while (*p >= '0' && *p <= '9')
        ++p;
    const char *int_end = p;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
    }
    // The digits as read, converted exactly rounded (the accumulation of digits loses the last
    // bits of long fractions).
    double value = 0;
    // A point without digits behind it is left out of the conversion but still passed over: 5.
    // gives 5 with the end after the point, and a lone point gives 0.
    const char *number_end = p > int_end + 1 ? p : int_end;
    if (number_end > digits) {
        if (*digits == '.' && number_end == digits + 1)
            value = 0;
        else if (std::from_chars(digits, number_end, value, std::chars_format::fixed).ec !=
                 std::errc())
            value = 0;
    }
    // The end lies behind any spaces and minus sign even when no number followed, unlike strtod,
    // which then returns the start. An exponent is not read: 1.5e3 gives 1.5 and stops at the e.
    if (end)
        *end = const_cast<char *>(p);
    return negative ? -value : value;
}

} // extern "C"
