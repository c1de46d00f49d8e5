// Feeds null value texts to the save-as dialog's check for every cell type. The first byte picks
// the cell type (0 to 9), the second whether a null value is already set, the rest is the text.
// Checking the rewritten text again keeps it and its value (the text is the value's own form),
// and an integer type's value lies in the type's range.
#include "saveas_rules.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    const int32_t type = data[0] % 10;
    saveas::NullValue null{data[1] & 1 ? 7.0 : 0.0, data[1] & 1};
    std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
    saveas::check_null_value(type, text, null);
    if (!null.set && !text.empty())
        std::abort();
    if (type >= 2 && type <= 7 && null.set) {
        static const double lo[] = {0, 0, 0, -128, -32768, -2147483648.0};
        static const double hi[] = {255, 65535, 4294967295.0, 127, 32767, 2147483647.0};
        if (!(null.value >= lo[type - 2] && null.value <= hi[type - 2]) ||
            null.value != std::trunc(null.value))
            std::abort();
    }
    if (null.set && std::isfinite(null.value)) {
        saveas::NullValue again = null;
        std::string second = text;
        saveas::check_null_value(type, second, again);
        // "%G" keeps six digits, so a real may round once; a second pass must then be stable.
        if (type >= 2 && type <= 7 && (second != text || again.value != null.value))
            std::abort();
        std::string third = second;
        saveas::NullValue once_more = again;
        saveas::check_null_value(type, third, once_more);
        if (third != second || once_more.value != again.value)
            std::abort();
    }
    return 0;
}
