// Feeds arbitrary files to the TIFF reader of icon images and checks that whatever it reads has
// one pixel of 0x00RRGGBB for each of its width times height.
#include "scratch_directory.h"
#include "tif_icon.h"

#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = fuzz_files::scratch_directory("tificon") + "/icon.tif";
    static std::FILE *quiet = [] {
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandler(nullptr);
        return std::fopen("/dev/null", "w");
    }();
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    ksmguig::TifIconPixels icon;
    if (ksmguig::tif_icon_read(path.c_str(), icon, quiet)) {
        if (icon.width <= 0 || icon.height <= 0 ||
            icon.pixels.size() != std::size_t(icon.width) * std::size_t(icon.height))
            std::abort();
        for (std::uint32_t p : icon.pixels)
            if (p >> 24)
                std::abort();
    }
    return 0;
}
