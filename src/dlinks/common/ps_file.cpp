#include "dlinks/ps_file.h"

namespace dlinks {

std::string comment_text(const std::string &name) {
    std::string out = name;
    for (char &c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = '?';
    return out;
}

} // namespace dlinks
