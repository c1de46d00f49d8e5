// Command lines through the word splitting of SYSTEM ... STATUS: the words hold no quote that
// opened a word, there are at most 20, a refusal gives no words, and splitting the words again,
// each quoted, gives the same words.
#include "be_relay.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string line(reinterpret_cast<const char *>(data), size);
    line = line.substr(0, line.find('\0'));
    const BeCommandWords got = be_relay_split(line.c_str());
    if (!got.error.empty()) {
        if (!got.words.empty())
            abort();
        return 0;
    }
    if (got.words.size() > 20)
        abort();
    std::string again;
    for (const std::string &w : got.words) {
        if (w.find('"') != std::string::npos)
            abort();
        again += "\"" + w + "\" ";
    }
    // A last "&" left by a dropped one would be dropped again.
    if (!got.words.empty() && got.words.back() == "&")
        return 0;
    const BeCommandWords twice = be_relay_split(again.c_str());
    if (!twice.error.empty() || twice.words != got.words)
        abort();
    return 0;
}
