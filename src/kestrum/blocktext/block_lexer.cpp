// Token reader of the block text format and the message reports of a parse.
//
// Tokens, by the longest match at the current position (ties go to the earlier rule):
//   "#" to the line end                    comment, skipped
//   Ddd Mmm dd hh:mm:ss GMT yyyy           date (names in any case, blanks between fields)
//   [+-]INF, [+-]NAN                       real (infinity, not a number), in any case
//   letter (letter | digit | "_")*         word; "begin" and "end" in any case are keywords
//   [+-]d+ ":" [+-]d+ ":" [+-]seconds      angle (seconds: d+ | d+ "." d* | "." d+)
//   [+-]d+                                 integer
//   d+ (":" d+)+                           band list of 2 or 4 and more fields
//   [+-](d+ "." d* | "." d+ | d+) [exp]    real (plain digits need the exponent)
//   "..."                                  string; \" \\ and \<hh> (a byte in hex) are escapes
//   "{" "}" "=" ","                        themselves
//   blanks                                 skipped
//   LF, CR LF                              line end (not a token inside a list)
//   anything else                          a single-character token that no rule accepts
//
// Bytes of 0x80 and above (UTF-8, or the bytes of a file name in any other encoding) are text
// inside strings and comments; anywhere else, like control bytes other than BS, TAB, LF, VT, FF
// and CR, they mark the input as binary.

#include "block_state.h"

