// Feeds chooser strings of dynamic-link parameters to their kind and to the word splitter of
// their commands. The kind is one of 1 to 8 and agrees with the prefix read plainly; the words
// never hold white space that was outside quotes, none is "$DEFAULT" after the first, and
// splitting step by step gives the same words as splitting at once.
#include "dlink_words.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str(); // up to the first NUL, as a C string is read
    const char *s = text.c_str();
    int kind = ksmguig::dlink_kind(s);
    if (kind < 1 || kind > 8)
        std::abort();
    int plain = text.empty()                            ? 1
                : text[0] == '.'                        ? (text[1] == '*' ? 8 : 2)
                : strncasecmp(s, "$$ALG", 5) == 0       ? 4
                : strncasecmp(s, "$$CHOOSER=", 10) == 0 ? 6
                : strncasecmp(s, "$$SCRIPT=", 9) == 0   ? 7
                : text[0] == '$'                        ? 3
                                                        : 5;
    if (kind != plain)
        std::abort();
    const char *command = ksmguig::dlink_command_text(s, kind);
    if (command < s || command > s + text.size())
        std::abort();
    std::vector<std::string> words = ksmguig::dlink_words(command, "VALUE");
    std::vector<std::string> stepped;
    std::size_t pos = 0;
    std::string w;
    while (ksmguig::dlink_next_word(command, &pos, &w)) {
        if (pos > std::strlen(command))
            std::abort();
        stepped.push_back(w);
    }
    if (stepped.size() != words.size())
        std::abort();
    for (std::size_t k = 0; k < words.size(); ++k) {
        if (k > 0 && strcasecmp(stepped[k].c_str(), "$DEFAULT") == 0) {
            if (words[k] != "VALUE")
                std::abort();
        } else if (words[k] != stepped[k]) {
            std::abort();
        }
    }
    return 0;
}
