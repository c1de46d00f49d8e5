// Raster files of the rasterising mode.

#include "raster_file.h"

#include "kestrum/platform/fd_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace gsnt {

RasterFile::~RasterFile() {
    if (fd_ >= 0)
        close(fd_);
}

std::string RasterFile::open(const std::string &path, bool one_bit) {
    // A plain file only: the name reaches no shell and no pipe device.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0)
        return "cannot create " + path + ": " + strerror(errno);
    one_bit_ = one_bit;
    path_ = path;
    return "";
}

std::string RasterFile::write_page(const PageView &page) {
    if (fd_ < 0 || !page.pixels)
        return "";
    const size_t w = static_cast<size_t>(page.width);
    const size_t row = one_bit_ ? ((w + 7) / 8 + 3) / 4 * 4 : 4 * w;
    std::vector<uint8_t> out(row);
    for (int y = 0; y < page.height; ++y) {
        const uint8_t *src = page.pixels + static_cast<size_t>(y) * page.row_bytes;
        std::fill(out.begin(), out.end(), 0);
        for (size_t x = 0; x < w; ++x) {
            const uint8_t *rgb = src + 3 * x;
            if (one_bit_) {
                if (painted(rgb))
                    out[x / 8] = static_cast<uint8_t>(out[x / 8] | (0x80u >> (x % 8)));
            } else {
                out[4 * x + 1] = rgb[2];
                out[4 * x + 2] = rgb[1];
                out[4 * x + 3] = rgb[0];
            }
        }
        if (!kestrum::fdio::write_full(fd_, out.data(), out.size()))
            return "cannot write " + path_ + ": " + strerror(errno);
    }
    return "";
}

} // namespace gsnt
