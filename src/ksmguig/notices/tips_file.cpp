// The tip-of-the-day file.
#include "tips_file.h"

namespace ksmguig {

std::vector<std::string> tips_read(std::FILE *file) {
    std::vector<std::string> tips;
    char line[kTipLineBytes];
    while (int(tips.size()) < kMaxTips && std::fgets(line, sizeof line, file)) {
        // The line's length up to the first NUL: what the reader has always taken.
        std::string tip(line);
        if (tip.empty() || tip[0] == '#' || tip[0] == '\r' || tip == "\n")
            continue;
        // Lines ending in carriage return and line feed show with a line feed only.
        if (tip.size() >= 2 && tip[tip.size() - 2] == '\r' && tip.back() == '\n')
            tip.erase(tip.size() - 2, 1);
        else if (tip.back() == '\r')
            tip.back() = '\n';
        tips.push_back(std::move(tip));
    }
    return tips;
}

} // namespace ksmguig
