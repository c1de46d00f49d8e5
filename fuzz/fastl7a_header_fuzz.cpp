// Landsat 7 Fast-L7A headers: the band keywords, the band slots and their factors, the
// georeferencing and cell size look-ups and the header kinds of file names, on any text.
#include "fastl7a_scene.h"

#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    std::vector<fastl7a::Slot> slots;
    fastl7a::add_header_bands(text, &slots);
    fastl7a::add_header_bands(text, &slots);
    fastl7a::set_factors(&slots);
    if (slots.size() > size_t{fastl7a::kMaxSlots})
        __builtin_trap();
    for (const fastl7a::Slot &s : slots)
        if (s.factor < 1 || s.cells < 0 || s.lines < 0 || s.files.size() < 2)
            __builtin_trap();
    const fastl7a::Georef g = fastl7a::read_georef(text);
    if (g.zone < 0)
        __builtin_trap();
    (void)fastl7a::read_cell_size(text);
    (void)fastl7a::kind_of_name(text.substr(0, 64));
    return 0;
}
