// The formula scanner. Numbers have no exponent notation: 1e5 is the integer 1 followed by the
// name e5. A carriage return is not white space, so text holding one does not parse.

#include "formula_lexer.h"

#include "kestrum/formula/expr.h"
#include "kestrum/util/numbers.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

namespace kestrum::formula {

namespace {

// The operators of one character, whatever character follows them.
struct CharOperator {
    char c;
    int32_t op;
};
constexpr CharOperator kCharOperators[] = {{'*', OP_MULTIPLY}, {'/', OP_DIVIDE}, {'+', OP_ADD},
                                           {'-', OP_SUBTRACT}, {'%', OP_MODULO}, {'=', OP_EQUAL}};

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_name_char(char c) {
    return is_letter(c) || is_digit(c) || c == '_';
}

bool starts_with_ci(const char *s, size_t length, const char *prefix) {
    size_t n = std::strlen(prefix);
    return length >= n && strncasecmp(s, prefix, n) == 0;
}

struct Keyword {
    const char *name;
    Tok type;
    int32_t value;
};

const Keyword keywords[] = {
    {"SIGMA", Tok::Sigma, 0},         {"IF", Tok::If, 0},
    {"THEN", Tok::Then, 0},           {"ELSE", Tok::Else, 0},
    {"AND", Tok::Operator, OP_AND},   {"OR", Tok::Operator, OP_OR},
    {"NOT", Tok::Operator, OP_NOT},   {"ALL", Tok::All, 0},
    {"INREGION", Tok::InRegion, 0},   {"NULL", Tok::Null, 0},
    {"CELLX", Tok::CellX, 0},         {"CELLY", Tok::CellY, 0},
    {"PIXELX", Tok::PixelX, 0},       {"PIXELY", Tok::PixelY, 0},
    {"MAHAL", Tok::Mahal, 0},         {"INPUTVECTOR", Tok::InputVector, 0},
    {"USERSTATS", Tok::UserStats, 0}, {"ISNULL", Tok::IsNull, 0},
};

// Reference tokens in the order of their rules: a prefix and a decimal number from 1 up.
struct Reference {
    const char *prefix;
    Tok type;
};
const Reference references[] = {
    {"INPUT", Tok::Input},   {"I", Tok::Input},  {"BAND", Tok::Band},       {"B", Tok::Band},
    {"REGION", Tok::Region}, {"R", Tok::Region}, {"DATASET", Tok::Dataset}, {"D", Tok::Dataset},
};

// Every name the scanner knows, upper case and sorted, with its token: keywords first in the
// classification order, then dataset constants, symbolic constants and functions.
struct Name {
    std::string text;
    Tok type;
    int32_t value;
};

const std::vector<Name> &known_names() {
    static const std::vector<Name> names = [] {
        std::vector<Name> n;
        auto add = [&n](const char *text, Tok type, int32_t value) {
            const bool taken =
                std::any_of(n.begin(), n.end(), [text](const Name &x) { return x.text == text; });
            if (!taken) // a name of an earlier class wins
                n.push_back(Name{text, type, value});
        };
        for (const Keyword &k : keywords)
            add(k.name, k.type, k.value);
        add("NRLINES", Tok::DsConst, 2);
        for (int t = 1; t <= 27; ++t)
            add(dctype_text(t), Tok::DsConst, t);
        for (int t = 1; t <= 2; ++t)
            add(sctype_text(t), Tok::SymConst, t);
        for (int t = 1; t <= FUNCTION_WBALANCE; ++t)
            add(fftype_text(t), Tok::Function, t);
        std::sort(n.begin(), n.end(), [](const Name &a, const Name &b) { return a.text < b.text; });
        return n;
    }();
    return names;
}

// Classifies a name: keyword, dataset constant, symbolic constant, function or identifier.
void classify(Token &t) {
    char upper[16];
    t.type = Tok::Identifier;
    if (t.length >= sizeof upper)
        return;
    for (size_t i = 0; i < t.length; ++i) {
        const char c = t.text[i];
        upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    const std::string_view name(upper, t.length);
    const std::vector<Name> &names = known_names();
    auto it = std::lower_bound(names.begin(), names.end(), name,
                               [](const Name &a, std::string_view b) { return a.text < b; });
    if (it != names.end() && it->text == name) {
        t.type = it->type;
        t.value = it->value;
    }
}

// The value of a run of digits, or -1 when it passes the range of a 32-bit integer.
int64_t digits_value(const char *s, size_t length) {
    int64_t v = 0;
    for (size_t i = 0; i < length; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > INT32_MAX)
            return -1;
    }
    return v;
}

} // namespace

Token Lexer::scan() {
    const char *s = text_;
    for (;;) {
        char c = s[at_];
        if (c == ' ' || c == '\t' || c == '\n')
            ++at_;
        else
            break;
    }
    Token t;
    t.text = s + at_;
    const char c = s[at_];
    if (c == '\0') {
        t.type = Tok::End;
        t.length = 0;
        return t;
    }
    auto finish = [&](Tok type, size_t length) {
        t.type = type;
        t.length = length;
        at_ += length;
        return t;
    };

    if (c == '\'') {
        size_t end = at_ + 1;
        while (s[end] != '\0' && s[end] != '\'' && s[end] != '\n')
            ++end;
        if (s[end] == '\'')
            return finish(Tok::String, end + 1 - at_);
        t.value = static_cast<unsigned char>(c);
        return finish(Tok::Char, 1);
    }

    if (is_letter(c)) {
        size_t length = 0;
        while (is_name_char(s[at_ + length]))
            ++length;
        const char *w = s + at_;
        // The placeholders are longer than the names they start with.
        if (starts_with_ci(w, length + 1, "INPUT?") && length == 5)
            return finish(Tok::Placeholder, 6);
        if (length == 1 && (c == 'I' || c == 'i') && s[at_ + 1] == '?')
            return finish(Tok::Placeholder, 2);
        // A reference ties with the name of the same length and wins, being listed first.
        for (const Reference &r : references) {
            const size_t p = std::strlen(r.prefix);
            if (length <= p || !starts_with_ci(w, length, r.prefix) || w[p] < '1' || w[p] > '9')
                continue;
            size_t digits = 0;
            while (is_digit(w[p + digits]))
                ++digits;
            if (p + digits != length)
                continue;
            int64_t v = digits_value(w + p, digits);
            if (v < 0)
                return finish(Tok::BadNumber, length);
            t.value = static_cast<int32_t>(v);
            return finish(r.type, length);
        }
        t.length = length;
        classify(t);
        at_ += length;
        return t;
    }

    if (is_digit(c)) {
        size_t digits = 0;
        while (is_digit(s[at_ + digits]))
            ++digits;
        if (s[at_ + digits] == '.') {
            size_t length = digits + 1;
            while (is_digit(s[at_ + length]))
                ++length;
            t.real = ksm_strtod_c(s + at_, nullptr);
            return finish(Tok::Real, length);
        }
        int64_t v = digits_value(s + at_, digits);
        if (v < 0) {
            // Too large for an integer: the same number as a real, not a wrapped integer.
            t.real = ksm_strtod_c(s + at_, nullptr);
            return finish(Tok::Real, digits);
        }
        t.value = static_cast<int32_t>(v);
        t.real = static_cast<double>(v);
        return finish(Tok::Integer, digits);
    }

    if (c == '.') {
        if (s[at_ + 1] == '.')
            return finish(Tok::Range, 2);
        if (is_digit(s[at_ + 1])) {
            size_t length = 1;
            while (is_digit(s[at_ + length]))
                ++length;
            t.real = ksm_strtod_c(s + at_, nullptr);
            return finish(Tok::Real, length);
        }
    }

    for (const CharOperator &o : kCharOperators)
        if (c == o.c) {
            t.value = o.op;
            return finish(Tok::Operator, 1);
        }
    const char d = s[at_ + 1];
    switch (c) {
    case '!':
        if (d == '=') {
            t.value = OP_NOT_EQUAL;
            return finish(Tok::Operator, 2);
        }
        break;
    case '<':
        if (d == '>') {
            t.value = OP_NOT_EQUAL;
            return finish(Tok::Operator, 2);
        }
        t.value = d == '=' ? OP_LESS_EQUAL : OP_LESS;
        return finish(Tok::Operator, d == '=' ? 2 : 1);
    case '>':
        t.value = d == '=' ? OP_GREATER_EQUAL : OP_GREATER;
        return finish(Tok::Operator, d == '=' ? 2 : 1);
    default:
        break;
    }
    t.value = static_cast<unsigned char>(c);
    return finish(Tok::Char, 1);
}

Token Lexer::next() {
    current_ = scan();
    return current_;
}

} // namespace kestrum::formula
