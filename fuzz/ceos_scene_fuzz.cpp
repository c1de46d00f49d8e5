// CEOS CD-ROM scenes: the volume descriptor, file pointer, leader depth and image descriptor
// readers on records cut from the input at any length.
#include "ceos_scene.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ceos::Volume volume;
    if (ceos::read_volume_descriptor(data, size, &volume)) {
        (void)ceos::image_prefix(volume);
        if (ceos::band_count(volume) < 1)
            __builtin_trap();
    }
    int64_t first = 0, image = 0;
    (void)ceos::read_file_pointer(data, size, &first, &image);
    int bytes = 0;
    (void)ceos::cell_type_of_depth(data, size, &bytes);
    int32_t lines = 0, cells = 0;
    if (ceos::read_image_descriptor(data, size, &lines, &cells) && (lines < 1 || cells < 1))
        __builtin_trap();
    return 0;
}
