// Header and tape date readers on arbitrary text; every time written back must read the same.
#include "kestrum/util/dates.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str(); // up to the first NUL, as a C caller would pass it

    char message[160];
    int valid = is_valid_date(text.c_str(), message);
    if (valid != 0 && message[0] != '\0')
        abort();
    if (valid == 0 && message[0] == '\0')
        abort();
    int64_t t = rdate(text.c_str());
    int64_t tape = cct_rdate(text.c_str());

    for (int64_t v : {t, tape}) {
        char buffer[32];
        memset(buffer, 0, sizeof buffer);
        wdate(v, buffer);
        if (v >= 0 && v <= KSM_LAST_HEADER_TIME) {
            if (strlen(buffer) != 28 || rdate(buffer) != v || !is_valid_date(buffer, message))
                abort();
        } else if (strcmp(buffer, "Invalid Date") != 0) {
            abort();
        }
        if (v < 0 || v > KSM_LAST_HEADER_TIME)
            continue; // no four-digit year
        cct_wdate(v, buffer);
        if (strlen(buffer) != 14 || cct_rdate(buffer) != v)
            abort();
    }
    return 0;
}
