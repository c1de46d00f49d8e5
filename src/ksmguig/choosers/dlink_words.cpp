// The kind of a dynamic-link chooser string and the word splitter of its commands.
#include "dlink_words.h"

#include "kestrum/platform/memory.h"
#include "kestrum/util/strings.h"

#include <cctype>
#include <cstring>

namespace ksmguig {
namespace {

// Compares only the length of the prefix, so whatever follows it does not matter.
bool begins_ci(const char *s, const char *prefix) {
    return KSS_strncasecmp(s, prefix, std::strlen(prefix)) == 0;
}

// The cast is needed because isspace is undefined for negative values, which a plain char above
// 127 may have.
bool blank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

// The order of the tests matters: the "$$" forms come before the single "$", which would otherwise
// take them as fixed values.
int dlink_kind(const char *chooser) {
    if (!chooser || !*chooser)
        return 1;
    if (chooser[0] == '.')
        return chooser[1] == '*' ? 8 : 2;
    if (begins_ci(chooser, "$$ALG"))
        return 4;
    if (begins_ci(chooser, "$$CHOOSER="))
        return 6;
    if (begins_ci(chooser, "$$SCRIPT="))
        return 7;
    if (chooser[0] == '$')
        return 3;
    return 5;
}

const char *dlink_command_text(const char *chooser, int kind) {
    if (!chooser)
        return "";
    if (kind == 6)
        return chooser + std::strlen("$$CHOOSER=");
    if (kind == 7)
        return chooser + std::strlen("$$SCRIPT=");
    return chooser;
}

bool dlink_next_word(const char *text, size_t *pos, std::string *word) {
    size_t p = *pos;
    const size_t n = std::strlen(text);
    while (p < n && blank(text[p]))
        ++p;
    if (p >= n) {
        *pos = p;
        return false;
    }
    word->clear();
    if (text[p] == '"') {
        ++p;
        bool escaped = false;
        size_t start = p;
        // At the first character text[p - 1] is the opening quote, so the look back stays inside
        // the text. A pair of quotes with nothing between them gives an empty word and true.
        while (p < n && !(text[p] == '"' && text[p - 1] != '\\')) {
            if (text[p] == '\\')
                escaped = true;
            ++p;
        }
        word->assign(text + start, p - start);
        if (p < n)
            ++p; // the closing quote
        if (escaped) {
            // The conversion works in place on a C string, hence the temporary copy.
            char *copy = strsave(word->c_str());
            convert_backquoted_chars(copy);
            word->assign(copy);
            safe_free(copy);
        }
    } else {
        size_t start = p;
        while (p < n && !blank(text[p]))
            ++p;
        word->assign(text + start, p - start);
        if (p < n)
            ++p; // the blank that ends it
    }
    *pos = p;
    return true;
}

std::vector<std::string> dlink_words(const char *text, const char *value) {
    std::vector<std::string> words;
    size_t pos = 0;
    std::string w;
    while (text && dlink_next_word(text, &pos, &w)) {
        // The first word, the program or script name, is never replaced. Replacing after the split
        // keeps a value with blanks as one argument.
        if (!words.empty() && KSS_strcasecmp(w.c_str(), "$DEFAULT") == 0)
            w = value ? value : "";
        words.push_back(w);
    }
    return words;
}

} // namespace ksmguig
