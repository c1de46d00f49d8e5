// Degrees:minutes:seconds texts: reading arbitrary text, and writing what was read back.
#include "kestrum/util/angles.h"
#include "kestrum/util/dates.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    int decimals = data[0] % 13;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    text = text.c_str();

    double x = dmsstr_to_d(text.c_str());
    // Room for any double's degrees written out in full.
    char buffer[400 + 16];
    d_to_dmsstr_spec(buffer, sizeof buffer, x, decimals);
    if (strlen(buffer) >= sizeof buffer)
        abort();
    if (std::isfinite(x) && std::fabs(x) < 1e6) {
        double back = dmsstr_to_d(buffer);
        double tolerance = 0.5 * std::pow(10.0, -decimals) / 3600.0 + 1e-9;
        if (std::fabs(back - x) > tolerance)
            abort();
        // Seconds and minutes never reach 60 after the carry.
        const char *colon = strchr(buffer, ':');
        if (!colon || atoi(colon + 1) >= 60 || atof(strchr(colon + 1, ':') + 1) >= 60.0)
            abort();
    }
    d_to_dmsstr(buffer, sizeof buffer, x);
    // A window's 64 bytes: a long text is cut, never written past them.
    char small[64];
    d_to_dmsstr_spec(small, sizeof small, x, decimals);
    if (strlen(small) >= sizeof small)
        abort();
    return 0;
}
