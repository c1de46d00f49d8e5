// Rounding, number formatting, special values and VAX binary numbers.

#include "kestrum/util/numbers.h"
#include "kestrum/platform/le_bytes.h"

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <utility>

namespace {

// Halves go towards positive infinity: with 0 decimals 2.5 becomes 3 but -2.5 becomes -2. Zero or
// negative decimals round to a whole number.
double round_to(double x, int decimals) {
    double scale = decimals > 0 ? std::pow(10.0, decimals) : 1.0;
    // The test below is negated so that a NaN, which fails the comparison, also comes back
    // unchanged.
    double scaled = x * scale;
    // From 2^52 on every double is a whole number: nothing is left to round, and scaling back
    // could only lose bits or, past the largest double, turn the value into infinity.
    if (!(std::fabs(scaled) < 0x1p52))
        return x;
    return std::floor(scaled + 0.5) / scale;
}

// 16-bit words of a VAX number, each stored least significant byte first, most significant
// word first.
uint64_t vax_bits(const unsigned char *b, int words) {
    // The bytes 80 40 00 00 (hex) form the words 4080 and 0000 and give 0x40800000, with the sign
    // in the top bit.
    uint64_t v = 0;
    for (int i = 0; i < words; ++i)
        v = (v << 16) | static_cast<uint64_t>(b[2 * i]) |
            (static_cast<uint64_t>(b[2 * i + 1]) << 8);
    return v;
}

} // namespace

extern "C" {

int ksm_nint(double x) {
    return ksm_trunc_int32(x > 0 ? x + 0.5 : x - 0.5);
}

// Halves move away from zero, unlike in round_to: -2.5 becomes -3 here.
double ksm_anint(double x) {
    return x > 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
}

double ksm_exp10(double x) {
    return std::pow(10.0, x);
}

char *format_float(char *buffer, double value) {
    snprintf(buffer, KSM_FLOAT_TEXT_SIZE, "%.13G", value);
    return buffer;
}

char *format_float3(char *buffer, double value, int decimals) {
    // Rounding comes first because printf would print the exact tie 1.25 with one decimal as 1.2;
    // round_to makes it 1.3.
    snprintf(buffer, KSM_FLOAT_TEXT_SIZE, "%.*f", decimals, round_to(value, decimals));
    return buffer;
}

int format_float2(char *buffer, double value, int decimals) {
    format_float3(buffer, value, decimals);
    // With 3 decimals, 2.500 becomes 2.5 and 3.000 becomes 3. Text without a point is left alone,
    // so 100 keeps its zeros.
    if (decimals > 0 && strchr(buffer, '.')) {
        size_t n = strlen(buffer);
        while (n > 0 && buffer[n - 1] == '0')
            buffer[--n] = '\0';
        if (n > 0 && buffer[n - 1] == '.')
            buffer[--n] = '\0';
    }
    return 0;
}

char *format_float2_G(char *buffer, double value, int digits) {
    snprintf(buffer, KSM_FLOAT_TEXT_SIZE, "%.*G", digits, round_to(value, digits));
    return buffer;
}

double ksm_nanval(void) {
    uint64_t bits = 0x7ff8000000000000ULL;
    double d;
    memcpy(&d, &bits, sizeof d);
    return d;
}

double ksm_infval(void) {
    return std::numeric_limits<double>::infinity();
}

// Returns 1 for a NaN or either infinity and 0 for a finite number.
int KSS_float_isvalue(double value) {
    return std::isnan(value) || std::isinf(value);
}

int byteorder(void) {
    return 2;
}

// Adds the bytes as unsigned values, so "AB" gives 65 + 66 = 131; null and empty text give 0.
int ksm_sumstring(const char *s) {
    uint32_t sum = 0;
    if (s)
        for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p)
            sum += *p;
    return static_cast<int>(sum);
}

int32_t convert_int(unsigned char *bytes) {
    // The value is taken before the swaps reverse the caller's four bytes in place, so a second
    // call on the same buffer reads a different number.
    uint32_t v = kestrum::le::get32(bytes);
    std::swap(bytes[0], bytes[3]);
    std::swap(bytes[1], bytes[2]);
    return static_cast<int32_t>(v);
}

float convert_float(const unsigned char *bytes) {
    uint32_t bits = static_cast<uint32_t>(vax_bits(bytes, 2));
    int exponent = static_cast<int>((bits >> 23) & 0xff);
    if (exponent == 0)
        return 0.0f;
    // The leading mantissa bit is not stored: 0.5 stands for it and the 23 stored bits add up to
    // just under 0.5 more. For 0x40800000 the exponent is 129 and the result 0.5 * 2^1 = 1.
    float mantissa = 0.5f + static_cast<float>(bits & 0x7fffff) / 16777216.0f;
    float v = std::ldexp(mantissa, exponent - 128);
    return (bits >> 31) ? -v : v;
}

double convert_D_double(const unsigned char *bytes) {
    uint64_t bits = vax_bits(bytes, 4);
    int exponent = static_cast<int>((bits >> 55) & 0xff);
    if (exponent == 0)
        return 0.0;
    // The 55 stored bits are more than a double holds, so the lowest ones may be rounded away.
    double mantissa = 0.5 + std::ldexp(static_cast<double>(bits & ((1ULL << 55) - 1)), -56);
    double v = std::ldexp(mantissa, exponent - 128);
    return (bits >> 63) ? -v : v;
}

double convert_G_double(const unsigned char *bytes) {
    uint64_t bits = vax_bits(bytes, 4);
    // Eleven exponent bits instead of eight, hence the bias of 1024: the bytes 10 40 followed by
    // zeros give exponent 1025 and the value 1.
    int exponent = static_cast<int>((bits >> 52) & 0x7ff);
    if (exponent == 0)
        return 0.0;
    double mantissa = 0.5 + std::ldexp(static_cast<double>(bits & ((1ULL << 52) - 1)), -53);
    double v = std::ldexp(mantissa, exponent - 1024);
    return (bits >> 63) ? -v : v;
}

} // extern "C"

// Reads a decimal point whatever locale the process has set; only if the "C" locale cannot be made
// does the current one decide.
extern "C" double ksm_strtod_c(const char *text, char **end) {
    // Made once and never freed: every thread may read with it.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (c_locale == static_cast<locale_t>(nullptr))
        return std::strtod(text, end);
    return strtod_l(text, end, c_locale);
}
