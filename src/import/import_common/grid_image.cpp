// A grid of one band held in memory and written in line order.

#include "import_common.h"

#include "kestrum/engine/raster.h"
#include "kestrum/platform/memory.h"

#include <cstdlib>
#include <vector>

namespace kestrum::imp {

GridImage::~GridImage() {
    std::free(data_);
}

bool GridImage::allocate(int32_t lines, int32_t cells, int cell_bytes, const void *fill) {
    std::free(data_);
    data_ = nullptr;
    lines_ = cells_ = 0;
    if (!cells_fit(lines, cells) || cell_bytes < 1 || cell_bytes > 8)
        return false;
    const int64_t total = int64_t{lines} * cells;
    data_ = static_cast<unsigned char *>(
        calloc_or_null(static_cast<size_t>(total), static_cast<size_t>(cell_bytes)));
    if (!data_)
        return false;
    lines_ = lines;
    cells_ = cells;
    cell_bytes_ = cell_bytes;
    line_bytes_ = int64_t{cells} * cell_bytes;
    bool zero = true;
    for (int i = 0; i < cell_bytes; ++i)
        zero = zero && static_cast<const unsigned char *>(fill)[i] == 0;
    if (!zero) {
        // One line by copies of the cell, then the other lines by copies of the line.
        for (int32_t c = 0; c < cells; ++c)
            std::memcpy(data_ + int64_t{c} * cell_bytes, fill, static_cast<size_t>(cell_bytes));
        for (int32_t l = 1; l < lines; ++l)
            std::memcpy(line(l), data_, static_cast<size_t>(line_bytes_));
    }
    return true;
}

int GridImage::write(RasterHandle *out, int32_t first_line, int32_t count,
                     int32_t first_cell) const {
    // Whole lines of a grid of one band lie in the image as in the file: one write.
    if (first_cell == 0 && out->nr_bands == 1 && out->bytes_per_band == line_bytes_ && count > 0) {
        void *band = const_cast<unsigned char *>(line(first_line));
        return ep_raster(out, &band, count);
    }
    for (int32_t l = 0; l < count; ++l) {
        void *band =
            const_cast<unsigned char *>(line(first_line + l)) + int64_t{first_cell} * cell_bytes_;
        if (int rc = ep_raster(out, &band, 1); rc != 0)
            return rc;
    }
    return 0;
}

} // namespace kestrum::imp
