// Feeds arbitrary hardcopy filter streams, under arbitrary settings, to the filter stream reader
// and its dithers. The first 5 bytes are the settings (pattern, dots per inch in two bytes, dither
// size, pixel size in fiftieths); the rest is the stream.
#include "hardcopy/filter_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 5)
        return 0;
    const int fd = memfd_create("filter_stream", 0);
    if (fd < 0)
        abort();
    if (write(fd, data + 5, size - 5) != static_cast<ssize_t>(size - 5))
        abort();
    lseek(fd, 0, SEEK_SET);
    ksmhe_filter_state s;
    memset(&s, 0, sizeof s);
    s.pattern = data[0] % 7;
    s.dpi = data[1] | data[2] << 8;
    s.dither_size = data[3] % 9;
    s.pixel_size = data[4] / 50.0;
    char name[] = "fuzz";
    char *argv[] = {name, nullptr};
    if (hardcopy::filter_init_from(fd, 1, argv, &s) == 0) {
        if (s.width < 1 || s.width > 32767 || s.height < 1 || s.height > 32767)
            __builtin_trap();
        for (int y = 0; y < s.height && hardcopy::filter_line_from(fd, &s) == 0; ++y)
            for (int x = 0; x < s.width; ++x)
                if (s.output[x] > 7)
                    __builtin_trap();
    }
    ksmhe_filter_free(&s);
    close(fd);
    return 0;
}
