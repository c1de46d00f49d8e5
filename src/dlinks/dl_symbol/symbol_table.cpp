/*
 * Turns the symbol link's text inputs into values. parse_index splits each index line with
 * words(), while is_number and assign_columns interpret words that have already been split. The
 * functions share no state, and assign_columns writes only the columns it recognises, so the
 * values already in the caller's Columns stand for the rest.
 */
#include "symbol_table.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <strings.h>

namespace symbol {

std::vector<Symbol> parse_index(const std::string &text) {
    std::vector<Symbol> out;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line); // the header
    while (std::getline(in, line)) {
        const std::vector<std::string> w = words(line);
        // Blank and one-word lines are dropped, and words past the second are ignored, so a file
        // name ends at its first white space.
        if (w.size() >= 2)
            out.push_back({w[0], w[1], false});
    }
    return out;
}

std::vector<std::string> words(const std::string &line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

bool is_number(const std::string &word, double *value) {
    if (word.empty())
        return false;
    char *end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    // strtod has to use up the whole word, so "12pt" fails; "1e999" overflows to infinity and
    // fails as well.
    if (end != word.c_str() + word.size() || !std::isfinite(v))
        return false;
    // Only the forms PostScript reads as numbers: no hexadecimal, infinity or NaN words.
    for (char c : word)
        if (!std::isdigit(static_cast<unsigned char>(c)) && std::strchr("+-.eE", c) == nullptr)
            return false;
    if (value != nullptr)
        *value = v;
    return true;
}

void assign_columns(const std::vector<std::string> &header, Columns *c,
                    std::vector<std::string> *unknown) {
    // Words after the fifth are not looked at. Matching is by prefix and ignores case, so
    // "xcoordinate" sets x; of two matching words the later one wins.
    for (size_t i = 0; i < header.size() && i < 5; ++i) {
        const char *w = header[i].c_str();
        const int at = static_cast<int>(i);
        if (strncasecmp(w, "XCOORD", 6) == 0)
            c->x = at;
        else if (strncasecmp(w, "YCOORD", 6) == 0)
            c->y = at;
        else if (strncasecmp(w, "SYMBOL", 6) == 0)
            c->symbol = at;
        else if (strncasecmp(w, "NAME", 4) == 0)
            c->name = at;
        else if (strncasecmp(w, "SIZE", 4) == 0)
            c->size = at;
        else
            unknown->push_back(header[i]);
    }
}

} // namespace symbol
