// Splitting a command line into program words, for starting a child without a shell.
#include "kestrum/platform/memory.h"
#include "kestrum/platform/process.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The value of a word "$NAME" or "${NAME}"; unset variables expand to nothing.
std::string expand(const std::string &word) {
    std::string name = word.substr(1);
    if (name.size() >= 2 && name.front() == '{' && name.back() == '}')
        name = name.substr(1, name.size() - 2);
    const char *v = getenv(name.c_str());
    return v ? v : "";
}

} // namespace

extern "C" {

int ksm_build_args(int *argc, char ***argv, const char *line) {
    if (argc)
        *argc = 0;
    if (argv)
        *argv = nullptr;
    if (!argc || !argv || !line)
        return -1;
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, quoted = false;
    for (const char *p = line;; ++p) {
        char c = *p;
        if (c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (in_word) {
                // A "$NAME" word of a variable that is unset or empty is dropped.
                bool variable = !quoted && word.size() > 1 && word[0] == '$';
                if (variable)
                    word = expand(word);
                if (!variable || !word.empty())
                    words.push_back(word);
                word.clear();
                in_word = false;
                quoted = false;
            }
            if (c == '\0')
                break;
            continue;
        }
        if (c == '"' || c == '\'') {
            const char *end = strchr(p + 1, c);
            if (!end)
                return -1; // unterminated quote
            word.append(p + 1, static_cast<size_t>(end - p - 1));
            in_word = true;
            quoted = true;
            p = end;
            continue;
        }
        if (strchr("&;<>|", c))
            return -1;
        word += c;
        in_word = true;
    }
    if (words.size() > KSM_MAX_ARGS)
        return -1;
    char **v = static_cast<char **>(malloc_array_or_die(words.size() + 1, sizeof(char *)));
    for (size_t i = 0; i < words.size(); ++i)
        v[i] = strsave(words[i].c_str());
    v[words.size()] = nullptr;
    *argc = static_cast<int>(words.size());
    *argv = v;
    return 0;
}

void ksm_free_args(int argc, char **argv) {
    if (!argv)
        return;
    for (int i = 0; i < argc; ++i)
        safe_free(argv[i]);
    safe_free(argv);
}

} // extern "C"
