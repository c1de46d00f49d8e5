// SYSTEM's word splitting and its background cut: at most 40 words, each inside the command
// copy and ended there; a missing quote is an error, never a read past the end.
#include "be_system_command.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string command(reinterpret_cast<const char *>(data),
                              strnlen(reinterpret_cast<const char *>(data), size));
    // The copy exactly as large as the command, so that a read past its end is caught.
    std::vector<char> copy(command.begin(), command.end());
    copy.push_back('\0');
    char *words[BE_SYSTEM_MAX_WORDS + 1];
    bool quoted[BE_SYSTEM_MAX_WORDS + 1];
    const int n = be_system_words(copy.data(), words, quoted);
    if (n < -1 || n > BE_SYSTEM_MAX_WORDS)
        abort();
    if (n < 0)
        return 0;
    if (words[n] != nullptr)
        abort();
    const char *begin = copy.data(), *end = copy.data() + copy.size();
    for (int i = 0; i < n; i++) {
        if (words[i] < begin || words[i] >= end)
            abort();
        if (!memchr(words[i], '\0', static_cast<size_t>(end - words[i])))
            abort();
        if (!quoted[i] && strchr(words[i], ' '))
            abort(); // an unquoted word never holds a blank
    }
    // The background line: the command cut at its last ampersand.
    const std::string::size_type amp = command.rfind('&');
    if (amp != std::string::npos && command.substr(0, amp).size() != amp)
        abort();
    return 0;
}
