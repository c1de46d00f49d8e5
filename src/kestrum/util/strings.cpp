// String copies and edits of the core library.

#include "kestrum/util/strings.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using kestrum::text::set_out;

struct ExtType {
    const char *ext;
    int type;
};
// The extensions keep their dot because KSS_filetype_from_ext compares the whole string it is
// given with them.
constexpr ExtType kFileTypes[] = {{".alg", 0},   {".frm", 1},  {".ker", 2},  {".lut", 3},
                                  {".kss", 4},   {".ksv", 5},  {".hc", 6},   {".ps", 8},
                                  {".stats", 9}, {".map", 10}, {".ldd", 11}, {".sym", 12},
                                  {".dtp", 13},  {".dcf", 14}, {".dig", 15}};

char *save(const std::string &s) {
    return strsave(s.c_str());
}

// The cast matters: isspace is undefined for a negative char, which bytes above 127 can be.
bool is_space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Position of KSS_expanded_strtok between calls (one tokenisation at a time, as documented).
char *strtok_position = nullptr;

} // namespace

extern "C" {

// Copies s into a block with extra spare bytes, so the caller can append in place: "abc" with 4
// gets 8 bytes, terminator included. A null s counts as empty and a negative extra as 0.
char *strsaveplus(const char *s, int extra) {
    size_t len = s ? strlen(s) : 0;
    size_t room = len + 1 + (extra > 0 ? static_cast<size_t>(extra) : 0);
    auto *r = static_cast<char *>(malloc_or_die(room));
    if (len)
        memcpy(r, s, len);
    r[len] = '\0';
    return r;
}

char *strsave_strip_ext(const char *name) {
    if (!name)
        return nullptr;
    const char *dot = strrchr(name, '.');
    // Only the last dot counts, so "a.b.c" gives "a.b". A name whose only dot comes first, such as
    // ".rc", is copied whole.
    if (!dot || dot == name)
        return strsave(name);
    return save(std::string(name, static_cast<size_t>(dot - name)));
}

int string_is_blank(const char *s) {
    if (!s)
        return 1;
    for (; *s; ++s)
        if (!is_space(*s))
            return 0;
    return 1;
}

// Keeps letters, digits, punctuation, spaces and tabs, and drops the rest, such as newlines and
// control characters. The target needs room for the whole source and its terminator; a null source
// gives an empty string.
char *strcpylint(char *target, const char *source) {
    if (!target)
        return target;
    char *w = target;
    if (source)
        for (; *source; ++source) {
            unsigned char c = static_cast<unsigned char>(*source);
            if (std::isalnum(c) || std::ispunct(c) || c == ' ' || c == '\t')
                *w++ = *source;
        }
    *w = '\0';
    return target;
}

char *strip_whitespace(char *s) {
    if (s)
        strip_whitespace2(s);
    return s;
}

// Removes whitespace everywhere, inside the text too: "a b " becomes "ab" and the result is 2. The
// null check is made in strip_whitespace, so s must not be null here.
int strip_whitespace2(char *s) {
    char *w = s;
    int removed = 0;
    for (const char *r = s; *r; ++r) {
        if (is_space(*r))
            ++removed;
        else
            *w++ = *r;
    }
    *w = '\0';
    return removed;
}

// Trims both ends in place and leaves inner blanks alone. The pointer returned is the one passed
// in, so a caller that allocated the string can still free it by that pointer.
char *KSS_stripblanks(char *s) {
    if (!s)
        return s;
    size_t n = strlen(s);
    while (n > 0 && is_space(s[n - 1]))
        s[--n] = '\0';
    size_t lead = 0;
    while (lead < n && is_space(s[lead]))
        ++lead;
    // The ranges overlap, hence memmove, and the extra byte carries the terminator along. For "
    // ab " the first loop leaves n at 4, lead is 2, and 3 bytes move.
    if (lead)
        memmove(s, s + lead, n - lead + 1);
    return s;
}

// Appends what fits and returns the place in source where copying stopped, so a non-empty
// remainder tells the caller the text was cut. With "ab" in a buffer of 5 and source "xyz", len is
// 2 and room is 2; "xy" is appended and the result points at "z".
const char *safe_strcat(char *buffer, const char *source, size_t size) {
    if (!buffer || !source)
        return nullptr;
    size_t len = strnlen(buffer, size);
    // Catches a buffer with no terminator within size, and a size of 0, which would make the
    // subtraction below wrap.
    if (len >= size)
        return nullptr;
    size_t room = size - 1 - len;
    size_t n = strnlen(source, room);
    memcpy(buffer + len, source, n);
    buffer[len + n] = '\0';
    return source + n;
}

// Works in place, as the result is never longer than the input. Backslash n and backslash t become
// newline and tab; before another character the backslash is just removed.
char *convert_backquoted_chars(char *s) {
    if (!s)
        return s;
    char *w = s;
    for (const char *r = s; *r; ++r) {
        if (*r != '\\') {
            *w++ = *r;
            continue;
        }
        ++r;
        if (!*r)
            break; // a backslash at the end is dropped
        *w++ = *r == 'n' ? '\n' : *r == 't' ? '\t' : *r;
    }
    *w = '\0';
    return s;
}

// Escapes tab, newline, double quote and backslash so that convert_backquoted_chars restores them.
// A null s gives an allocated empty string.
char *strsave_backquote_chars(const char *s) {
    std::string r;
    if (s)
        for (; *s; ++s) {
            switch (*s) {
            case '\t':
                r += "\\t";
                break;
            case '\n':
                r += "\\n";
                break;
            case '"':
                r += "\\\"";
                break;
            case '\\':
                r += "\\\\";
                break;
            default:
                r += *s;
            }
        }
    return save(r);
}

char *strsave_strip_cr(const char *s) {
    std::string r;
    if (s)
        for (; *s; ++s)
            if (*s != '\r')
                r += *s;
    return save(r);
}

char *quote_string(const char *s) {
    return save("\"" + std::string(s ? s : "") + "\"");
}

char *unquote_string(const char *s) {
    if (!s)
        return nullptr;
    size_t n = strlen(s);
    // A lone quote is both first and last character, so it is handled apart: n - 2 would wrap
    // around.
    if (n >= 1 && s[0] == '"' && s[n - 1] == '"')
        return save(n == 1 ? std::string() : std::string(s + 1, n - 2));
    return strsave(s);
}

char *KSS_toupper(char *s) {
    if (s)
        for (char *p = s; *p; ++p)
            *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return s;
}

char *KSS_tolower(char *s) {
    if (s)
        for (char *p = s; *p; ++p)
            *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return s;
}

char *KSS_strchar_convert(char *s, char from, char to) {
    if (s && from)
        for (char *p = s; *p; ++p)
            if (*p == from)
                *p = to;
    return s;
}

// Replaces the matches from left to right and resumes after each one, so replacement text is not
// searched again: "aaa" with "aa" turned into "b" gives "ba". On a change the old string is freed
// and *variable points to a new one, so other pointers to the old string become invalid.
int KSS_strstr_convert(char **variable, const char *pattern, const char *replacement) {
    // An empty pattern must be refused, because it would match at pos forever without moving on.
    if (!variable || !*variable || !pattern || !*pattern || !replacement)
        return 0;
    std::string text(*variable), out;
    size_t plen = strlen(pattern), pos = 0;
    bool replaced = false;
    for (;;) {
        size_t hit = text.find(pattern, pos);
        if (hit == std::string::npos)
            break;
        out.append(text, pos, hit - pos);
        out += replacement;
        pos = hit + plen;
        replaced = true;
    }
    if (!replaced)
        return 0;
    out.append(text, pos, std::string::npos);
    safe_free(*variable);
    *variable = save(out);
    return 1;
}

// Unlike strtok, it ends a token at each single delimiter, so "a,,b" gives "a", "" and "b", and
// "a," gives "a" and "". Pass the string first and null afterwards. The string is cut up in place
// and must stay alive until null comes back.
char *KSS_expanded_strtok(char *s, const char *delimiters) {
    if (!delimiters)
        return nullptr;
    if (s) {
        if (!*s) {
            strtok_position = nullptr;
            return nullptr;
        }
        strtok_position = s;
    }
    char *start = strtok_position;
    if (!start)
        return nullptr;
    char *end = start + strcspn(start, delimiters);
    if (*end) {
        *end = '\0';
        strtok_position = end + 1;
    } else {
        strtok_position = nullptr;
    }
    return start;
}

char *KSS_expand_env_vars(const char *s) {
    if (!s || !*s)
        return nullptr;
    std::string r;
    for (const char *p = s; *p;) {
        if (*p != '$') {
            r += *p++;
            continue;
        }
        ++p;
        const char *name = p;
        // The name takes as many letters, digits and underscores as follow, so "$DIR_old" asks for
        // DIR_old, not DIR.
        while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_')
            ++p;
        if (p == name) {
            r += '$'; // "$/" and a "$" without a name stay as written
            continue;
        }
        // An unset variable expands to nothing; the rest of the text is kept.
        if (const char *v = getenv(std::string(name, static_cast<size_t>(p - name)).c_str()))
            r += v;
    }
    return save(r);
}

int KSS_filetype_from_ext(const char *ext) {
    if (ext && *ext)
        for (const ExtType &t : kFileTypes)
            if (KSS_strcasecmp(ext, t.ext) == 0)
                return t.type;
    // The result for a null, empty or unlisted extension.
    return 16;
}

// Tries the accepted forms in turn: two quoted strings, two drive paths, then two absolute paths
// joined by a bar. The order matters, since quoted paths may themselves hold colons or bars. The
// outputs are set only on success.
int KSS_dlink_separate_arguments(const char *text, char **first, char **second) {
    if (!text || !*text)
        return kss_error::null_destination();
    if (!first || !second)
        return kss_error::null_destination();
    std::string t(text);
    size_t q[4], nq = 0;
    for (size_t i = 0; i < t.size() && nq < 4; ++i)
        if (t[i] == '"')
            q[nq++] = i;
    if (nq == 4) {
        set_out(first, t.substr(q[0] + 1, q[1] - q[0] - 1));
        set_out(second, t.substr(q[2] + 1, q[3] - q[2] - 1));
        return 0;
    }
    size_t c1 = t.find(':');
    size_t c2 = c1 == std::string::npos ? c1 : t.find(':', c1 + 1);
    // For C:\a|D:\b the second colon is at 6, so the first part is the 4 characters before the bar
    // and the second starts at 5. Requiring at least 3 keeps the first part from being empty.
    if (c2 != std::string::npos && c2 >= 3) {
        // Two drive paths separated by one character: cut before the second drive letter's
        // preceding character.
        set_out(first, t.substr(0, c2 - 2));
        set_out(second, t.substr(c2 - 1));
        return 0;
    }
    // Paths of this system have no drive letters: two absolute paths joined by "|" (as a
    // vector link's dataset and algorithm are) split there.
    const size_t bar = t.find("|/");
    if (bar != std::string::npos && bar > 0) {
        set_out(first, t.substr(0, bar));
        set_out(second, t.substr(bar + 1));
        return 0;
    }
    // Reached only when no form matched; it just picks a more helpful message, and both ways out
    // are errors.
    if (t.find("\\\\") != std::string::npos) {
        std::string msg = "The arguments appear to have UNC style filenames, which are not "
                          "currently supported by Kestrum (" +
                          t + ").";
        return kss_error::command_argument_error(msg.c_str());
    }
    return kss_error::command_argument_error(text);
}

} // extern "C"
