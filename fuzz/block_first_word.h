#pragma once
// The first word of a block text after blank lines and comments: the name of the block the
// text opens, so that a fuzz target can pick its reader by it. Empty when the text starts with
// anything else.

#include <cctype>
#include <string>

inline std::string block_first_word(const std::string &text) {
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '#') {
            while (i < text.size() && text[i] != '\n')
                ++i;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else {
            break;
        }
    }
    size_t start = i;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
        ++i;
    return text.substr(start, i - start);
}
