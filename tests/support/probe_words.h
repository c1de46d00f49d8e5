#pragma once
// A front-end probe's command line: the words before "--" are the program's own (after the name
// it runs as), the words after it are the probe's steps.

#include <cstring>
#include <string>
#include <vector>

namespace probe_words {

// The program's argument vector, null-terminated; the steps are appended to `steps`.
inline std::vector<char *> split(int argc, char **argv, const char *program,
                                 std::vector<std::string> &steps) {
    std::vector<char *> words{const_cast<char *>(program)};
    int at = 1;
    for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at)
        words.push_back(argv[at]);
    for (++at; at < argc; ++at)
        steps.emplace_back(argv[at]);
    words.push_back(nullptr);
    return words;
}

} // namespace probe_words
