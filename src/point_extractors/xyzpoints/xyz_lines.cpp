/*
 * Cuts lines of text into tokens and turns them into coordinates and heights. Both parsers strip
 * the line end, walk the tokens from left to right and report the outcome as a LineResult without
 * recording an error; record_failure makes the error from that result when the caller wants one.
 * Lines are read with their line end still attached, which is why the test for blank lines accepts
 * those characters too. Nothing is kept between calls.
 */
#include "xyz_lines.h"

#include "kestrum/platform/error_codes.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace xyzpoints {

namespace {

constexpr const char *kSeparators = " ,\t";

// The next token from p, or false at the end of the line.
bool next_token(const char *&p, const char *&start, const char *&end) {
    // A run of separators counts as one, so "1,,2" holds two tokens and a column cannot be left
    // empty.
    p += std::strspn(p, kSeparators);
    if (*p == '\0')
        return false;
    start = p;
    p += std::strcspn(p, kSeparators);
    end = p;
    return true;
}

// A decimal number from the token's start; what follows it is ignored.
bool number(const char *start, const char *end, double &value) {
    // std::from_chars accepts no leading plus, so it is dropped: "+5" reads as 5. The plus stays
    // in "+-5" and in a lone "+", and both are then refused.
    if (start < end && *start == '+' && end - start > 1 && start[1] != '-')
        ++start;
    const auto r = std::from_chars(start, end, value, std::chars_format::general);
    return r.ec == std::errc() && std::isfinite(value);
}

} // namespace

std::string without_line_end(const char *line) {
    size_t n = std::strlen(line);
    // The newline has to go first, because the carriage return of "\r\n" stands before it. A last
    // line without a line end stays whole.
    if (n > 0 && line[n - 1] == '\n')
        --n;
    if (n > 0 && line[n - 1] == '\r')
        --n;
    return std::string(line, n);
}

bool is_comment_or_blank(const char *line) {
    return line[0] == '#' || line[std::strspn(line, " \t\r\n")] == '\0';
}

LineResult parse_line(const char *line, int band, double &x, double &y, double &z) {
    const std::string text = without_line_end(line);
    const char *p = text.c_str(), *start, *end;
    if (!next_token(p, start, end))
        return LineResult::missing;
    if (!number(start, end, x))
        return LineResult::not_a_number;
    if (!next_token(p, start, end))
        return LineResult::missing;
    if (!number(start, end, y))
        return LineResult::not_a_number;
    if (band < 1)
        return LineResult::missing;
    // Steps over the columns before the wanted one without checking them: "1 2 a 7" with band 2
    // gives z = 7, though count_columns refuses that line.
    for (int k = 0; k < band; ++k)
        if (!next_token(p, start, end))
            return LineResult::missing;
    return number(start, end, z) ? LineResult::ok : LineResult::not_a_number;
}

LineResult count_columns(const char *line, int &columns) {
    const std::string text = without_line_end(line);
    const char *p = text.c_str(), *start, *end;
    double value;
    // An empty line holds only its line end, which is no number.
    if (text.find_first_not_of(kSeparators) == std::string::npos)
        return LineResult::not_a_number;
    // The two coordinates must be present and numeric, but are not counted: "10 20 5 6" has 2
    // columns.
    for (int k = 0; k < 2; ++k) {
        if (!next_token(p, start, end))
            return LineResult::missing;
        if (!number(start, end, value))
            return LineResult::not_a_number;
    }
    columns = 0;
    while (next_token(p, start, end)) {
        if (!number(start, end, value))
            return LineResult::not_a_number;
        ++columns;
    }
    return LineResult::ok;
}

int record_failure(LineResult result) {
    constexpr const char *kFormat = "\nFormat is x_coord<[sp,comma, or tab]>y_coord<[sp,comma, or "
                                    "tab>height <nl>";
    const std::string why = result == LineResult::missing
                                ? "Incorrect format - Could not get coordinate."
                                : "Incorrect format - String is not a number.";
    return kss_error::extractor_error((why + kFormat).c_str());
}

bool next_line(FILE *file, char *buffer) {
    return std::fgets(buffer, kLineSize, file) != nullptr;
}

} // namespace xyzpoints
