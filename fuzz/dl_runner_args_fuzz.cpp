// The link runner's description lines: quotes counted from both ends, the stretches blotted
// out and the rest read as words.
#include "link_description.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string line(reinterpret_cast<const char *>(data), size);
    dlinks::runner::LinkDescription link;
    if (dlinks::runner::parse_description(line, &link)) {
        if (link.parameters.size() + link.parent.size() > line.size())
            __builtin_trap();
        for (const std::string &f : link.fields)
            if (f.empty())
                __builtin_trap();
    }
    return 0;
}
