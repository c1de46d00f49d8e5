// Feeds arbitrary text to the shape-file import's -Q option reader (the first byte chooses
// geodetic label sizes) and checks that what it accepts fits the option record's fields.
#include "shape_options.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    kestrum::imp::ShapeOptions o;
    std::string message;
    if (kestrum::imp::read_shape_options(text, (data[0] & 1) != 0, &o, &message)) {
        if (o.attribute.size() > 12 || o.filter_attribute.size() > 12 ||
            o.filter_value.size() > 256 || o.font.size() > 258 || !(o.label_size > 0))
            std::abort();
    } else if (message.find("The correct form is") == std::string::npos && !message.empty()) {
        std::abort();
    }
    return 0;
}