#include "kestrum/blocktext/block_format.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"
#include "kestrum/platform/whole_file.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace kestrum::block {
namespace {

std::vector<std::unique_ptr<ParseState>> parses;

// A stream's buffer keeps the current and the previous line for messages; text before them is
// dropped once this much has gathered.
constexpr size_t compact_threshold = 1 << 16;
constexpr size_t near_text_limit = 20;
constexpr size_t line_text_limit = 199;
constexpr size_t raw_string_keep = 64; // enough of a string's raw text for "Near"

inline bool is_text_byte(int c) {
    return (c >= 0x20 && c <= 0x7e) || (c >= 8 && c <= 13);
}
inline bool is_hex_digit(int c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline int hex_value(int c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}
inline bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
inline bool is_letter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool is_blank(int c) {
    return c == ' ' || c == '\t';
}
inline bool is_sign(int c) {
    return c == '+' || c == '-';
}
inline int lower(int c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

int stream_byte(ParseState &s, size_t at) {
    while (at >= s.buffer_base + s.buffer.size()) {
        if (s.stream_eof)
            return -1;
        int c = getc(s.stream);
        if (c == EOF) {
            s.stream_eof = true;
            return -1;
        }
        s.buffer.push_back(static_cast<char>(c));
    }
    return static_cast<unsigned char>(s.buffer[at - s.buffer_base]);
}

inline int byte_at(ParseState &s, size_t at) {
    if (s.data)
        return at < s.size ? s.data[at] : -1;
    return stream_byte(s, at);
}

inline int peek(ParseState &s, size_t k) {
    return byte_at(s, s.pos + k);
}

// Pointer to input offset `at`; the bytes up to the last one peeked are contiguous.
inline const char *pointer_to(ParseState &s, size_t at) {
    if (s.data)
        return reinterpret_cast<const char *>(s.data) + at;
    return s.buffer.data() + (at - s.buffer_base);
}

void start_new_line(ParseState &s) {
    ++s.line;
    s.previous_line_start = s.line_start;
    s.line_start = s.pos;
    if (!s.data && s.previous_line_start - s.buffer_base > compact_threshold) {
        s.buffer.erase(0, s.previous_line_start - s.buffer_base);
        s.buffer_base = s.previous_line_start;
    }
}

// Takes one character. A byte that is not text (bytes of 0x80 and above are text inside strings
// and comments) marks the input as binary; from a memory text or a file read whole it is
// reported, read as a blank, and ends the input.
int take(ParseState &s, bool in_text = false) {
    int c = peek(s, 0);
    if (c < 0)
        return -1;
    ++s.pos;
    ++s.chars_read;
    if (!is_text_byte(c) && !(in_text && c >= 0x80)) {
        s.binary = true;
        if (!s.stream) {
            rf_report_error("Error in file.");
            s.size = s.pos;
            return ' ';
        }
    } else if (c == '\n') {
        start_new_line(s);
    }
    return c;
}

// Skips n characters of a token that holds neither line feeds nor non-text bytes.
inline void skip(ParseState &s, size_t n) {
    s.pos += n;
    s.chars_read += n;
}

size_t count_digits(ParseState &s, size_t k) {
    size_t n = 0;
    while (is_digit(peek(s, k + n)))
        ++n;
    return n;
}

size_t count_blanks(ParseState &s, size_t k) {
    size_t n = 0;
    while (is_blank(peek(s, k + n)))
        ++n;
    return n;
}

bool matches_name(ParseState &s, size_t k, const char *const *names, int count) {
    int a = lower(peek(s, k)), b = lower(peek(s, k + 1)), c = lower(peek(s, k + 2));
    for (int i = 0; i < count; ++i)
        if (a == names[i][0] && b == names[i][1] && c == names[i][2])
            return true;
    return false;
}

bool matches_word(ParseState &s, size_t k, const char *word) {
    for (size_t i = 0; word[i]; ++i)
        if (lower(peek(s, k + i)) != word[i])
            return false;
    return true;
}

size_t match_date(ParseState &s) {
    static const char *const days[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    static const char *const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    size_t k = 0;
    if (!matches_name(s, k, days, 7))
        return 0;
    k += 3;
    size_t b = count_blanks(s, k);
    if (b == 0)
        return 0;
    k += b;
    if (!matches_name(s, k, months, 12))
        return 0;
    k += 3;
    b = count_blanks(s, k);
    if (b == 0)
        return 0;
    k += b;
    if (is_digit(peek(s, k)) && is_digit(peek(s, k + 1)))
        k += 2;
    else if (is_digit(peek(s, k)) && peek(s, k - 1) == ' ')
        k += 1;
    else
        return 0;
    b = count_blanks(s, k);
    if (b == 0)
        return 0;
    k += b;
    for (int field = 0; field < 3; ++field) {
        if (!is_digit(peek(s, k)) || !is_digit(peek(s, k + 1)))
            return 0;
        k += 2;
        if (field < 2) {
            if (peek(s, k) != ':')
                return 0;
            ++k;
        }
    }
    b = count_blanks(s, k);
    if (b == 0 || !matches_word(s, k + b, "gmt"))
        return 0;
    k += b + 3;
    b = count_blanks(s, k);
    if (b == 0)
        return 0;
    k += b;
    if (count_digits(s, k) < 4)
        return 0;
    return k + 4;
}

// Infinity or not-a-number, as the writer prints them ("%G": INF, -INF, NAN, -NAN).
size_t match_special_real(ParseState &s) {
    size_t k = is_sign(peek(s, 0)) ? 1 : 0;
    return matches_word(s, k, "inf") || matches_word(s, k, "nan") ? k + 3 : 0;
}

size_t match_word(ParseState &s) {
    if (!is_letter(peek(s, 0)))
        return 0;
    size_t k = 1;
    for (int c = peek(s, k); is_letter(c) || is_digit(c) || c == '_'; c = peek(s, ++k)) {
    }
    return k;
}

size_t match_angle(ParseState &s) {
    size_t k = 0;
    for (int field = 0; field < 2; ++field) {
        if (is_sign(peek(s, k)))
            ++k;
        size_t d = count_digits(s, k);
        if (d == 0 || peek(s, k + d) != ':')
            return 0;
        k += d + 1;
    }
    if (is_sign(peek(s, k)))
        ++k;
    size_t d = count_digits(s, k);
    if (d > 0) {
        k += d;
        if (peek(s, k) == '.')
            k += 1 + count_digits(s, k + 1);
        return k;
    }
    if (peek(s, k) == '.' && is_digit(peek(s, k + 1)))
        return k + 1 + count_digits(s, k + 1);
    return 0;
}

size_t match_integer(ParseState &s) {
    size_t k = is_sign(peek(s, 0)) ? 1 : 0;
    size_t d = count_digits(s, k);
    return d ? k + d : 0;
}

// Two, or four and more, fields: three fields are an angle.
size_t match_band_list(ParseState &s) {
    size_t k = count_digits(s, 0);
    if (k == 0)
        return 0;
    int fields = 1;
    size_t end_of_second = 0;
    while (peek(s, k) == ':' && is_digit(peek(s, k + 1))) {
        k += 1 + count_digits(s, k + 1);
        if (++fields == 2)
            end_of_second = k;
    }
    if (fields < 2)
        return 0;
    return fields == 3 ? end_of_second : k;
}

size_t match_real(ParseState &s) {
    size_t k = is_sign(peek(s, 0)) ? 1 : 0;
    size_t whole = count_digits(s, k);
    k += whole;
    bool point = false;
    if (peek(s, k) == '.') {
        size_t fraction = count_digits(s, k + 1);
        if (whole == 0 && fraction == 0)
            return 0;
        k += 1 + fraction;
        point = true;
    } else if (whole == 0) {
        return 0;
    }
    int e = peek(s, k);
    if (e == 'e' || e == 'E') {
        size_t j = k + 1;
        if (is_sign(peek(s, j)))
            ++j;
        size_t d = count_digits(s, j);
        if (d > 0)
            return j + d;
    }
    return point ? k : 0;
}

Tok finish(ParseState &s, Tok kind, size_t start) {
    s.token = kind;
    s.text.assign(pointer_to(s, start), s.pos - start);
    return kind;
}

// A byte written as \<hh> (two hex digits): the writer's form for control bytes, which the
// text of a string cannot hold as they are. -1 when no such escape follows the backslash.
int escaped_byte(ParseState &s) {
    if (peek(s, 0) != '<' || !is_hex_digit(peek(s, 1)) || !is_hex_digit(peek(s, 2)) ||
        peek(s, 3) != '>')
        return -1;
    int byte = hex_value(peek(s, 1)) * 16 + hex_value(peek(s, 2));
    return byte == 0 ? -1 : byte;
}

Tok read_string(ParseState &s) {
    int start_line = s.line;
    s.text.assign(1, '"');
    take(s);
    auto keep_raw = [&](int c) {
        if (s.text.size() < raw_string_keep)
            s.text.push_back(static_cast<char>(c));
    };
    for (;;) {
        if (peek(s, 0) < 0) {
            if (!(s.binary && !s.stream)) {
                char message[80];
                snprintf(message, sizeof message, "Unterminated string starting on line %d",
                         start_line);
                s.token = Tok::String;
                rf_report_error(message);
            }
            break;
        }
        int c = take(s, true);
        keep_raw(c);
        if (c == '"')
            break;
        if (c == '\\') {
            int n = peek(s, 0);
            if (n == '"' || n == '\\') {
                keep_raw(take(s));
                s.value.push_back(static_cast<char>(n));
            } else if (int byte = escaped_byte(s); byte > 0) {
                for (int i = 0; i < 4; ++i)
                    keep_raw(take(s));
                s.value.push_back(static_cast<char>(byte));
            } else {
                s.value.push_back('\\');
            }
        } else if (c != '\r') {
            s.value.push_back(static_cast<char>(c));
        }
    }
    s.token = Tok::String;
    return Tok::String;
}

} // namespace

ParseState *current_parse() {
    return parses.empty() ? nullptr : parses.back().get();
}

int parse_error_count() {
    ParseState *s = current_parse();
    return s && s->errors ? *s->errors : 0;
}

Tok next_token() {
    ParseState &s = *current_parse();
    s.value.clear();
    for (;;) {
        int c = peek(s, 0);
        if (c < 0) {
            if (s.chars_read == 0)
                s.binary = true; // no character at all: reported as a 0-length file
            s.token = Tok::EndOfInput;
            s.text.clear();
            return s.token;
        }
        if (is_blank(c)) {
            skip(s, 1);
            continue;
        }
        if (c == '#') {
            while ((c = peek(s, 0)) >= 0 && c != '\n')
                take(s, true);
            continue;
        }
        if (c == '\n' || (c == '\r' && peek(s, 1) == '\n')) {
            size_t start = s.pos;
            if (c == '\r')
                skip(s, 1);
            take(s);
            if (s.list_mode)
                continue;
            s.token = Tok::LineEnd;
            s.text.assign(start == s.pos - 2 ? "\r\n" : "\n");
            return s.token;
        }
        break;
    }

    size_t start = s.pos;
    int c = peek(s, 0);
    switch (c) {
    case '"':
        return read_string(s);
    case '{':
        skip(s, 1);
        s.list_mode = true;
        return finish(s, Tok::ListOpen, start);
    case '}':
        skip(s, 1);
        s.list_mode = false;
        return finish(s, Tok::ListClose, start);
    case '=':
        skip(s, 1);
        return finish(s, Tok::Equals, start);
    case ',':
        skip(s, 1);
        return finish(s, Tok::Comma, start);
    default:
        break;
    }

    size_t best = 0;
    Tok kind = Tok::Other;
    auto consider = [&](size_t length, Tok k) {
        if (length > best) {
            best = length;
            kind = k;
        }
    };
    if (is_letter(c)) {
        consider(match_date(s), Tok::Date);
        consider(match_special_real(s), Tok::Real);
        consider(match_word(s), Tok::Word);
    } else if (is_digit(c) || is_sign(c) || c == '.') {
        if (is_sign(c))
            consider(match_special_real(s), Tok::Real);
        consider(match_angle(s), Tok::Angle);
        consider(match_integer(s), Tok::Integer);
        consider(match_band_list(s), Tok::BandList);
        consider(match_real(s), Tok::Real);
    }
    if (best == 0) {
        int taken = take(s);
        if (s.binary && !s.stream)
            return next_token(); // read as a blank; the input has ended
        s.token = Tok::Other;
        s.text.assign(1, static_cast<char>(taken));
        return s.token;
    }
    skip(s, best);
    finish(s, kind, start);
    if (kind == Tok::Word) {
        if (best == 5 && KSS_strncasecmp(s.text.c_str(), "begin", 5) == 0)
            s.token = Tok::Begin;
        else if (best == 3 && KSS_strncasecmp(s.text.c_str(), "end", 3) == 0)
            s.token = Tok::End;
    }
    return s.token;
}

} // namespace kestrum::block

using kestrum::block::parses;
using kestrum::block::ParseState;

extern "C" {

int KSS_init_lexer(int mode, int *error_count, const char *name, const char *text) {
    auto s = std::make_unique<ParseState>();
    s->mode = mode;
    s->errors = error_count;
    if (error_count)
        *error_count = 0;
    s->token = kestrum::block::Tok::EndOfInput;
    switch (mode) {
    case KSS_LEX_STREAM:
        if (!name)
            return 0;
        if (strcmp(name, "-") == 0) {
            s->stream = stdin;
            s->is_stdin = true;
        } else {
            s->stream = fopen(name, "r");
            if (!s->stream)
                return 0;
        }
        s->name = name;
        break;
    case KSS_LEX_MEMORY:
        if (!text)
            return 0;
        s->data = reinterpret_cast<const unsigned char *>(text);
        s->size = s->full_size = strlen(text);
        break;
    case KSS_LEX_MAPPED: {
        // Headers are small: the text is read whole, so that a file that another process
        // shortens meanwhile can only fail the read, never end the process with a signal.
        if (!name || !kestrum::read_whole_file(name, s->owned_text, 0xFFFFFFFFu) ||
            s->owned_text.empty())
            return 0;
        s->data = reinterpret_cast<const unsigned char *>(s->owned_text.data());
        const void *nul = memchr(s->data, 0, s->owned_text.size());
        s->size = nul ? static_cast<size_t>(static_cast<const unsigned char *>(nul) - s->data)
                      : s->owned_text.size();
        if (s->size == 0)
            s->size = 1; // a NUL as the very first byte is binary, not an empty file
        s->full_size = s->size;
        s->name = name;
        break;
    }
    default:
        return 0;
    }
    parses.push_back(std::move(s));
    return 1;
}

void KSS_finalise_lexer(void) {
    if (parses.empty())
        return;
    ParseState &s = *parses.back();
    if (s.stream && !s.is_stdin)
        fclose(s.stream);
    parses.pop_back();
}

int rf_check_file(void) {
    return kestrum::block::current_parse() != nullptr;
}

void rf_report_error(const char *message) {
    using kestrum::block::Tok;
    ParseState *s = kestrum::block::current_parse();
    if (!s)
        return;
    if (s->errors)
        ++*s->errors;
    if (s->messages.size() >= kestrum::block::max_message_text)
        return;
    std::string r = "ERROR: ";
    r += message ? message : "";
    r += '\n';
    bool named = s->mode != KSS_LEX_MEMORY;
    if (named) {
        r += "    Source file: ";
        r += s->is_stdin ? "standard input" : s->name;
        r += '\n';
    }
    int line = s->line - (s->token == Tok::LineEnd ? 1 : 0);
    r += "    Line number: " + std::to_string(line) + "\n";
    if (named && !s->is_stdin) {
        size_t at = line == s->line ? s->line_start : s->previous_line_start;
        std::string text;
        auto quoted_byte = [s](size_t i) {
            if (s->data)
                return i < s->full_size ? static_cast<int>(s->data[i]) : -1;
            return kestrum::block::byte_at(*s, i);
        };
        for (int c = quoted_byte(at);
             c >= 0 && c != '\n' && c != '\r' && text.size() < kestrum::block::line_text_limit;
             c = quoted_byte(++at))
            text.push_back(static_cast<char>(c));
        if (!text.empty())
            r += "    Line       : " + text + "\n";
    }
    size_t near = s->text.find_first_of("\r\n");
    std::string near_text = s->text.substr(
        0, std::min<size_t>({near, s->text.size(), kestrum::block::near_text_limit}));
    if (!near_text.empty())
        r += "    Near       : \"" + near_text + "\"\n";
    s->messages.append(r, 0, kestrum::block::max_message_text - s->messages.size());
}

void append_parser_error_to_KSS_error(void) {
    ParseState *s = kestrum::block::current_parse();
    if (!s)
        return;
    kestrum::MutexGuard guard(csect);
    if (!KSS_error.text)
        return;
    size_t length = strlen(KSS_error.text);
    size_t room = KSS_ERRTEXT_SIZE - 1 > length ? KSS_ERRTEXT_SIZE - 1 - length : 0;
    std::string tail = "\n" + s->messages;
    size_t n = std::min(room, tail.size());
    memcpy(KSS_error.text + length, tail.data(), n);
    KSS_error.text[length + n] = '\0';
}

} // extern "C"
