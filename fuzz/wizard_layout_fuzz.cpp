// Wizard pages: containers with names, neighbours, requested and natural sizes through page
// preparation, which ends with a layout or one of its messages.
#include "be_wizard_layout.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Reader {
    const uint8_t *p;
    size_t n;
    // Gives 0 once the input is used up, so a short input still fills every box: the missing names
    // become "" and the missing requested sizes -1.
    uint8_t byte() {
        if (!n)
            return 0;
        n--;
        return *p++;
    }
    // A name from a small alphabet, so that containers meet their neighbours.
    std::string name() {
        const uint8_t b = byte();
        static const char *const names[] = {"", "A", "a", "B", "C", "D", "E", "F"};
        return names[b % 8];
    }
    // The first byte picks the range: below 64 gives -1, 64 to 127 a signed 16-bit whole number,
    // and 128 up the same number times 1000.5, for large and fractional sizes. The bytes 200, 1, 1
    // give 257 * 1000.5 = 257128.5.
    double size() {
        const uint8_t b = byte();
        if (b < 64)
            return -1;
        const int16_t v = static_cast<int16_t>((byte() << 8) | byte());
        return b < 128 ? v : v * 1000.5;
    }
};

bool starts(const std::string &s, const char *prefix) {
    return s.compare(0, strlen(prefix), prefix) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader r{data, size};
    // From 0 to 9 boxes; none at all is wanted too, as it leads to the message about no
    // containers.
    std::vector<BeWizardBox> boxes(r.byte() % 10);
    for (BeWizardBox &b : boxes) {
        b.name = r.name();
        b.above = r.name();
        b.below = r.name();
        b.left = r.name();
        b.right = r.name();
        b.requested_width = r.size();
        b.requested_height = r.size();
        // Natural sizes are multiples of 4 from 0 to 1020 and never negative, unlike the requested
        // ones.
        b.natural_width = r.byte() * 4;
        b.natural_height = r.byte() * 4;
        b.image_first = r.byte() & 1;
    }
    BeWizardPage page;
    std::string message;
    // Success must leave the message empty and the content at least as large as the page; failure
    // must give one of the listed messages.
    if (be_wizard_layout(boxes, page, message)) {
        if (!message.empty() || page.content_width < page.width ||
            page.content_height < page.height)
            abort();
    } else if (!(message == "No containers for wizard" ||
                 starts(message, "More than one container with the same name: ") ||
                 starts(message, "Containers connect in a horizontal cycle. Container name: ") ||
                 starts(message, "Containers connect in a vertical cycle. Container name: ") ||
                 (starts(message, "Container: ") &&
                  message.find(". Spring solution has ") != std::string::npos))) {
        abort();
    }
    return 0;
}
