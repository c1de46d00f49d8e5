/*
 * Turns one line of text into a LinkDescription. Leading characters that are not printable and
 * trailing line ends go first; then the double quotes are located, so that the parameter string
 * and the parent path can be copied out before the rest is split at white space. The caller's
 * object is assigned only after the last check has passed, so a failed parse leaves it as it was.
 */
#include "link_description.h"

#include "dlinks/dlink_common.h"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace dlinks::runner {
namespace {

std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        const size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        if (i > start)
            words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

bool integer(const std::string &word, int *value) {
    char *end = nullptr;
    // Only the start of the word has to be a number: "12abc" gives 12, while "abc" leaves end at
    // the beginning and fails.
    const long v = std::strtol(word.c_str(), &end, 10);
    if (end == word.c_str() || v < -2147483647L || v > 2147483647L)
        return false;
    *value = static_cast<int>(v);
    return true;
}

} // namespace

bool parse_description(std::string_view line, LinkDescription *link) {
    size_t start = 0;
    while (start < line.size() && !std::isgraph(static_cast<unsigned char>(line[start])))
        ++start;
    std::string text(line.substr(start));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::vector<size_t> quotes;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '"')
            quotes.push_back(i);
    if (quotes.size() < 4)
        return false;
    // With four quotes the third from the end is quotes[1], with six it is quotes[3]; quotes
    // inside the parameter string thus stay part of it.
    const size_t first = quotes.front(), third_last = quotes[quotes.size() - 3];
    const size_t parent_open = quotes[quotes.size() - 2], last = quotes.back();
    LinkDescription l;
    l.parameters = text.substr(first + 1, third_last - first - 1);
    l.parent = text.substr(parent_open + 1, last - parent_open - 1);
    // Overwriting removes the blanks inside the quotes, so each quoted stretch counts as one word
    // and the fixed indices below hold: parameters w[15], parent w[16], integers from w[17].
    for (size_t i = first + 1; i < third_last; ++i)
        text[i] = 'X';
    for (size_t i = parent_open; i < last; ++i)
        text[i] = 'X';
    const std::vector<std::string> w = words_of(text);
    if (w.size() < 21)
        return false;
    l.single_colour = same_word(w[0], "MONOCOLOR");
    l.program = w[1];
    for (int i = 0; i < 13; ++i)
        l.fields[i] = w[2 + i];
    int unused = 0;
    if (!integer(w[17], &l.red) || !integer(w[18], &l.green) || !integer(w[19], &l.blue) ||
        !integer(w[20], &unused))
        return false;
    l.cache = w.size() > 21 ? w[21] : "";
    const std::string name = strip_quotes(l.program);
    l.internal = same_word(name, "ksmps_ksvec") || same_word(name, "ksmps_map");
    *link = std::move(l);
    return true;
}

} // namespace dlinks::runner
