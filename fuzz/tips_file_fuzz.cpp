// Feeds arbitrary tip-of-the-day files to their reader and checks what it keeps: at most 501
// tips, none empty, none a comment or beginning with a carriage return, none longer than a read
// piece, none ending in a carriage return.
#include "tips_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    std::FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!f)
        return 0;
    auto tips = ksmguig::tips_read(f);
    std::fclose(f);
    if (int(tips.size()) > ksmguig::kMaxTips)
        std::abort();
    for (const auto &t : tips) {
        if (t.empty() || t[0] == '#' || t[0] == '\r' || t == "\n" || t.back() == '\r' ||
            int(t.size()) >= ksmguig::kTipLineBytes)
            std::abort();
    }
    return 0;
}
