// Windows bitmaps: the headers and palette against the file's size, then every row decoded.
#include "import_fuzz.h"

#include "bmp_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    import_fuzz::Stream in(data, size);
    static kestrum::imp::BmpInfo info;
    info = kestrum::imp::BmpInfo{};
    if (!in.get() || !kestrum::imp::read_bmp_header(in.get(), static_cast<int64_t>(size), &info) ||
        !import_fuzz::small_enough(info.height, info.width))
        return 0;
    const int32_t width = info.width;
    kestrum::imp::decode_bmp(in.get(), info, [width](int32_t, const unsigned char *rgb) {
        volatile unsigned char last = rgb[3 * width - 1];
        (void)last;
        return true;
    });
    return 0;
}
