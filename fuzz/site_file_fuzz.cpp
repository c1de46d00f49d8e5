// Feeds arbitrary site-file texts to the site variable scanner. The first line of the input
// names the variable to look for.
#include "util/site_file.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *text = reinterpret_cast<const char *>(data);
    const void *nl = memchr(text, '\n', size);
    size_t name_len = nl ? static_cast<size_t>(static_cast<const char *>(nl) - text) : size;
    std::string name(text, name_len);
    size_t rest = nl ? name_len + 1 : size;
    std::string value;
    if (kestrum::site_file_lookup(text + rest, size - rest, name.c_str(), value)) {
        if (value.empty() || value.back() != '\n')
            __builtin_trap();
    }
    return 0;
}
