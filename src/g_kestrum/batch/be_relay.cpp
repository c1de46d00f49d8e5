// The rules of SYSTEM ... STATUS: word splitting and the result of the child.
#include "be_relay.h"

namespace {

// Splits a command line into words and turns the way a child ended into a result code and a
// closing line. The two functions share no state. A failed split returns its error with an empty
// word list.
constexpr size_t kMaxWords = 20;

} // namespace

BeCommandWords be_relay_split(const char *line) {
    BeCommandWords out;
    const std::string text = line ? line : "";
    size_t i = 0;
    std::vector<std::string> words;
    while (i < text.size()) {
        if (text[i] == ' ') {
            i++;
            continue;
        }
        std::string word;
        if (text[i] == '"') {
            const size_t close = text.find('"', i + 1);
            if (close == std::string::npos) {
                out.error = "Command argument does not have a matching quote";
                return out;
            }
            word = text.substr(i + 1, close - i - 1);
            // A new word may start right after the closing quote: "a b"c gives a b and c, and ""
            // gives an empty word.
            i = close + 1;
        } else {
            const size_t end = text.find(' ', i);
            word = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
            if (word.find('"') != std::string::npos) {
                out.error = "Command argument does not have a matching quote";
                return out;
            }
            i = end == std::string::npos ? text.size() : end;
        }
        words.push_back(word);
    }
    // The & is dropped before the count, so 20 words and a final & still pass.
    if (!words.empty() && words.back() == "&")
        words.pop_back();
    if (words.size() > kMaxWords) {
        out.error = "Command has more than 20 words";
        return out;
    }
    out.words = std::move(words);
    return out;
}

BeRelayOutcome be_relay_outcome(int last_percent, int exit_status, bool user_kill) {
    // Success is tested first: 100 with exit status 0 gives 0 even when user_kill is set.
    if (last_percent == 100 && exit_status == 0)
        return {0, "Batch system call finished successfully\n"};
    if (user_kill)
        return {1, "Batch system call stopped by user\n"};
    return {1, "Batch system call terminated abnormally\n"};
}
