// Any bytes as the command line of each radar program (words split at NUL bytes): the shared
// switch reader with each program's option string, taking every switch argument as the programs
// do (atoi, atof). Each line is accepted or refused with the usage line.
#include "radar_program.h"

#include "kestrum/platform/console.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool take(void *state, int, const char *argument) {
    auto *sum = static_cast<double *>(state);
    *sum += std::atoi(argument) + std::atof(argument);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> words{"program"};
    std::string word;
    for (size_t i = 0; i < size && words.size() < 64; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    words.push_back(word);
    static const char *const options[] = {
        "dxf:s:p:X:", "dxX:t:a:e:z:", "dxX:w:v:y:g:m:", "dxX:g:e:o:E:O:"};
    for (const char *o : options) {
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        double sum = 0;
        RadarCommandLine line;
        radar_parse_command_line("program", static_cast<int>(words.size()), argv.data(), o, take,
                                 &sum, line);
    }
    return 0;
}
