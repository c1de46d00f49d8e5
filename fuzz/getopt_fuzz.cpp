// The switch reader over arbitrary argument vectors: the first line is the option string, the
// other lines are the arguments.
#include "kestrum/util/options.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string input(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t nl = input.find('\n', start);
        lines.push_back(input.substr(start, nl == std::string::npos ? nl : nl - start));
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    std::string options = lines[0].c_str();
    std::vector<std::string> words(lines.begin() + 1, lines.end());
    words.insert(words.begin(), "fuzzprog");
    // A first scan over a copy that stops after a few calls (as a program that meets a usage
    // error), the copy then freed: the full scan after it starts afresh and never reads the copy.
    {
        std::vector<std::string> copy = words;
        std::vector<char *> first;
        for (std::string &w : copy)
            first.push_back(w.data());
        first.push_back(nullptr);
        ksm_optind = 1;
        ksm_opterr = 0;
        for (size_t calls = size % 4; calls > 0; --calls)
            if (ksm_getopt(static_cast<int>(copy.size()), first.data(), options.c_str()) == -1)
                break;
    }
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());

    ksm_optind = 1;
    ksm_opterr = 0;
    for (int calls = 0;; ++calls) {
        int previous = ksm_optind;
        int c = ksm_getopt(argc, argv.data(), options.c_str());
        if (c == -1)
            break;
        // Each call uses up at most the switch's argument and the next one.
        if (ksm_optind < previous || ksm_optind > previous + 2 || ksm_optind > argc ||
            calls > static_cast<int>(size) + 1)
            abort();
        if (c != '?') {
            // A switch that the option string names; it has an argument exactly when it takes one.
            const char *spec = strchr(options.c_str(), c);
            if (!spec || c == ':' || (spec[1] == ':') != (ksm_optarg != nullptr))
                abort();
        }
    }
    if (ksm_optind < 1 || ksm_optind > argc)
        abort();
    return 0;
}
