// Portable anymaps through the netpbm library behind its jump wall: the header, then every row
// of an image small enough, each failure of the library coming back as a false result.
#include "import_fuzz.h"

#include "pnm_reader.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kestrum::imp;
    static const bool started = (pnm_start("import_pnm_fuzz"), true);
    (void)started;
    import_fuzz::Stream in(data, size);
    if (!in.get())
        return 0;
    PnmImage image;
    if (!pnm_read_header(in.get(), &image) ||
        !import_fuzz::small_enough(image.rows, int64_t{image.columns} * image.bands)) {
        pnm_release(&image);
        return 0;
    }
    // A line of a band holds columns samples of one or two bytes.
    const size_t line =
        static_cast<size_t>(image.columns) * static_cast<size_t>(image.sample_bytes);
    std::vector<unsigned char> lines(3 * line);
    unsigned char *bands[3] = {lines.data(), lines.data() + line, lines.data() + 2 * line};
    for (int row = 0; row < image.rows; ++row)
        if (!pnm_read_row(in.get(), &image, bands))
            break;
    pnm_release(&image);
    return 0;
}
