// Any bytes as the JPEG companion of a header-only DOQ file: its header read and then every row
// decoded as the import reads them, each row in a buffer of exactly the width and components the
// companion declares (images capped so that a run stays short). Each step succeeds or fails with
// the library's message.
#include "doq_jpeg.h"
#include "scratch_directory.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = fuzz_files::scratch_directory("doq_jpeg_fuzz") + "/input.doc";
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    doq_jpeg *jpeg = nullptr;
    int width = 0, height = 0, components = 0;
    char message[256] = "";
    if (doq_jpeg_open(&jpeg, path.c_str(), &width, &height, &components, message, sizeof message) !=
        0)
        return 0;
    if (width > 0 && height > 0 && components > 0 &&
        int64_t{width} * height * components <= (1 << 20)) {
        std::vector<unsigned char> row(size_t(width) * size_t(components));
        int r = 0;
        while (r < height && doq_jpeg_read_row(jpeg, row.data(), message, sizeof message) == 0)
            ++r;
        // A row past the end fails rather than reading on.
        if (r == height && doq_jpeg_read_row(jpeg, row.data(), message, sizeof message) == 0)
            __builtin_trap();
    }
    doq_jpeg_close(&jpeg);
    if (jpeg != nullptr)
        __builtin_trap();
    return 0;
}
